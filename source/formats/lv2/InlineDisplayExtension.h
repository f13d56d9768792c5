#pragma once

#include <lv2/core/lv2.h>

#include <cstdint>

/** The inline-display extension, with which hosts such as Ardour show a
    small picture that the plug-in draws in their mixer strips; no header for
    it is installed, so these are its structures as the published interface
    defines them, under its URIs.
*/
#define WENDLE_INLINE_DISPLAY_URI "http://harrisonconsoles.com/lv2/inlinedisplay"

/** The extension data: the plug-in's render function. */
static constexpr const char inlineDisplayInterfaceUri[] = WENDLE_INLINE_DISPLAY_URI "#interface";
/** The host feature that asks the host, from run(), to call render() again. */
static constexpr const char inlineDisplayQueueDrawUri[] = WENDLE_INLINE_DISPLAY_URI "#queue_draw";
/** An optional host feature of the extension, which the plug-in needs no part of. */
static constexpr const char inlineDisplayInGuiUri[] = WENDLE_INLINE_DISPLAY_URI "#in_gui";

extern "C"
{
    /** Pixels in cairo's ARGB32 format: premultiplied alpha, one native-endian
        32-bit word per pixel, rows stride bytes apart. They stay the
        plug-in's, valid until its next render() or its cleanup.
    */
    typedef struct
    {
        unsigned char* data;
        int width;
        int height;
        int stride;
    } LV2_Inline_Display_Image_Surface;

    /** The host's queue_draw feature. */
    typedef struct
    {
        void* handle;
        void (*queue_draw) (void* handle);
    } LV2_Inline_Display;

    /** The plug-in's extension data. render() runs on a host thread other
        than the audio thread, while run() may be running; w is the width
        available and max_h the most height. It returns a picture at most that
        large, or null for none.
    */
    typedef struct
    {
        LV2_Inline_Display_Image_Surface* (*render) (LV2_Handle instance, uint32_t w, uint32_t max_h);
    } LV2_Inline_Display_Interface;
}

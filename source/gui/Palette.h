#pragma once

#include <cstdint>

/** The plug-in's colours, as 32-bit ARGB values (0xAARRGGBB), for everything
    that draws Wendle: the window, its look-and-feel, the meters and the
    picture in a host's mixer strip.
*/
namespace Palette
{
/** The knobs' track, off buttons, the LFO Blend bar and the menus. */
constexpr uint32_t teal = 0xff62aab1;
/** Knob discs, text, on buttons, the top bar and the meters' border. */
constexpr uint32_t slate = 0xff2e3e40;
constexpr uint32_t white = 0xffffffff;
/** The LFO Blend bar's wave: white at 0.7 opacity. */
constexpr uint32_t wave = 0xb2ffffff;

/** The window's middle panel, a vertical gradient from top to bottom. */
constexpr uint32_t panelTop = 0xff1b818c;
constexpr uint32_t panelBottom = 0xff166b74;

/** The level meters: the background, and the bar's colours from its top
    (full scale) down to the middle of the meter, green from there down.
*/
constexpr uint32_t meterBackground = 0xff98c3f3;
constexpr uint32_t meterRed = 0xffff0000;
constexpr uint32_t meterOrange = 0xffffa500;
constexpr uint32_t meterYellow = 0xffffff00;
constexpr uint32_t meterGreen = 0xff008000;
} // namespace Palette

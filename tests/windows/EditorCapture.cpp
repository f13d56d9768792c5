/*
 * Hosts a plug-in editor in a borderless top-level window and saves a screenshot of it. capture
 * asks the controller for an editor view, checks that it can live in an HWND, creates a window of
 * the view's reported size and attaches the view. It then pumps the thread's messages for the
 * requested time so the editor can paint. The pixels are read through a memory device context, and
 * the view is detached and released before its window is destroyed. The pixels are written as a
 * binary PPM, and each failure releases what was made so far and returns an "editor-error" line
 * instead.
 */
#include "EditorCapture.h"

#include "pluginterfaces/gui/iplugview.h"

#include <windows.h>

#include <cstdio>
#include <vector>

using namespace Steinberg;

namespace
{
const wchar_t* const windowClassName = L"WendleTestHostWindow";

// Every message gets default handling; what appears in the window is whatever the attached view
// draws.
LRESULT CALLBACK windowProcedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW (window, message, wParam, lParam);
}

// Runs the thread's message loop for about the given time, dispatching everything queued and then
// sleeping 5 ms, so the editor's timers and paint messages get to run while the caller waits.
void pumpMessages (int milliseconds)
{
    const auto end = GetTickCount64() + (ULONGLONG) milliseconds;
    while (GetTickCount64() < end)
    {
        MSG message;
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
        Sleep (5);
    }
}

/** The window's pixels as seen on screen, children included, as 8-bit RGB rows top to bottom. */
std::vector<unsigned char> windowPixels (HWND window, int width, int height)
{
    HDC source = GetDC (window);
    HDC memory = CreateCompatibleDC (source);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so the first row of bits is the top of the
    // window and the conversion below needs no flipping.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection (memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject (memory, bitmap);
    BitBlt (memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
    // Makes sure the blit has reached the section's bits before they are read.
    GdiFlush();

    std::vector<unsigned char> rgb ((size_t) width * (size_t) height * 3);
    const auto* bgra = static_cast<const unsigned char*> (bits);
    // Each 32-bit pixel is stored as blue, green, red, unused; e.g. bytes 10 20 30 FF become RGB
    // 30 20 10.
    for (size_t i = 0; i < (size_t) width * (size_t) height; ++i)
    {
        rgb[i * 3] = bgra[i * 4 + 2];
        rgb[i * 3 + 1] = bgra[i * 4 + 1];
        rgb[i * 3 + 2] = bgra[i * 4];
    }

    SelectObject (memory, previous);
    DeleteObject (bitmap);
    DeleteDC (memory);
    ReleaseDC (window, source);
    return rgb;
}
} // namespace

EditorCapture::EditorCapture (Vst::IEditController& controllerToUse) : controller (controllerToUse)
{
}

std::string EditorCapture::capture (const std::string& ppmPath, int milliseconds)
{
    IPlugView* view = controller.createView (Vst::ViewType::kEditor);
    if (view == nullptr)
        return "editor-error no view";
    if (view->isPlatformTypeSupported (kPlatformTypeHWND) != kResultTrue)
    {
        view->release();
        return "editor-error no HWND view";
    }

    ViewRect size;
    view->getSize (&size);
    const int width = size.getWidth();
    const int height = size.getHeight();

    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.lpszClassName = windowClassName;
    RegisterClassW (&windowClass);

    // A borderless window at the screen's corner, sized to the editor.
    HWND window = CreateWindowExW (0,
                                   windowClassName,
                                   L"Wendle",
                                   WS_POPUP | WS_VISIBLE,
                                   0,
                                   0,
                                   width,
                                   height,
                                   nullptr,
                                   nullptr,
                                   windowClass.hInstance,
                                   nullptr);
    // If attaching fails, the new window is destroyed again so that no empty window stays on
    // screen.
    if (window == nullptr || view->attached ((void*) window, kPlatformTypeHWND) != kResultOk)
    {
        if (window != nullptr)
            DestroyWindow (window);
        view->release();
        return "editor-error not attached";
    }

    pumpMessages (milliseconds);
    const auto pixels = windowPixels (window, width, height);

    // The view is detached and released while its parent window still exists; the short pump after
    // DestroyWindow lets the destruction messages be handled.
    view->removed();
    view->release();
    DestroyWindow (window);
    pumpMessages (100);

    FILE* file = std::fopen (ppmPath.c_str(), "wb");
    if (file == nullptr)
        return "editor-error cannot write " + ppmPath;
    // P6 header with width, height and a maximum channel value of 255; the raw bytes that follow
    // are width times height times 3, the size windowPixels returns.
    std::fprintf (file, "P6\n%d %d\n255\n", width, height);
    std::fwrite (pixels.data(), 1, pixels.size(), file);
    std::fclose (file);
    return "editor\t" + std::to_string (width) + "\t" + std::to_string (height);
}

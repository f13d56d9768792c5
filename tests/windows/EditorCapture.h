#pragma once

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <string>

/** Opens a controller's editor in a window of its own, lets it paint, and
    writes the window's pixels as a binary PPM (Windows only).
*/
class EditorCapture
{
public:
    explicit EditorCapture (Steinberg::Vst::IEditController& controllerToUse);

    /** Captures after the given time; returns a line for the report ("editor
        WIDTH HEIGHT" or "editor-error WHY").
    */
    std::string capture (const std::string& ppmPath, int milliseconds);

private:
    Steinberg::Vst::IEditController& controller;
};

#pragma once

#include "ParameterChanges.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <string>
#include <vector>

/** One instance of an audio effect as a host makes it: the component and its
    controller created from the factory, initialised and connected, with the
    processor set up for stereo in and out at 32-bit floats.
*/
class PluginInstance
{
public:
    PluginInstance (Steinberg::IPluginFactory& factory, const Steinberg::TUID classId, Steinberg::FUnknown* host);
    ~PluginInstance();

    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;

    /** Empty when the instance is ready; else what went wrong. */
    const std::string& error() const;

    std::vector<Steinberg::Vst::ParameterInfo> parameters() const;
    /** The controller's text for a parameter at a normalised value. */
    std::string text (Steinberg::Vst::ParamID id, double normalisedValue) const;
    double value (Steinberg::Vst::ParamID id) const;

    /** Sets a parameter as a host does for the next block: in the
        controller, and as a change handed to the processor with that block.
    */
    void setValue (Steinberg::Vst::ParamID id, double normalisedValue);

    /** Activates the processor at the rate and largest block given. */
    bool start (double sampleRate, int maximumBlockSize);
    /** Deactivates and activates again, which prepares the processor anew. */
    bool restart();
    void stop();

    /** Processes numSamples frames of two channels, with the pending parameter changes. */
    bool process (float* const* input, float* const* output, int numSamples);

    std::vector<char> state() const;
    /** Restores a state into the component and then the controller, as a host
        loading a project does; returns the component's answer.
    */
    Steinberg::tresult setState (const std::vector<char>& bytes);

    Steinberg::Vst::IEditController* controller() const;

    /** A string of the plug-in's (UTF-16) as UTF-8. */
    static std::string toUtf8 (const Steinberg::Vst::TChar* text);

private:
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* editController = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IConnectionPoint* componentConnection = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerConnection = nullptr;
    ParameterChanges pendingChanges;
    ParameterChanges outputChanges;
    Steinberg::Vst::ProcessSetup setup {};
    bool active = false;
    std::string failure;
};

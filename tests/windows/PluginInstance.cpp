/*
 * Drives one plug-in class the way a host would: it creates the component, finds or creates its
 * controller, connects the two, and keeps the controller in step with the component's state. After
 * construction, start sets up stereo 32-bit offline processing and activates it. process runs one
 * block with the parameter changes queued by setValue since the last block, and state and setState
 * move the component's state, mirrored into the controller. The constructor records the first
 * failure in error() and stops there; the other methods use the component, processor and
 * controller unchecked, so they are for instances whose error() is empty.
 */
#include "PluginInstance.h"

#include "public.sdk/source/common/memorystream.h"

#include <cstring>

using namespace Steinberg;

namespace
{
// Returns the interface only when the object grants it; the result carries the reference that
// queryInterface adds, which the destructor releases.
template <typename Interface> Interface* queryFrom (FUnknown* object)
{
    void* result = nullptr;
    if (object != nullptr && object->queryInterface (Interface::iid, &result) == kResultOk)
        return static_cast<Interface*> (result);
    return nullptr;
}
} // namespace

PluginInstance::PluginInstance (IPluginFactory& factory, const TUID classId, FUnknown* host)
{
    if (factory.createInstance (classId, Vst::IComponent::iid, (void**) &component) != kResultOk ||
        component == nullptr)
    {
        failure = "the factory made no component";
        return;
    }
    if (component->initialize (host) != kResultOk)
    {
        failure = "the component did not initialise";
        return;
    }

    // A plug-in whose component is its own controller needs no second object, no second
    // initialisation and no connection.
    editController = queryFrom<Vst::IEditController> (component);
    if (editController == nullptr)
    {
        TUID controllerId;
        if (component->getControllerClassId (controllerId) != kResultOk ||
            factory.createInstance (controllerId, Vst::IEditController::iid, (void**) &editController) != kResultOk ||
            editController == nullptr)
        {
            failure = "no controller";
            return;
        }
        if (editController->initialize (host) != kResultOk)
        {
            failure = "the controller did not initialise";
            return;
        }

        // Without the connection the controller lists no parameters.
        componentConnection = queryFrom<Vst::IConnectionPoint> (component);
        controllerConnection = queryFrom<Vst::IConnectionPoint> (editController);
        if (componentConnection == nullptr || controllerConnection == nullptr)
        {
            failure = "component or controller has no connection point";
            return;
        }
        // Both directions are connected so that messages can flow either way.
        componentConnection->connect (controllerConnection);
        controllerConnection->connect (componentConnection);
    }

    processor = queryFrom<Vst::IAudioProcessor> (component);
    if (processor == nullptr)
    {
        failure = "the component is no audio processor";
        return;
    }

    // The controller starts from the component's state, as in a host.
    const auto initial = state();
    // If the component gives no state, the controller is handed an empty stream.
    MemoryStream stream ((void*) initial.data(), (TSize) initial.size());
    editController->setComponentState (&stream);
}

PluginInstance::~PluginInstance()
{
    // Processing stops before anything is disconnected or terminated.
    stop();
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }
    if (componentConnection != nullptr)
        componentConnection->release();
    if (controllerConnection != nullptr)
        controllerConnection->release();
    if (processor != nullptr)
        processor->release();

    // When the component is also the controller, it is terminated once, through component below;
    // releasing editController then only drops the reference taken by the query.
    const bool separateController = editController != nullptr && (void*) editController != (void*) component;
    if (editController != nullptr)
    {
        if (separateController)
            editController->terminate();
        editController->release();
    }
    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
}

const std::string& PluginInstance::error() const
{
    return failure;
}

std::vector<Vst::ParameterInfo> PluginInstance::parameters() const
{
    std::vector<Vst::ParameterInfo> result;
    // Infos the controller refuses are skipped, so indices in the result need not match the
    // controller's.
    for (int32 i = 0; i < editController->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (editController->getParameterInfo (i, info) == kResultOk)
            result.push_back (info);
    }
    return result;
}

std::string PluginInstance::text (Vst::ParamID id, double normalisedValue) const
{
    Vst::String128 string {};
    if (editController->getParamStringByValue (id, normalisedValue, string) != kResultOk)
        return "?";
    return toUtf8 (string);
}

double PluginInstance::value (Vst::ParamID id) const
{
    return editController->getParamNormalized (id);
}

void PluginInstance::setValue (Vst::ParamID id, double normalisedValue)
{
    // The controller sees the new value at once; the processor sees it with the next process call.
    editController->setParamNormalized (id, normalisedValue);
    pendingChanges.set (id, normalisedValue);
}

bool PluginInstance::start (double sampleRate, int maximumBlockSize)
{
    Vst::SpeakerArrangement stereoIn = Vst::SpeakerArr::kStereo;
    Vst::SpeakerArrangement stereoOut = Vst::SpeakerArr::kStereo;
    // Exactly one stereo input and one stereo output bus; a plug-in that refuses them cannot
    // start.
    if (processor->setBusArrangements (&stereoIn, 1, &stereoOut, 1) != kResultOk)
        return false;
    component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

    setup.processMode = Vst::kOffline;
    setup.symbolicSampleSize = Vst::kSample32;
    setup.maxSamplesPerBlock = maximumBlockSize;
    setup.sampleRate = sampleRate;
    if (processor->setupProcessing (setup) != kResultOk)
        return false;
    // restart both activates the component and turns processing on, so a true result leaves the
    // instance ready for process.
    return restart();
}

bool PluginInstance::restart()
{
    // Stopping first lets restart be called on a running instance, resetting it by deactivation
    // and reactivation.
    stop();
    if (component->setActive (true) != kResultOk)
        return false;
    processor->setProcessing (true);
    active = true;
    return true;
}

void PluginInstance::stop()
{
    // Calls without an active start are ignored, so stop may run twice, as it does when the
    // destructor follows a caller's stop.
    if (!active)
        return;
    processor->setProcessing (false);
    component->setActive (false);
    active = false;
}

bool PluginInstance::process (float* const* input, float* const* output, int numSamples)
{
    Vst::AudioBusBuffers inputBus {};
    inputBus.numChannels = 2;
    // Both buses are stereo, so each pointer must point at two channel buffers of at least
    // numSamples floats.
    inputBus.channelBuffers32 = const_cast<float**> (input);
    Vst::AudioBusBuffers outputBus {};
    outputBus.numChannels = 2;
    outputBus.channelBuffers32 = const_cast<float**> (output);

    // Output changes are gathered per block and dropped before the next block.
    outputChanges.clear();
    Vst::ProcessData data {};
    data.processMode = setup.processMode;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = &pendingChanges;
    data.outputParameterChanges = &outputChanges;

    const auto result = processor->process (data);
    // Queued changes are dropped after one block, whatever the result, so each setValue reaches
    // the processor once.
    pendingChanges.clear();
    return result == kResultOk;
}

std::vector<char> PluginInstance::state() const
{
    MemoryStream stream;
    // A failed getState gives an empty vector.
    if (component->getState (&stream) != kResultOk)
        return {};
    const auto* data = stream.getData();
    return std::vector<char> (data, data + stream.getSize());
}

tresult PluginInstance::setState (const std::vector<char>& bytes)
{
    // Separate streams are used because each read advances a stream's position. The controller
    // gets the same bytes, so its parameters match the restored component; only the component's
    // result is returned.
    MemoryStream forComponent ((void*) bytes.data(), (TSize) bytes.size());
    const auto result = component->setState (&forComponent);
    MemoryStream forController ((void*) bytes.data(), (TSize) bytes.size());
    editController->setComponentState (&forController);
    return result;
}

Vst::IEditController* PluginInstance::controller() const
{
    return editController;
}

std::string PluginInstance::toUtf8 (const Vst::TChar* text)
{
    std::string result;
    for (; *text != 0; ++text)
    {
        // Each UTF-16 unit is encoded on its own: below 0x80 as one byte, below 0x800 as two,
        // otherwise as three. For example, 0xE9 gives C3 A9 and 0x20AC gives E2 82 AC.
        const auto c = (char32_t) *text;
        if (c < 0x80)
        {
            result += (char) c;
        }
        else if (c < 0x800)
        {
            result += (char) (0xC0 | (c >> 6));
            result += (char) (0x80 | (c & 0x3F));
        }
        else
        {
            result += (char) (0xE0 | (c >> 12));
            result += (char) (0x80 | ((c >> 6) & 0x3F));
            result += (char) (0x80 | (c & 0x3F));
        }
    }
    return result;
}

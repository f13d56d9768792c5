/*
 * Builds the per-block parameter input that the processor reads: one queue per parameter id, found
 * by a linear search or appended, each holding its points in the order they were added. set adds a
 * point at sample offset 0, and clear empties everything between blocks. Reference counting does
 * nothing, because the host owns these objects.
 */
#include "ParameterChanges.h"

using namespace Steinberg;

void ParameterChanges::set (Vst::ParamID id, double normalisedValue)
{
    int32 index = 0;
    int32 pointIndex = 0;
    // A second set of the same id within one block reuses its queue and adds another point at
    // offset 0; it does not replace the first.
    addParameterData (id, index)->addPoint (0, normalisedValue, pointIndex);
}

void ParameterChanges::clear()
{
    queues.clear();
}

int32 PLUGIN_API ParameterChanges::getParameterCount()
{
    return (int32) queues.size();
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    // An out-of-range index gives null rather than a queue.
    return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    // The linear search keeps one queue per id; with n parameters already changed, each add costs
    // up to n comparisons.
    for (size_t i = 0; i < queues.size(); ++i)
    {
        if (queues[i].getParameterId() == id)
        {
            index = (int32) i;
            return &queues[i];
        }
    }
    queues.emplace_back (id);
    // The new queue is last, so its index is the new size minus one.
    index = (int32) queues.size() - 1;
    return &queues.back();
}

// Both classes live on the host's stack or in its vectors: their reference
// counts are not what frees them.
tresult PLUGIN_API ParameterChanges::queryInterface (const TUID iid, void** object)
{
    if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Vst::IParameterChanges::iid))
    {
        *object = static_cast<Vst::IParameterChanges*> (this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API ParameterChanges::addRef()
{
    return 1;
}

uint32 PLUGIN_API ParameterChanges::release()
{
    return 1;
}

ParameterChanges::Queue::Queue (Vst::ParamID idToUse) : id (idToUse)
{
}

Vst::ParamID PLUGIN_API ParameterChanges::Queue::getParameterId()
{
    return id;
}

int32 PLUGIN_API ParameterChanges::Queue::getPointCount()
{
    return (int32) points.size();
}

tresult PLUGIN_API ParameterChanges::Queue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    // An out-of-range index leaves both outputs untouched.
    if (index < 0 || index >= (int32) points.size())
        return kResultFalse;
    sampleOffset = points[(size_t) index].first;
    value = points[(size_t) index].second;
    return kResultOk;
}

tresult PLUGIN_API ParameterChanges::Queue::addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    // Points are appended as given, without sorting or merging by offset.
    points.emplace_back (sampleOffset, value);
    index = (int32) points.size() - 1;
    return kResultOk;
}

tresult PLUGIN_API ParameterChanges::Queue::queryInterface (const TUID iid, void** object)
{
    if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Vst::IParamValueQueue::iid))
    {
        *object = static_cast<Vst::IParamValueQueue*> (this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API ParameterChanges::Queue::addRef()
{
    return 1;
}

uint32 PLUGIN_API ParameterChanges::Queue::release()
{
    return 1;
}

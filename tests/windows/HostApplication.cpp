/*
 * Gives the plug-in a host name and makes the messages and attribute lists it asks the host for,
 * with reference counting that never frees the context.
 */
#include "HostApplication.h"

#include "HostMessage.h"

#include <cstring>

using namespace Steinberg;

tresult PLUGIN_API HostApplication::getName (Vst::String128 name)
{
    const char* text = "Wendle VST3 test host";
    size_t i = 0;
    // Copies the ASCII name into the 128-unit buffer, at most 127 characters, so the terminator
    // always fits.
    for (; text[i] != 0 && i < 127; ++i)
        name[i] = (Vst::TChar) text[i];
    name[i] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance (TUID cid, TUID iid, void** object)
{
    // Only exact requests for a message or an attribute list are served; the new object starts
    // with one reference, which the caller owns and must release.
    if (FUnknownPrivate::iidEqual (cid, Vst::IMessage::iid) && FUnknownPrivate::iidEqual (iid, Vst::IMessage::iid))
    {
        *object = static_cast<Vst::IMessage*> (new HostMessage());
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual (cid, Vst::IAttributeList::iid) &&
        FUnknownPrivate::iidEqual (iid, Vst::IAttributeList::iid))
    {
        *object = static_cast<Vst::IAttributeList*> (new HostAttributeList());
        return kResultOk;
    }
    *object = nullptr;
    return kResultFalse;
}

tresult PLUGIN_API HostApplication::queryInterface (const TUID iid, void** object)
{
    // No reference is added because addRef and release do nothing here.
    if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Vst::IHostApplication::iid))
    {
        *object = static_cast<Vst::IHostApplication*> (this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

// One host context lives for the whole run; the plug-in's references never free it.
uint32 PLUGIN_API HostApplication::addRef()
{
    return 1;
}

uint32 PLUGIN_API HostApplication::release()
{
    return 1;
}

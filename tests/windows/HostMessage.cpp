/*
 * Implements a reference-counted message that owns one attribute list for its whole life.
 */
#include "HostMessage.h"

using namespace Steinberg;

HostMessage::HostMessage() : attributes (new HostAttributeList())
{
}

HostMessage::~HostMessage()
{
    // Drops the reference taken when the constructor made the list; a plug-in that keeps the list
    // must hold its own reference.
    attributes->release();
}

FIDString PLUGIN_API HostMessage::getMessageID()
{
    // Valid until the next setMessageID or until the message is freed.
    return messageId.c_str();
}

void PLUGIN_API HostMessage::setMessageID (FIDString id)
{
    // A null id becomes empty.
    messageId = id != nullptr ? id : "";
}

Vst::IAttributeList* PLUGIN_API HostMessage::getAttributes()
{
    // Returned without adding a reference; the pointer lives as long as the message.
    return attributes;
}

tresult PLUGIN_API HostMessage::queryInterface (const TUID iid, void** object)
{
    if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Vst::IMessage::iid))
    {
        addRef();
        *object = static_cast<Vst::IMessage*> (this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API HostMessage::addRef()
{
    return ++references;
}

uint32 PLUGIN_API HostMessage::release()
{
    const auto left = --references;
    if (left == 0)
        delete this;
    return left;
}

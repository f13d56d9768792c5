/*
 * Declares a message object whose id and attribute list are what the plug-in's component and
 * controller exchange.
 */
#pragma once

#include "HostAttributeList.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <atomic>
#include <string>

/** A message between the plug-in's component and controller. */
class HostMessage final : public Steinberg::Vst::IMessage
{
public:
    HostMessage();
    virtual ~HostMessage();

    Steinberg::FIDString PLUGIN_API getMessageID() override;
    void PLUGIN_API setMessageID (Steinberg::FIDString id) override;
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    std::string messageId;
    /* Owned: created in the constructor and released in the destructor. */
    HostAttributeList* attributes;
    /* Starts at one for the creator, who frees the message by releasing it. */
    std::atomic<Steinberg::uint32> references { 1 };
};

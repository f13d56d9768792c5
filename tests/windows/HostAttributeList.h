/*
 * Declares a reference-counted attribute list that keeps each kind of value in its own map, keyed
 * by a copy of the id's text.
 */
#pragma once

#include "pluginterfaces/vst/ivstattributes.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

/** The attributes of a message: integers, floats, strings and binary blobs by name. */
class HostAttributeList final : public Steinberg::Vst::IAttributeList
{
public:
    virtual ~HostAttributeList() = default;

    Steinberg::tresult PLUGIN_API setInt (AttrID id, Steinberg::int64 value) override;
    Steinberg::tresult PLUGIN_API getInt (AttrID id, Steinberg::int64& value) override;
    Steinberg::tresult PLUGIN_API setFloat (AttrID id, double value) override;
    Steinberg::tresult PLUGIN_API getFloat (AttrID id, double& value) override;
    Steinberg::tresult PLUGIN_API setString (AttrID id, const Steinberg::Vst::TChar* string) override;
    Steinberg::tresult PLUGIN_API getString (AttrID id,
                                             Steinberg::Vst::TChar* string,
                                             Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult PLUGIN_API setBinary (AttrID id, const void* data, Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult PLUGIN_API getBinary (AttrID id, const void*& data, Steinberg::uint32& sizeInBytes) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    /* Keys are std::string copies of the id, so callers may pass id strings that do not outlive
       the call. */
    std::map<std::string, Steinberg::int64> integers;
    std::map<std::string, double> floats;
    std::map<std::string, std::u16string> strings;
    std::map<std::string, std::vector<char>> blobs;
    /* Starts at one: whoever creates the list holds the first reference and frees it with release.
       The count is atomic, so counting from several threads stays exact. */
    std::atomic<Steinberg::uint32> references { 1 };
};

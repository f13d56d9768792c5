/*
 * Stores a message's attributes in one map per value type, so the same id can hold an integer and
 * a float at once, and getInt never sees a value set with setFloat. Setters overwrite, getters
 * report kResultFalse for an unknown id, and the object frees itself when its reference count
 * reaches zero.
 */
#include "HostAttributeList.h"

#include <algorithm>
#include <cstring>

using namespace Steinberg;

namespace
{
// Copies the stored value out only on a hit; on a miss the caller's value is left untouched.
template <typename Map, typename Value> tresult find (const Map& map, const char* id, Value& value)
{
    const auto found = map.find (id);
    if (found == map.end())
        return kResultFalse;
    value = found->second;
    return kResultOk;
}

template <typename Interface> tresult answer (Interface* self, const TUID iid, void** object)
{
    if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Interface::iid))
    {
        // A successful query hands out a new reference, so the caller must release it.
        self->addRef();
        *object = self;
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}
} // namespace

tresult PLUGIN_API HostAttributeList::setInt (AttrID id, int64 value)
{
    integers[id] = value;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getInt (AttrID id, int64& value)
{
    return find (integers, id, value);
}

tresult PLUGIN_API HostAttributeList::setFloat (AttrID id, double value)
{
    floats[id] = value;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getFloat (AttrID id, double& value)
{
    return find (floats, id, value);
}

tresult PLUGIN_API HostAttributeList::setString (AttrID id, const Vst::TChar* string)
{
    // Copies the text up to its terminator, so the caller's buffer need not outlive the call.
    strings[id] = std::u16string (reinterpret_cast<const char16_t*> (string));
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getString (AttrID id, Vst::TChar* string, uint32 sizeInBytes)
{
    std::u16string value;
    if (find (strings, id, value) != kResultOk || sizeInBytes < sizeof (Vst::TChar))
        return kResultFalse;
    // Truncates to the buffer while keeping room for the terminator: with sizeInBytes 10 there are
    // 5 units, so at most 4 characters plus zero.
    const auto length = std::min<size_t> (value.size(), sizeInBytes / sizeof (Vst::TChar) - 1);
    std::memcpy (string, value.data(), length * sizeof (Vst::TChar));
    string[length] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::setBinary (AttrID id, const void* data, uint32 sizeInBytes)
{
    const auto* bytes = static_cast<const char*> (data);
    blobs[id] = std::vector<char> (bytes, bytes + sizeInBytes);
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getBinary (AttrID id, const void*& data, uint32& sizeInBytes)
{
    const auto found = blobs.find (id);
    if (found == blobs.end())
        return kResultFalse;
    // The pointer aims into the stored vector and stays valid until the same id is set again or
    // the list is freed.
    data = found->second.data();
    sizeInBytes = (uint32) found->second.size();
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::queryInterface (const TUID iid, void** object)
{
    return answer<Vst::IAttributeList> (this, iid, object);
}

uint32 PLUGIN_API HostAttributeList::addRef()
{
    return ++references;
}

uint32 PLUGIN_API HostAttributeList::release()
{
    const auto left = --references;
    // The last release deletes the object, so it must not be touched after release returns zero.
    if (left == 0)
        delete this;
    return left;
}

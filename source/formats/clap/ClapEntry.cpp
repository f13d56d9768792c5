/*
 * Exports the CLAP entry symbol. Its init and deinit do nothing, and the one factory it offers
 * describes a single plug-in and creates ClapPlugin instances for it.
 */
#include "formats/HostCall.h"
#include "formats/clap/ClapPlugin.h"

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <cstring>

namespace
{
bool entryInit (const char*)
{
    return true;
}

void entryDeinit()
{
}

uint32_t getPluginCount (const clap_plugin_factory_t*)
{
    return 1;
}

const clap_plugin_descriptor_t* getPluginDescriptor (const clap_plugin_factory_t*, uint32_t index)
{
    return index == 0 ? &ClapPlugin::descriptor : nullptr;
}

const clap_plugin_t* createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId)
{
    // A null host, an incompatible CLAP version, or an id other than the descriptor's all refuse
    // creation with nullptr.
    if (host == nullptr || !clap_version_is_compatible (host->clap_version) || pluginId == nullptr ||
        std::strcmp (pluginId, ClapPlugin::descriptor.id) != 0)
        return nullptr;

    // The instance is deleted later by its own destroy callback. If the constructor throws, the
    // host gets nullptr.
    return hostCall (nullptr, [&] { return (new ClapPlugin (*host))->getClapPlugin(); });
}

const clap_plugin_factory_t factory { getPluginCount, getPluginDescriptor, createPlugin };

const void* getFactory (const char* factoryId)
{
    // Any other factory id, or a null one, gets nullptr.
    return factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
}
} // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry { CLAP_VERSION_INIT, entryInit, entryDeinit, getFactory };

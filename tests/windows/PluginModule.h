#pragma once

#include "pluginterfaces/base/ipluginbase.h"

#include <string>

/** A VST3 plug-in's binary, loaded and entered as the platform's hosts do
    (LoadLibrary and InitDll on Windows, dlopen and ModuleEntry on Linux),
    with its class factory.
*/
class PluginModule
{
public:
    explicit PluginModule (const std::string& path);
    ~PluginModule();

    PluginModule (const PluginModule&) = delete;
    PluginModule& operator= (const PluginModule&) = delete;

    /** The factory, or nullptr when the binary did not load; error() says why. */
    Steinberg::IPluginFactory* factory() const;
    const std::string& error() const;

private:
    void* handle = nullptr;
    Steinberg::IPluginFactory* pluginFactory = nullptr;
    std::string loadError;
};

/*
 * Loads a plug-in binary, runs its module entry function if it exports one, and fetches its class
 * factory, stopping at the first step that fails and recording it in loadError. The anonymous
 * namespace hides the platform split: Windows uses LoadLibraryA and GetProcAddress with InitDll
 * and ExitDll, while other platforms use dlopen and dlsym with ModuleEntry, which is handed the
 * handle, and ModuleExit. The destructor releases the factory before leaving the module, because
 * the factory object comes from the library that leave unloads.
 */
#include "PluginModule.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace
{
using GetFactory = Steinberg::IPluginFactory*(PLUGIN_API*) ();

#ifdef _WIN32
using EntryFunction = bool (PLUGIN_API*)();
using ExitFunction = bool (PLUGIN_API*)();

void* openLibrary (const std::string& path)
{
    return (void*) LoadLibraryA (path.c_str());
}

void* symbol (void* handle, const char* name)
{
    return (void*) GetProcAddress ((HMODULE) handle, name);
}

bool enter (void* handle)
{
    const auto entry = (EntryFunction) symbol (handle, "InitDll");
    // A binary that exports no entry function counts as entered; only an exported entry that
    // returns false fails.
    return entry == nullptr || entry();
}

void leave (void* handle)
{
    // The exit function runs only when exported, and always before FreeLibrary, while the module's
    // code is still mapped.
    if (const auto exit = (ExitFunction) symbol (handle, "ExitDll"))
        exit();
    FreeLibrary ((HMODULE) handle);
}

std::string lastError()
{
    return "error " + std::to_string (GetLastError());
}
#else
using EntryFunction = bool (PLUGIN_API*) (void*);
using ExitFunction = bool (PLUGIN_API*)();

void* openLibrary (const std::string& path)
{
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than
    // later; RTLD_LOCAL keeps the plug-in's symbols out of later lookups by other libraries.
    return dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* symbol (void* handle, const char* name)
{
    return dlsym (handle, name);
}

bool enter (void* handle)
{
    const auto entry = (EntryFunction) symbol (handle, "ModuleEntry");
    return entry == nullptr || entry (handle);
}

void leave (void* handle)
{
    if (const auto exit = (ExitFunction) symbol (handle, "ModuleExit"))
        exit();
    dlclose (handle);
}

std::string lastError()
{
    const char* error = dlerror();
    return error != nullptr ? error : "unknown error";
}
#endif
} // namespace

PluginModule::PluginModule (const std::string& path)
{
    handle = openLibrary (path);
    if (handle == nullptr)
    {
        loadError = "cannot load " + path + ": " + lastError();
        return;
    }
    // On this failure the handle stays set, so the destructor still runs the exit function and
    // closes the library.
    if (!enter (handle))
    {
        loadError = "the module's entry function failed";
        return;
    }
    const auto getFactory = (GetFactory) symbol (handle, "GetPluginFactory");
    if (getFactory == nullptr)
    {
        loadError = "no GetPluginFactory in " + path;
        return;
    }
    // The factory is owned from here on and released once in the destructor.
    pluginFactory = getFactory();
    if (pluginFactory == nullptr)
        loadError = "GetPluginFactory returned no factory";
}

PluginModule::~PluginModule()
{
    if (pluginFactory != nullptr)
        pluginFactory->release();
    if (handle != nullptr)
        leave (handle);
}

Steinberg::IPluginFactory* PluginModule::factory() const
{
    return pluginFactory;
}

const std::string& PluginModule::error() const
{
    return loadError;
}

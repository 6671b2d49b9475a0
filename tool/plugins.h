// Finding and loading plugin libraries for the tessarea command.
#ifndef TESSAREA_TOOL_PLUGINS_H
#define TESSAREA_TOOL_PLUGINS_H

#include <ostream>
#include <string>
#include <vector>

namespace tessarea {

// The folders searched for plugins, in order: `explicitDir` (from --plugins)
// when not empty, each folder of TESSAREA_PLUGIN_PATH (colon separated), and
// the folder of the running executable. Throws FileError when `explicitDir`
// is not a folder that can be read: a folder named by hand that is not
// there is a mistake to hear of, not a place to skip.
std::vector<std::string> pluginFolders(const std::string& explicitDir);

// dlopen()s every shared library (*.so) in the folders, except orvane-core
// itself. A library that fails to load is named on `errors` with the loader's
// message, and the others are still loaded. Returns the number loaded.
int loadPlugins(const std::vector<std::string>& folders, std::ostream& errors);

// The address of a plain C symbol exported by a loaded plugin library (the
// loader makes their symbols global), or null when none exports it.
void* pluginEntry(const char* symbol);

}  // namespace tessarea

#endif

#include "tool/plugins.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "host/plugin.h"
#include "tool/errors.h"

namespace fs = std::filesystem;

namespace tessarea {

std::vector<std::string> pluginFolders(const std::string& explicitDir) {
  std::vector<std::string> folders;
  if (!explicitDir.empty()) {
    std::error_code ec;
    fs::directory_iterator probe(explicitDir, ec);
    if (!ec && !fs::is_directory(explicitDir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) throw FileError("cannot read the plugin folder " + explicitDir + ": " + ec.message());
    folders.push_back(explicitDir);
  }
  if (const char* env = std::getenv("TESSAREA_PLUGIN_PATH")) {
    std::stringstream ss(env);
    std::string item;
    while (std::getline(ss, item, ':'))
      if (!item.empty()) folders.push_back(item);
  }
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) folders.push_back(exe.parent_path().string());
  return folders;
}

int loadPlugins(const std::vector<std::string>& folders, std::ostream& errors) {
  int loaded = 0;
  std::set<std::string> seen;
  for (const auto& folder : folders) {
    std::error_code ec;
    std::vector<fs::path> libs;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      const fs::path& p = entry.path();
      if (p.extension() != ".so" || p.filename() == "liborvane-core.so") continue;
      libs.push_back(p);
    }
    std::sort(libs.begin(), libs.end());
    for (const auto& p : libs) {
      std::string canon = fs::weakly_canonical(p, ec).string();
      if (!seen.insert(canon).second) continue;
      std::string err;
      if (orv::loadPluginLibrary(p.string(), err))
        ++loaded;
      else
        errors << "tessarea: cannot load plugin " << p.string() << ": " << err << "\n";
    }
  }
  return loaded;
}

void* pluginEntry(const char* symbol) { return dlsym(RTLD_DEFAULT, symbol); }

}  // namespace tessarea

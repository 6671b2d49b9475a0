/*
 * Keeps the process's registry of plugin factories and binds new algorithm objects to their
 * context. Loading a library runs its static registrations, which store each factory with a
 * descriptive object under the plugin's name. Later lookups by name return that stored object or
 * have the factory make a new one.
 */
#include "host/plugin.h"

#include <dlfcn.h>

namespace orv {

namespace {
// Without the separator find gives npos and the whole string is returned, so release "1" has major
// "1" and an empty minor; "1.2.3" splits into "1" and "2.3".
std::string before(const std::string& s, char c) { return s.substr(0, s.find(c)); }
std::string after(const std::string& s, char c) {
  size_t p = s.find(c);
  return p == std::string::npos ? "" : s.substr(p + 1);
}
}  // namespace

std::string Plugin::major() const { return before(release(), '.'); }
std::string Plugin::minor() const { return after(release(), '.'); }
std::string Plugin::orvaneMajor() const { return before(orvaneRelease(), '.'); }
std::string Plugin::orvaneMinor() const { return after(orvaneRelease(), '.'); }

Algorithm::Algorithm(const PluginContext* context) {
  // A null or plain PluginContext fails the cast and leaves the members at their defaults.
  if (auto* ac = dynamic_cast<const AlgorithmContext*>(context)) {
    graph = ac->graph;
    dataSet = ac->dataSet;
    pluginProgress = ac->pluginProgress;
    log = ac->log;
    errorMessage = ac->errorMessage;
  }
}

PropertyAlgorithm::PropertyAlgorithm(const PluginContext* context) : Algorithm(context) {
  if (auto* pc = dynamic_cast<const PropertyAlgorithmContext*>(context)) {
    result = pc->result;
  }
}

PluginLister* PluginLister::instance() {
  // Built on first use, so static objects may register whatever order they are initialised in.
  static PluginLister lister;
  return &lister;
}

void PluginLister::registerPlugin(FactoryInterface* factory) {
  // Made only to be described, with a null context, so plugin constructors must accept one.
  std::unique_ptr<Plugin> info(factory->createPluginObject(nullptr));
  if (!info) return;
  auto& plugins = instance()->plugins_;
  std::string name = info->name();
  if (plugins.count(name)) return;
  plugins.emplace(name, Entry{factory, std::move(info)});
}

std::vector<std::string> PluginLister::availablePlugins() const {
  std::vector<std::string> v;
  for (const auto& kv : plugins_) v.push_back(kv.first);
  return v;
}

bool PluginLister::pluginExists(const std::string& name) const { return plugins_.count(name) != 0; }

// The lister keeps ownership of the returned object.
const Plugin* PluginLister::pluginInformation(const std::string& name) const {
  auto it = plugins_.find(name);
  return it == plugins_.end() ? nullptr : it->second.info.get();
}

Plugin* PluginLister::getPluginObject(const std::string& name, PluginContext* context) const {
  auto it = plugins_.find(name);
  return it == plugins_.end() ? nullptr : it->second.factory->createPluginObject(context);
}

bool loadPluginLibrary(const std::string& path, std::string& error) {
  // RTLD_GLOBAL so that a plugin's symbols (its registration object) stay
  // reachable; the library is never closed: its factories live in the lister.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  // RTLD_NOW makes unresolved functions fail here rather than at their first call.
  if (!handle) {
    // Read once into msg, because dlerror clears the message it returns.
    const char* msg = dlerror();
    error = msg ? msg : "unknown loader error";
    return false;
  }
  return true;
}

}  // namespace orv

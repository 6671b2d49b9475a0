// The tessarea command: draws a tree as a map through the Tessarea plugin.
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "host/plugin.h"
#include "tool/plugins.h"

int main(int argc, char** argv) {
  CLI::App app{"tessarea: draw a rooted tree as a map"};
  bool listPlugins = false;
  std::string pluginDir;
  app.add_flag("--list-plugins", listPlugins, "List the plugins found and exit");
  app.add_option("--plugins", pluginDir, "Folder to load plugins from (also TESSAREA_PLUGIN_PATH)");
  app.set_version_flag("--version", std::string("tessarea ") + TESSAREA_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  tessarea::loadPlugins(tessarea::pluginFolders(pluginDir), std::cerr);
  if (listPlugins) {
    orv::PluginLister* lister = orv::PluginLister::instance();
    for (const auto& name : lister->availablePlugins()) {
      const orv::Plugin* p = lister->pluginInformation(name);
      std::cout << p->name() << "\t" << p->category() << "\t" << p->group() << "\n";
    }
    return 0;
  }
  std::cerr << app.help();
  return 2;
}

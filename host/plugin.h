// orvane-core plugins: algorithm objects, factories and the plugin registry.
//
// Guarantees:
//  1. A plugin library registers a FactoryInterface with PluginLister from a
//     static object; loading the library (loadPluginLibrary) is all it takes.
//     The registry lives in liborvane-core, so every library of a process
//     shares it.
//  2. PluginLister::getPluginObject creates a plugin by name, bound to a
//     context; the caller owns the object.
//  3. Property algorithms (category "Layout", "Double", ...) receive their
//     result property in PropertyAlgorithmContext::result and are run through
//     Graph::applyPropertyAlgorithm.
#ifndef ORV_PLUGIN_H
#define ORV_PLUGIN_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/dataset.h"
#include "host/graph.h"
#include "host/stagelog.h"

namespace orv {

// Progress of a long computation. The default reporter ignores everything.
class PluginProgress {
 public:
  virtual ~PluginProgress() = default;
  // Returns false when the caller should stop.
  virtual bool progress(int step, int maxStep) {
    (void)step;
    (void)maxStep;
    return true;
  }
  virtual void setComment(const std::string& comment) { (void)comment; }
};

struct PluginContext {
  virtual ~PluginContext() = default;
};

struct AlgorithmContext : PluginContext {
  Graph* graph = nullptr;
  DataSet* dataSet = nullptr;
  PluginProgress* pluginProgress = nullptr;
  // Where the algorithm writes its stage lines and notes.
  StageLog log;
  // Where run() may say why it failed, or null.
  std::string* errorMessage = nullptr;
  AlgorithmContext() = default;
  AlgorithmContext(Graph* g, DataSet* ds, PluginProgress* pp) : graph(g), dataSet(ds), pluginProgress(pp) {}
};

struct PropertyAlgorithmContext : AlgorithmContext {
  PropertyInterface* result = nullptr;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string icon() const { return ":/orvane/gui/icons/32/plugin.png"; }
  virtual std::string category() const = 0;
  virtual std::string name() const = 0;
  virtual std::string group() const { return ""; }
  virtual std::string author() const = 0;
  virtual std::string date() const = 0;
  virtual std::string info() const = 0;
  virtual std::string release() const = 0;
  virtual std::string orvaneRelease() const = 0;
  virtual std::string major() const;  // the part of release() before the first '.'
  virtual std::string minor() const;  // the part after it
  virtual std::string orvaneMajor() const;
  virtual std::string orvaneMinor() const;
  virtual int id() const { return 0; }
  virtual std::string programmingLanguage() const { return "C++"; }
};

class Algorithm : public Plugin {
 public:
  explicit Algorithm(const PluginContext* context);
  std::string icon() const override { return ":/orvane/gui/icons/32/plugin_algorithm.png"; }
  std::string category() const override { return "Algorithm"; }
  virtual bool run() = 0;
  // Whether run() may be called; on false, errorMsg says why.
  virtual bool check(std::string& errorMsg) {
    (void)errorMsg;
    return true;
  }

  Graph* graph = nullptr;
  PluginProgress* pluginProgress = nullptr;
  DataSet* dataSet = nullptr;
  StageLog log;
  // Where run() may say why it failed: the context's errorMessage (for a
  // property algorithm run through Graph::applyPropertyAlgorithm, that
  // call's error text), else null.
  std::string* errorMessage = nullptr;
};

// An algorithm whose output is one property of a given kind.
class PropertyAlgorithm : public Algorithm {
 public:
  explicit PropertyAlgorithm(const PluginContext* context);
  // The property type name (PropertyInterface::getTypename) it writes.
  virtual const char* resultTypename() const = 0;
  PropertyInterface* result = nullptr;
};

// Base of the property algorithms orvane-core ships itself ("Barycenter",
// "Weighted Depth"): author, date and releases are the library's.
class CorePropertyAlgorithm : public PropertyAlgorithm {
 public:
  using PropertyAlgorithm::PropertyAlgorithm;
  std::string author() const override { return "orvane-core"; }
  std::string date() const override { return "2026"; }
  std::string release() const override { return "1.0"; }
  std::string orvaneRelease() const override { return "4.7"; }
};

class FactoryInterface {
 public:
  virtual ~FactoryInterface() = default;
  virtual Plugin* createPluginObject(PluginContext* context) = 0;
};

class PluginLister {
 public:
  static PluginLister* instance();
  // Registers a factory under the name of the plugin it makes; a second
  // factory with the same name is ignored. The factory must outlive the lister.
  static void registerPlugin(FactoryInterface* factory);
  std::vector<std::string> availablePlugins() const;
  bool pluginExists(const std::string& name) const;
  // Descriptive information of a registered plugin, or null.
  const Plugin* pluginInformation(const std::string& name) const;
  // A new plugin object bound to context, or null for an unknown name.
  Plugin* getPluginObject(const std::string& name, PluginContext* context) const;

 private:
  struct Entry {
    FactoryInterface* factory;
    std::unique_ptr<Plugin> info;
  };
  std::map<std::string, Entry> plugins_;
};

// A factory that registers itself: a static `PluginRegistration<P>` object in
// a library registers plugin class P (constructible from a PluginContext*)
// when the library is loaded.
template <typename P>
class PluginRegistration : public FactoryInterface {
 public:
  PluginRegistration() { PluginLister::registerPlugin(this); }
  Plugin* createPluginObject(PluginContext* context) override { return new P(context); }
};

// dlopen()s a plugin library so that its static registration runs. False with
// the loader's message in `error` on failure.
bool loadPluginLibrary(const std::string& path, std::string& error);

}  // namespace orv

#endif

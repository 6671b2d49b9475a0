// One whole run of the plugin's algorithm object on a graph, with its
// standard output and error captured and the object kept, so that a test can
// look at its working structures (tree, grid, positions) afterwards.
#ifndef TESSAREA_TESTS_PIPELINE_FINISHED_RUN_H
#define TESSAREA_TESTS_PIPELINE_FINISHED_RUN_H

#include <memory>
#include <string>
#include <vector>

#include "host/dataset.h"
#include "plugin/maplayout.h"

namespace pipeline {

struct FinishedRun {
  std::unique_ptr<orv::MapLayout> layout;  // after run(); its graph is the input
  std::vector<orv::node> inputNodes;       // the input's nodes before the run
  bool ok = false;                         // what run() returned
  std::string out, err;                    // standard output and error of the run
};

// Runs MapLayout on g (which the caller keeps) with `params` (may be null).
FinishedRun runMap(orv::Graph* g, orv::DataSet* params = nullptr);

}  // namespace pipeline

#endif

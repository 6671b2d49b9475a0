// The one output channel of a plugin run: stage lines and notes.
//
//  1. `stages` carries the stage announcements ("Generate grid ... [completed]"),
//     `notes` everything else a run has to say (diagnostics, warnings).
//  2. By default they are standard output and standard error; a host hands its
//     own streams through AlgorithmContext::log, and the plugin writes nowhere
//     else.
//  3. The streams are borrowed: they must outlive every run that uses them.
#ifndef ORV_STAGELOG_H
#define ORV_STAGELOG_H

#include <iostream>
#include <ostream>

namespace orv {

struct StageLog {
  std::ostream* stages = &std::cout;
  std::ostream* notes = &std::cerr;

  std::ostream& stage() const { return *stages; }
  std::ostream& note() const { return *notes; }
};

}  // namespace orv

#endif

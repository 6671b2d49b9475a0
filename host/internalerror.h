// The one way a stage reports an inconsistency of the pipeline's own making.
//
//  1. InternalError is thrown where a stage finds a state its contract rules
//     out (a repeated grid position, a contour start with no distinct
//     neighbour, a failed measure of the label search): a fault of the code,
//     never of the input, which the stages check before they begin.
//  2. Library code never ends the process: the algorithm's run() catches the
//     error, undoes what the run added to the graph and returns false with
//     what() as its reason, so the host that loaded the plugin lives on.
//  3. Thrown on a helper thread of host/parallel.h, it reaches the caller of
//     inHalves or bothOf once both halves are done.
#ifndef ORV_INTERNALERROR_H
#define ORV_INTERNALERROR_H

#include <stdexcept>

namespace orv {

struct InternalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace orv

#endif

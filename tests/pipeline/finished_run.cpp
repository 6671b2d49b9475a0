#include "tests/pipeline/finished_run.h"

#include <iostream>
#include <sstream>

namespace pipeline {

namespace {
// Sends a stream to a string for as long as it lives.
class Redirect {
 public:
  explicit Redirect(std::ostream& s) : stream_(s), old_(s.rdbuf(text_.rdbuf())) {}
  ~Redirect() { stream_.rdbuf(old_); }
  std::string text() const { return text_.str(); }

 private:
  std::ostream& stream_;
  std::ostringstream text_;
  std::streambuf* old_;
};
}  // namespace

FinishedRun runMap(orv::Graph* g, orv::DataSet* params) {
  FinishedRun r;
  r.inputNodes = g->nodes();
  orv::AlgorithmContext context(g, params, nullptr);
  r.layout = std::make_unique<orv::MapLayout>(&context);
  Redirect out(std::cout), err(std::cerr);
  r.ok = r.layout->run();
  r.out = out.text();
  r.err = err.text();
  return r;
}

}  // namespace pipeline

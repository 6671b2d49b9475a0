// Whole-pipeline scaling: runs MapLayout::run on synthetic trees of growing size
// and prints one row per case: the pool's threads (TESSAREA_THREADS sets
// them), leaves after weighting, grid size, the time of
// every stage, the total, peak memory, and the ratio of the total to one
// Triangle triangulation of as many points as the grid has sites, timed in the
// same process. Columns starting with "+" (and "pre") are the driver's work
// between stages: the time after one stage's "[completed]" before the next
// stage's line. Every case runs in a forked child so that its peak memory is
// its own; a case that fails or is killed (out of memory, say) gets a line
// telling how long it ran and its peak memory, and the others still run.
//
//   scaling            all cases (1k, 10k, 100k, 1M random; star; caterpillar; binary)
//   scaling --quick    the 1,000-leaf case only (CI smoke run)
//   scaling CASE...    the named cases, e.g. "scaling 10k 100k"
//   scaling --fit ...  the same with the area fitting on (plugin "fitareas",
//                      proportional weighting, as the command draws): its
//                      stage gets the column "fit"
//   scaling --in-process ...  every case in this process, one after another,
//                      for a heap profiler that does not follow forks (the
//                      peak column is then the process's peak so far)
//   scaling --memory ...  after each case's row, a line with every stage's
//                      (and gap's) peak resident MiB, sampled every 2 ms
//   scaling --no-glyphs ...  without the glyph data (plugin "glyphs" false),
//                      as the command draws
#include <sys/resource.h>
#include <sys/wait.h>
#include <triangle.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/dataset.h"
#include "host/parallel.h"
#include "host/plugin.h"
#include "host/property.h"
#include "plugin/maplayout.h"
#include "tests/support/trees.h"

using Clock = std::chrono::steady_clock;

namespace {

struct Case {
  const char* name;
  orv::Graph* (*build)();
};

const Case kCases[] = {
    {"1k", [] { return testing_trees::skewedTree(1000, 1); }},
    {"10k", [] { return testing_trees::skewedTree(10000, 2); }},
    {"100k", [] { return testing_trees::skewedTree(100000, 3); }},
    {"1M", [] { return testing_trees::skewedTree(1000000, 4); }},
    {"star100k", [] { return testing_trees::star(100000); }},
    {"caterpillar20k", [] { return testing_trees::caterpillar(20000); }},
    {"binary65536", [] { return testing_trees::completeBinary(16); }},
};

// Seconds from a to b.
double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// A short column name for a stage label.
std::string shortName(const std::string& label) {
  static const std::pair<const char*, const char*> names[] = {
      {"Generate Oracle", "oracle"},    {"Generate layout", "layout"},
      {"Generate grid", "grid"},        {"Compute polygons", "leafpoly"},
      {"Merges polygons", "merge"},     {"check polygons", "check"},
      {"compute borders", "borders"},   {"triangulate grid", "triang"},
      {"barycenter layout", "bary"},    {"rebuild leaves", "rebuild"},
      {"recompute centers", "centers"}, {"delete dummy", "dummies"},
      {"labelize", "labels"},           {"size & centroid", "centroid"},
      {"Cleanup", "cleanup"},           {"fit areas", "fit"}};
  for (const auto& n : names)
    if (label.compare(0, std::strlen(n.first), n.first) == 0) return n.second;
  return label.substr(0, 8);
}

// The resident size of this process in bytes, from /proc/self/statm.
size_t residentBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long total = 0, resident = 0;
  const int read = std::fscanf(f, "%lu %lu", &total, &resident);
  std::fclose(f);
  return read == 2 ? size_t(resident) * size_t(sysconf(_SC_PAGESIZE)) : 0;
}

// Times the pipeline's stages from its progress text. A stage runs from the
// first character of its line to its "[completed]"; a note printed in the
// middle of a stage's line (a line without "[completed]") does not restart
// it. The time from one "[completed]" to the next stage's first character is
// the driver's own work between stages: it is kept as a gap after the stage
// before it ("pre" before the first stage, "+end" after the last).
class StageClock : public std::streambuf {
 public:
  // `resident`, when given, holds the peak resident size since it was last
  // taken (a sampler keeps it): each stage and gap gets its own peak.
  explicit StageClock(Clock::time_point start, std::atomic<size_t>* resident = nullptr)
      : lastEnd_(start), resident_(resident) {}

  std::vector<std::pair<std::string, double>> stages;  // in order of completion
  std::vector<std::pair<std::string, double>> gaps;    // "pre", "+<stage>", ..., "+end"
  // The stages and the gaps in the order they ran, each with its peak
  // resident bytes (when sampled).
  std::vector<std::pair<std::string, size_t>> peaks;

  void finish(Clock::time_point end) {
    gaps.emplace_back("+end", seconds(lastEnd_, end));
    takePeak("+end");
  }

 protected:
  int overflow(int c) override {
    if (c == EOF) return 0;
    const Clock::time_point now = Clock::now();
    if (!inStage_) {
      inStage_ = true;
      start_ = now;
      gaps.emplace_back(stages.empty() ? "pre" : "+" + shortName(stages.back().first),
                        seconds(lastEnd_, now));
      takePeak(gaps.back().first);
    }
    if (c != '\n') {
      line_ += char(c);
      return c;
    }
    const size_t k = line_.find("[completed]");
    if (k != std::string::npos) {
      stages.emplace_back(trim(label_.empty() ? line_.substr(0, k) : label_), seconds(start_, now));
      takePeak(shortName(stages.back().first));
      lastEnd_ = now;
      inStage_ = false;
      label_.clear();
    } else if (label_.empty()) {
      label_ = line_;
    }
    line_.clear();
    return c;
  }

 private:
  static std::string trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == ':' || s.back() == '.')) s.pop_back();
    return s;
  }
  void takePeak(const std::string& name) {
    if (resident_) peaks.emplace_back(name, std::max(resident_->exchange(0), residentBytes()));
  }
  std::string line_, label_;
  bool inStage_ = false;
  Clock::time_point start_, lastEnd_;
  std::atomic<size_t>* resident_;
};

// Keeps `peak` at least the resident size, sampled every 2 ms, while it lives.
class ResidentSampler {
 public:
  explicit ResidentSampler(std::atomic<size_t>& peak) : peak_(peak), thread_([this] { run(); }) {}
  ~ResidentSampler() {
    stop_ = true;
    thread_.join();
  }

 private:
  void run() {
    while (!stop_) {
      const size_t now = residentBytes();
      size_t was = peak_.load();
      while (now > was && !peak_.compare_exchange_weak(was, now)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::atomic<size_t>& peak_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The gaps worth a column of their own (the driver's embeddings, hull,
// border triangles, glyph data); the others are summed into "+other".
const char* const kGapColumns[] = {"pre", "+merge", "+borders", "+bary", "+end"};

// Seconds for one Delaunay triangulation of `pts` by Triangle.
double triangleSeconds(const std::vector<double>& pts) {
  triangulateio in{}, out{};
  in.pointlist = const_cast<double*>(pts.data());
  in.numberofpoints = int(pts.size() / 2);
  char sw[] = "zQPB";
  auto t0 = Clock::now();
  triangulate(sw, &in, &out, nullptr);
  double s = seconds(t0, Clock::now());
  for (void* p : {(void*)out.pointlist, (void*)out.pointattributelist, (void*)out.pointmarkerlist,
                  (void*)out.trianglelist, (void*)out.neighborlist})
    free(p);
  return s;
}

// Runs one case and prints its row; returns the total seconds (-1 on failure).
double runCase(const Case& c, bool header, bool fit, bool memory, bool glyphs) {
  std::unique_ptr<orv::Graph> g(c.build());
  orv::DataSet params;
  if (fit) {
    params.set("fitareas", true);
    params.set("weighting", std::string("proportional"));
  }
  if (!glyphs) params.set("glyphs", false);
  orv::AlgorithmContext ctx(g.get(), fit || !glyphs ? &params : nullptr, nullptr);
  orv::MapLayout ml(&ctx);
  std::ostringstream errSink;
  std::atomic<size_t> resident{0};
  std::optional<ResidentSampler> sampler;
  if (memory) sampler.emplace(resident);
  const Clock::time_point t0 = Clock::now();
  StageClock clock(t0, memory ? &resident : nullptr);
  std::streambuf* oldOut = std::cout.rdbuf(&clock);
  std::streambuf* oldErr = std::cerr.rdbuf(errSink.rdbuf());
  bool ok = ml.run();
  const Clock::time_point t1 = Clock::now();
  clock.finish(t1);
  sampler.reset();
  double total = seconds(t0, t1);
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  if (!ok) {
    std::printf("%-16s run failed\n", c.name);
    return -1;
  }
  // Sites are the leaves and the filler rings: the grid nodes made before
  // the first circumcentre node (ids only grow), plus the dummy leaves, which
  // the run has deleted by now (their positions stay readable by id).
  auto* type = ml.grid->getProperty<orv::DoubleProperty>("nodetype");
  unsigned firstVoronoi = orv::kInvalidId;
  for (orv::node n : ml.grid->nodes())
    if (type->getNodeValue(n) == 8 && n.id < firstVoronoi) firstVoronoi = n.id;
  std::vector<double> pts;
  auto addSite = [&](orv::node n) {
    const orv::Coord& p = ml.l->getNodeValue(n);
    pts.push_back(p.x);
    pts.push_back(p.y);
  };
  for (orv::node n : ml.grid->nodes())
    if (n.id < firstVoronoi) addSite(n);
  for (orv::node n : ml.nodeToDelete) addSite(n);
  double tri = pts.size() >= 6 ? triangleSeconds(pts) : 0;
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);

  if (header) {
    std::printf("%-16s %7s %9s %9s %10s %10s", "case", "threads", "leaves", "sites", "grid_nodes",
                "grid_edges");
    for (const auto& s : clock.stages) std::printf(" %8s", shortName(s.first).c_str());
    for (const char* g : kGapColumns) std::printf(" %8s", g);
    std::printf(" %8s %8s %8s %8s %7s\n", "+other", "total_s", "rss_MiB", "tri_s", "ratio");
  }
  std::printf("%-16s %7u %9u %9zu %10u %10u", c.name, orv::threadCount(), ml.nbleaves, pts.size() / 2,
              ml.grid->numberOfNodes(), ml.grid->numberOfEdges());
  for (const auto& s : clock.stages) std::printf(" %8.3f", s.second);
  double other = 0;
  for (const auto& gap : clock.gaps) other += gap.second;
  for (const char* name : kGapColumns) {
    double t = 0;
    for (const auto& gap : clock.gaps)
      if (gap.first == name) t += gap.second;
    other -= t;
    std::printf(" %8.3f", t);
  }
  std::printf(" %8.3f %8.3f %8.0f %8.3f %7.1f\n", other, total, ru.ru_maxrss / 1024.0, tri,
              tri > 0 ? total / tri : 0.0);
  if (memory) {
    std::printf("%-16s peak MiB:", c.name);
    for (const auto& p : clock.peaks) std::printf(" %s %.0f", p.first.c_str(), double(p.second) / (1 << 20));
    std::printf("\n");
  }
  std::fflush(stdout);
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const Case*> chosen;
  bool fit = false, inProcess = false, memory = false, glyphs = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fit") == 0) {
      fit = true;
      continue;
    }
    if (std::strcmp(argv[i], "--in-process") == 0) {
      inProcess = true;
      continue;
    }
    if (std::strcmp(argv[i], "--memory") == 0) {
      memory = true;
      continue;
    }
    if (std::strcmp(argv[i], "--no-glyphs") == 0) {
      glyphs = false;
      continue;
    }
    if (std::strcmp(argv[i], "--quick") == 0) {
      chosen.push_back(&kCases[0]);
      continue;
    }
    bool found = false;
    for (const Case& c : kCases)
      if (c.name == std::string(argv[i])) chosen.push_back(&c), found = true;
    if (!found) {
      std::fprintf(stderr, "scaling: unknown case %s\n", argv[i]);
      return 2;
    }
  }
  if (chosen.empty())
    for (const Case& c : kCases) chosen.push_back(&c);

  std::map<std::string, double> totals;
  bool first = true, allRan = true;
  for (const Case* c : chosen) {
    if (inProcess) {
      const double t = runCase(*c, first, fit, memory, glyphs);
      if (t < 0)
        allRan = false;
      else
        totals[c->name] = t;
      first = false;
      continue;
    }
    int fds[2];
    if (pipe(fds) != 0) return 1;
    const Clock::time_point started = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      double t = runCase(*c, first, fit, memory, glyphs);
      if (write(fds[1], &t, sizeof t) != sizeof t) _exit(1);
      _exit(t < 0 ? 1 : 0);
    }
    close(fds[1]);
    double t = -1;
    if (read(fds[0], &t, sizeof t) != sizeof t) t = -1;
    close(fds[0]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      // A case that runs out of memory is killed by the kernel: say how far it got.
      if (WIFSIGNALED(status))
        std::printf("%-16s killed by signal %d after %.1f s, peak RSS %.0f MiB\n", c->name, WTERMSIG(status),
                    seconds(started, Clock::now()), ru.ru_maxrss / 1024.0);
      else
        std::printf("%-16s failed (exit status %d)\n", c->name, WEXITSTATUS(status));
      std::fflush(stdout);
      allRan = false;
      continue;
    }
    totals[c->name] = t;
    first = false;
  }
  if (totals.count("10k") && totals.count("100k"))
    std::printf("growth 10k -> 100k: %.2f\n", totals["100k"] / totals["10k"]);
  return allRan ? 0 : 1;
}

/*
 * Works out how many bytes a run may plan for and rewords the refusal when a plan needs more. The
 * parsed option and the system's default both come out as a double in which 0 stands for no limit.
 * The refusal is recognised purely by its wording, so the strings here must match the plugin's.
 */
#include "tool/memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "tool/errors.h"
#include "tool/input_bytes.h"

namespace tessarea {

double parseMemorySize(const std::string& text) {
  uint64_t size = 0;
  // Sizes as --max-input reads them; a budget is a double's integer.
  if (!parseSize(text, size) || size >= (uint64_t(1) << 53))
    throw UsageError("--memory takes a size such as 512M or 4G (0: no limit), not \"" + text + "\"");
  return double(size);
}

double defaultMemoryBudget() {
  double available = 0;
  std::ifstream meminfo("/proc/meminfo");
  for (std::string line; std::getline(meminfo, line);) {
    std::istringstream words(line);
    std::string key;
    double kib = 0;
    // The figure is in KiB, so 8388608 becomes 8 GiB here and a budget of 4 GiB below.
    if (words >> key >> kib && key == "MemAvailable:") available = kib * 1024;
  }
  if (!(available > 0)) {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0) available = double(pages) * double(pageSize);
  }
  double budget = available / 2;
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const double space = double(limit.rlim_cur) * 3 / 4;
    // A budget of 0 means nothing was measured, and taking the minimum with it would lift the
    // limit.
    budget = budget > 0 ? std::min(budget, space) : space;
  }
  return budget;
}

std::string budgetRefusal(const std::string& why, bool keepChains) {
  const std::string prefix = "the map would take about";
  if (why.rfind(prefix, 0) != 0) return "";
  const size_t split = why.find("; ");
  if (split == std::string::npos) return why;
  // "the map would take about 3 GiB; lower the discretisation" splits here, and " (--memory)" then
  // goes in after "3 GiB".
  const std::string need = why.substr(0, split), advice = why.substr(split + 2);
  std::string what;
  if (advice == "lower the discretisation")
    what = "lower --discretisation";
  else
    what = advice + (keepChains ? " (without --keep-chains each single-child chain is one)" : "");
  return need + " (--memory); " + what;
}

}  // namespace tessarea

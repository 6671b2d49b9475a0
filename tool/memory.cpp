#include "tool/memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "tool/errors.h"

namespace tessarea {

double parseMemorySize(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, value);
  std::string unit(r.ptr, end);
  std::transform(unit.begin(), unit.end(), unit.begin(), [](unsigned char c) { return std::tolower(c); });
  static const struct {
    const char* name;
    double factor;
  } kUnits[] = {{"", 1},
                {"b", 1},
                {"k", 1024.0},
                {"kb", 1024.0},
                {"kib", 1024.0},
                {"m", 1048576.0},
                {"mb", 1048576.0},
                {"mib", 1048576.0},
                {"g", 1073741824.0},
                {"gb", 1073741824.0},
                {"gib", 1073741824.0},
                {"t", 1099511627776.0},
                {"tb", 1099511627776.0},
                {"tib", 1099511627776.0}};
  const auto* u =
      std::find_if(std::begin(kUnits), std::end(kUnits), [&](const auto& k) { return unit == k.name; });
  // from_chars accepts "inf" and "nan"; a size must be a plain number.
  const bool plain = !text.empty() && (std::isdigit((unsigned char)text[0]) || text[0] == '.');
  if (r.ec != std::errc() || !plain || u == std::end(kUnits) || !(value * u->factor < 9007199254740992.0))
    throw UsageError("--memory takes a size such as 512M or 4G (0: no limit), not \"" + text + "\"");
  return std::floor(value * u->factor);
}

double defaultMemoryBudget() {
  double available = 0;
  std::ifstream meminfo("/proc/meminfo");
  for (std::string line; std::getline(meminfo, line);) {
    std::istringstream words(line);
    std::string key;
    double kib = 0;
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
    budget = budget > 0 ? std::min(budget, space) : space;
  }
  return budget;
}

std::string budgetRefusal(const std::string& why, bool keepChains) {
  const std::string prefix = "the map would take about";
  if (why.rfind(prefix, 0) != 0) return "";
  const size_t split = why.find("; ");
  if (split == std::string::npos) return why;
  const std::string need = why.substr(0, split), advice = why.substr(split + 2);
  std::string what;
  if (advice == "lower the discretisation")
    what = "lower --discretisation";
  else
    what = advice + (keepChains ? " (without --keep-chains each single-child chain is one)" : "");
  return need + " (--memory); " + what;
}

}  // namespace tessarea

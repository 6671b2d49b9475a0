#include "tool/suggest.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "tool/errors.h"

namespace tessarea {

namespace {

size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = up;
    }
  }
  return row[b.size()];
}

bool isNumber(const std::string& word) {
  char* end = nullptr;
  errno = 0;
  std::strtod(word.c_str(), &end);
  return !word.empty() && end == word.c_str() + word.size();
}

// The option a word names: "--name" for "--name" and "--name=x", "-o" for
// "-o" and "-ox"; null when it names none.
const CLI::Option* optionOf(const CLI::App& app, const std::string& word, std::string& name,
                            bool& inlineValue) {
  if (word.rfind("--", 0) == 0) {
    const size_t eq = word.find('=');
    name = word.substr(0, eq);
    inlineValue = eq != std::string::npos;
  } else {
    name = word.substr(0, 2);
    inlineValue = word.size() > 2;
  }
  for (const CLI::Option* opt : app.get_options()) {
    const std::string bare = name.substr(name.rfind("--", 0) == 0 ? 2 : 1);
    const auto& names = name.rfind("--", 0) == 0 ? opt->get_lnames() : opt->get_snames();
    if (std::find(names.begin(), names.end(), bare) != names.end()) return opt;
  }
  return nullptr;
}

}  // namespace

std::string closestName(const std::string& word, const std::vector<std::string>& names) {
  std::string best;
  size_t bestDistance = std::max<size_t>(2, word.size() / 3) + 1;
  for (const std::string& n : names) {
    const size_t d = editDistance(word, n);
    if (d < bestDistance) {
      bestDistance = d;
      best = n;
    }
  }
  return best;
}

void checkArguments(const CLI::App& app, int argc, char** argv) {
  std::vector<std::string> longNames;
  for (const CLI::Option* opt : app.get_options())
    for (const std::string& n : opt->get_lnames()) longNames.push_back("--" + n);
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") return;
    if (word.size() < 2 || word[0] != '-' || isNumber(word)) continue;
    std::string name;
    bool inlineValue = false;
    const CLI::Option* opt = optionOf(app, word, name, inlineValue);
    if (!opt) {
      const std::string near = closestName(name, longNames);
      throw UsageError("unknown option " + inQuotes(word.substr(0, word.find('='))) +
                       (near.empty() ? "" : "; did you mean " + near + "?") + " (see --help)");
    }
    if (opt->get_expected_max() == 0 || inlineValue) continue;
    const bool last = i + 1 == argc;
    const std::string next = last ? std::string() : argv[i + 1];
    if (last || (next.size() > 1 && next[0] == '-' && !isNumber(next)))
      throw UsageError(name + " needs a value (" + opt->get_type_name() + ")" +
                       (last ? std::string() : ", not the option " + inQuotes(next)));
    ++i;
  }
}

int wholeNumber(const std::string& option, const std::string& text, int min, int max) {
  const std::string range = max == INT_MAX ? "of at least " + std::to_string(min)
                                           : "from " + std::to_string(min) + " to " + std::to_string(max);
  const std::string expected = option + " takes a whole number " + range;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || end != text.c_str() + text.size() || std::isspace((unsigned char)text[0]))
    throw UsageError(expected + ", not " + inQuotes(text));
  if (errno == ERANGE || v < min || v > max)
    throw UsageError(expected + "; " + inQuotes(text) + " is out of range");
  return int(v);
}

}  // namespace tessarea

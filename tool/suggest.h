// What the command line says when a word is wrong: the option it was most
// likely meant to be, an option that lost its value, a number out of range.
//
//  1. checkArguments throws UsageError, before CLI11 sees the words, for
//     the first of:
//     - an unknown option ("--colr"), naming the closest known one when
//       one is close ("did you mean --colour?");
//     - an option that takes a value followed by nothing or by another
//       option ("--discretisation -o x"), so that no option swallows the
//       next one. A lone "-" and negative numbers are values.
//     Words after "--" are not options.
//  2. wholeNumber reads a decimal integer of an option and throws
//     UsageError in plain words: "--width takes a whole number from 16 to
//     100000, not \"9\"", "... of at least 1, ...", and calls a number
//     beyond the range so.
#ifndef TESSAREA_TOOL_SUGGEST_H
#define TESSAREA_TOOL_SUGGEST_H

#include <CLI/CLI.hpp>
#include <climits>
#include <string>
#include <vector>

namespace tessarea {

void checkArguments(const CLI::App& app, int argc, char** argv);

// The known name closest to `word` in edit distance, or "" when none is
// within a third of the word's length (at least two edits).
std::string closestName(const std::string& word, const std::vector<std::string>& names);

// `max` INT_MAX means no upper bound worth saying.
int wholeNumber(const std::string& option, const std::string& text, int min, int max = INT_MAX);

}  // namespace tessarea

#endif

// What the readers share about the fields of a node: which field holds the
// name and the weight, and how a weight is read.
#ifndef TESSAREA_TOOL_FIELDS_H
#define TESSAREA_TOOL_FIELDS_H

#include <string>
#include <string_view>
#include <vector>

#include "tool/readers.h"

namespace tessarea {

struct FieldChoice {
  std::vector<std::string> weight;  // candidates, the first present wins
  std::vector<std::string> name;
  bool explicitWeight = false;  // given with --weight
  bool explicitName = false;    // given with --name
};

FieldChoice fieldChoice(const ReadOptions& options);

// A weight: a finite, non-negative number in plain decimal or exponent
// form. Throws InputError at `pos` naming `node` otherwise.
double parseWeight(std::string_view text, const std::string& file, SourcePos pos, const std::string& node);

// Throws InputError when --weight named a field that no node has.
void requireWeightFieldUsed(bool used, const FieldChoice& fields, const std::string& file);
// Throws InputError "not a text file" when `text` holds binary data.
void requireText(std::string_view text, const std::string& file);

// Throws InputError when --name named a field that no node has.
void requireNameFieldUsed(bool used, const FieldChoice& fields, const std::string& file);

}  // namespace tessarea

#endif

// CSV records (RFC 4180) with the place of every field, for the readers
// of trees and of links.
#ifndef TESSAREA_TOOL_CSV_H
#define TESSAREA_TOOL_CSV_H

#include <string>
#include <vector>

#include "tool/cursor.h"

namespace tessarea {

struct CsvField {
  std::string text;
  SourcePos pos;
};

// Reads the next record at `c` into `fields`: comma-separated fields,
// optionally in double quotes ("" inside quotes is one quote, and quoted
// fields may span lines), ended by LF, CRLF or the end of the input. Blank
// lines are skipped. False at the end of the input. Throws InputError for
// an unclosed quote or text after a closing quote.
bool readCsvRecord(TextCursor& c, const std::string& file, std::vector<CsvField>& fields);

}  // namespace tessarea

#endif

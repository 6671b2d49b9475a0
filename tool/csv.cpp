#include "tool/csv.h"

namespace tessarea {

bool readCsvRecord(TextCursor& c, const std::string& file, std::vector<CsvField>& fields) {
  for (;;) {
    fields.clear();
    if (c.atEnd()) return false;
    for (;;) {
      CsvField f;
      f.pos = c.pos();
      if (c.peek() == '"') {
        c.advance();
        for (;;) {
          if (c.atEnd()) throw InputError(placeMessage(file, f.pos, "a quoted field is not closed"));
          if (c.peek() == '"') {
            c.advance();
            if (c.peek() != '"') break;
          }
          f.text += c.peek();
          c.advance();
        }
        char next = c.peek();
        if (!c.atEnd() && next != ',' && next != '\n' && next != '\r')
          throw InputError(placeMessage(file, c.pos(), "text after the closing quote of a field"));
      } else {
        while (!c.atEnd() && c.peek() != ',' && c.peek() != '\n' && c.peek() != '\r') {
          f.text += c.peek();
          c.advance();
        }
      }
      fields.push_back(std::move(f));
      if (c.peek() == ',' && !c.atEnd()) {
        c.advance();
        continue;
      }
      if (c.peek() == '\r') c.advance();
      if (c.peek() == '\n') c.advance();
      break;
    }
    if (fields.size() == 1 && fields[0].text.empty()) continue;
    return true;
  }
}

}  // namespace tessarea

// The line-based readers: CSV, du and Newick (see readers.h).
#include <charconv>
#include <cmath>

#include "tool/csv.h"
#include "tool/cursor.h"
#include "tool/fields.h"
#include "tool/readers.h"

namespace tessarea {

namespace {

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

InputTree readCsv(std::string_view text, const std::string& file, const ReadOptions& options,
                  const std::string& rootName) {
  TextCursor c(text);
  std::vector<CsvField> header, row;
  if (!readCsvRecord(c, file, header)) throw InputError(placeMessage(file, {}, "the CSV input is empty"));
  auto column = [&](const std::string& name) {
    for (size_t k = 0; k < header.size(); ++k)
      if (trimmed(header[k].text) == name) return int(k);
    return -1;
  };
  auto firstColumn = [&](const std::vector<std::string>& names) {
    for (const auto& n : names)
      if (column(n) >= 0) return column(n);
    return -1;
  };
  const FieldChoice fields = fieldChoice(options);
  const int idCol = column("id"), parentCol = firstColumn({"parentId", "parent"}), pathCol = column("path");
  const int weightCol = firstColumn(fields.weight);
  const int nameCol = firstColumn(fields.name);
  requireWeightFieldUsed(weightCol >= 0, fields, file);
  requireNameFieldUsed(nameCol >= 0, fields, file);
  const bool table = idCol >= 0 && parentCol >= 0;
  if (!table && pathCol < 0)
    throw InputError(
        placeMessage(file, header[0].pos,
                     idCol >= 0 ? "the header has an \"id\" column but no \"parentId\" or \"parent\" column"
                                : "the header needs \"id\" and \"parentId\" (or \"parent\") columns, "
                                  "or a \"path\" column"));
  TableBuilder tableBuilder(file);
  PathBuilder pathBuilder(file, options.delimiter, rootName);
  while (readCsvRecord(c, file, row)) {
    const SourcePos pos = row[0].pos;
    if (row.size() != header.size())
      throw InputError(placeMessage(file, pos,
                                    "this row has " + std::to_string(row.size()) +
                                        " fields, the header has " + std::to_string(header.size())));
    const std::string who =
        table ? "node " + inQuotes(row[idCol].text) : "path " + inQuotes(row[pathCol].text);
    double weight = std::nan("");
    if (weightCol >= 0 && !trimmed(row[weightCol].text).empty())
      weight = parseWeight(trimmed(row[weightCol].text), file, row[weightCol].pos, who);
    std::string name = nameCol >= 0 ? row[nameCol].text : std::string();
    if (table) {
      const std::string& parent = row[parentCol].text;
      tableBuilder.add(row[idCol].text, !parent.empty(), parent, name.empty() ? row[idCol].text : name,
                       weight, pos);
    } else {
      pathBuilder.add(row[pathCol].text, weight, row[pathCol].pos, name);
    }
  }
  return table ? tableBuilder.build() : pathBuilder.build();
}

InputTree readDu(std::string_view text, const std::string& file, const std::string& rootName) {
  TextCursor c(text);
  PathBuilder paths(file, '/', rootName);
  while (!c.atEnd()) {
    const SourcePos pos = c.pos();
    std::string_view rest = c.rest();
    size_t eol = rest.find('\n');
    std::string_view line = rest.substr(0, eol);
    c.advance(eol == std::string_view::npos ? rest.size() : eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos)
      throw InputError(placeMessage(file, pos, "expected SIZE<TAB>PATH, as `du -ab` prints it"));
    std::string path(line.substr(tab + 1));
    double size = parseWeight(line.substr(0, tab), file, pos, "path " + inQuotes(path));
    paths.add(path, size, {pos.line, unsigned(tab + 2)});
  }
  return paths.build();
}

namespace {

// Newick, read with an explicit stack of open parentheses.
class NewickReader {
 public:
  NewickReader(std::string_view text, const std::string& file, bool lengthIsWeight)
      : c_(text), file_(file), lengthIsWeight_(lengthIsWeight) {}

  InputTree read() {
    std::vector<uint32_t> open;
    for (;;) {
      // A subtree starts here.
      skip();
      uint32_t n = tree_.addNode(std::string(), std::string());
      if (open.empty()) {
        if (tree_.root != kNone) fail("a second tree; a Newick input holds one tree");
        tree_.root = n;
      } else {
        tree_.attach(open.back(), n);
      }
      if (c_.peek() == '(' && !c_.atEnd()) {
        c_.advance();
        open.push_back(n);
        continue;
      }
      labelAndLength(n, true);
      // A subtree is complete: close parentheses until a sibling follows.
      for (;;) {
        skip();
        char ch = c_.atEnd() ? '\0' : c_.peek();
        if (ch == ',') {
          if (open.empty()) fail("',' outside parentheses");
          c_.advance();
          break;
        }
        if (ch == ')') {
          if (open.empty()) fail("')' without a matching '('");
          c_.advance();
          labelAndLength(open.back(), false);
          open.pop_back();
          continue;
        }
        if (!open.empty())
          fail(c_.atEnd() ? "the input ends inside parentheses (a ')' is missing)" : "expected ',' or ')'");
        if (ch == ';') c_.advance();
        skip();
        if (!c_.atEnd()) fail("text after the end of the tree; a Newick input holds one tree");
        return std::move(tree_);
      }
    }
  }

 private:
  [[noreturn]] void fail(const std::string& what) { throw InputError(placeMessage(file_, c_.pos(), what)); }

  // White space and [comments].
  void skip() {
    for (;;) {
      char ch = c_.peek();
      if (!c_.atEnd() && (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r')) {
        c_.advance();
      } else if (!c_.atEnd() && ch == '[') {
        const SourcePos start = c_.pos();
        int depth = 0;
        do {
          if (c_.atEnd()) throw InputError(placeMessage(file_, start, "a comment '[' is not closed"));
          depth += c_.peek() == '[' ? 1 : c_.peek() == ']' ? -1 : 0;
          c_.advance();
        } while (depth > 0);
      } else {
        return;
      }
    }
  }

  static bool unquotedChar(char ch) {
    return ch != '\0' && std::string_view(" \t\r\n()[]':;,").find(ch) == std::string_view::npos;
  }

  // Only a leaf's length is its weight: inner branch lengths, negative ones
  // included, do not matter to the map.
  void labelAndLength(uint32_t n, bool leaf) {
    skip();
    std::string& name = tree_.name[n];
    if (c_.peek() == '\'' && !c_.atEnd()) {
      const SourcePos start = c_.pos();
      c_.advance();
      for (;;) {
        if (c_.atEnd()) throw InputError(placeMessage(file_, start, "a quoted name is not closed"));
        if (c_.peek() == '\'') {
          c_.advance();
          if (c_.peek() != '\'') break;
        }
        name += c_.peek();
        c_.advance();
      }
    } else {
      while (!c_.atEnd() && unquotedChar(c_.peek())) {
        name += c_.peek() == '_' ? ' ' : c_.peek();
        c_.advance();
      }
    }
    skip();
    if (c_.peek() != ':' || c_.atEnd()) return;
    c_.advance();
    skip();
    const SourcePos at = c_.pos();
    std::string number;
    while (!c_.atEnd() && std::string_view("0123456789+-.eE").find(c_.peek()) != std::string_view::npos) {
      number += c_.peek();
      c_.advance();
    }
    double length = 0;
    auto r = std::from_chars(number.data(), number.data() + number.size(), length);
    const std::string who = name.empty() ? "node " + std::to_string(n) : "node " + inQuotes(name);
    if (number.empty() || r.ptr != number.data() + number.size() || !std::isfinite(length))
      throw InputError(placeMessage(file_, at, "the branch length of " + who + " is not a number"));
    if (lengthIsWeight_ && leaf) tree_.weight[n] = parseWeight(number, file_, at, who);
  }

  TextCursor c_;
  const std::string& file_;
  bool lengthIsWeight_;
  InputTree tree_;
};

}  // namespace

InputTree readNewick(std::string_view text, const std::string& file, const ReadOptions& options) {
  if (!options.weightField.empty() && options.weightField != "length")
    throw UsageError("for Newick input, --weight can only be \"length\" (the branch length)");
  InputTree tree = NewickReader(text, file, options.weightField == "length").read();
  return tree;
}

}  // namespace tessarea

// The line-based readers: CSV, du and Newick (see readers.h).
#include <charconv>
#include <cmath>
#include <unordered_map>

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
  PathBuilder pathBuilder(file, options.delimiter, rootName, file == kStandardInput);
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
  PathBuilder paths(file, '/', rootName, file == kStandardInput);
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

// White space and [comments], nested ones too.
void skipBlanks(TextCursor& c, const std::string& file) {
  for (;;) {
    char ch = c.peek();
    if (!c.atEnd() && (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r')) {
      c.advance();
    } else if (!c.atEnd() && ch == '[') {
      const SourcePos start = c.pos();
      int depth = 0;
      do {
        if (c.atEnd()) throw InputError(placeMessage(file, start, "a comment '[' is not closed"));
        depth += c.peek() == '[' ? 1 : c.peek() == ']' ? -1 : 0;
        c.advance();
      } while (depth > 0);
    } else {
      return;
    }
  }
}

// Newick, read with an explicit stack of open parentheses, from the cursor
// on: the whole text (`embedded` false) or one tree that ends at its ';'
// (`embedded` true, as in a NEXUS file), after which the cursor stands.
class NewickReader {
 public:
  NewickReader(TextCursor& c, const std::string& file, bool lengthIsWeight, bool embedded)
      : c_(c), file_(file), lengthIsWeight_(lengthIsWeight), embedded_(embedded) {}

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
        if (ch == ';')
          c_.advance();
        else if (embedded_)
          fail("expected ';' at the end of the tree");
        if (embedded_) return std::move(tree_);
        skip();
        if (!c_.atEnd()) fail("text after the end of the tree; a Newick input holds one tree");
        return std::move(tree_);
      }
    }
  }

 private:
  [[noreturn]] void fail(const std::string& what) { throw InputError(placeMessage(file_, c_.pos(), what)); }

  void skip() { skipBlanks(c_, file_); }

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

  TextCursor& c_;
  const std::string& file_;
  bool lengthIsWeight_;
  bool embedded_;
  InputTree tree_;
};

}  // namespace

InputTree readNewick(std::string_view text, const std::string& file, const ReadOptions& options) {
  if (!options.weightField.empty() && options.weightField != "length")
    throw UsageError("for Newick input, --weight can only be \"length\" (the branch length)");
  TextCursor c(text);
  InputTree tree = NewickReader(c, file, options.weightField == "length", false).read();
  return tree;
}

namespace {

std::string lowered(std::string s) {
  for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// NEXUS: blocks between BEGIN name; and END; (or ENDBLOCK;), each a list
// of commands that end at ';'. Only the TREES block matters here: its
// TRANSLATE table (key label, ...;) and its TREE name = newick; commands.
// Every tree is skipped over first, so that the choice by name or number
// sees them all and only the chosen one is read.
class NexusReader {
 public:
  NexusReader(std::string_view text, const std::string& file, const ReadOptions& options)
      : c_(text), file_(file), options_(options) {}

  NexusTree read() {
    skipBlanks(c_, file_);
    if (lowered(word()) != "#nexus") fail(c_.pos(), "a NEXUS file starts with #NEXUS");
    for (skipBlanks(c_, file_); !c_.atEnd(); skipBlanks(c_, file_)) {
      const SourcePos at = c_.pos();
      if (lowered(word()) != "begin") fail(at, "expected BEGIN, the start of a block");
      const std::string block = lowered(word());
      endCommand();
      block == "trees" ? treesBlock() : skipBlock(block);
    }
    if (trees_.empty()) fail({}, "the NEXUS file holds no tree (it has no TREES block with a TREE command)");
    const size_t k = choice();
    const Tree& chosen = trees_[k];
    TextCursor at = chosen.start;
    InputTree tree = NewickReader(at, file_, options_.weightField == "length", true).read();
    const auto& table = tables_[chosen.table];
    for (uint32_t n = 0; n < tree.size(); ++n) {
      if (!tree.isLeaf(n)) continue;
      auto it = table.find(tree.name[n]);
      if (it != table.end()) tree.name[n] = it->second;
    }
    if (tree.name[tree.root].empty()) tree.name[tree.root] = chosen.name;
    return {std::move(tree), chosen.name, k, trees_.size()};
  }

 private:
  struct Tree {
    std::string name;
    TextCursor start;  // at the tree's description, after '='
    size_t table;      // its block's translation table in tables_
  };

  [[noreturn]] void fail(SourcePos pos, const std::string& what) {
    throw InputError(placeMessage(file_, pos, what));
  }

  // A token: a quoted 'word' ('' for a quote), or a run of characters up
  // to a blank, a comment or punctuation. Unquoted underscores are blanks,
  // as in Newick names.
  std::string word() {
    skipBlanks(c_, file_);
    std::string w;
    if (c_.peek() == '\'' && !c_.atEnd()) {
      const SourcePos start = c_.pos();
      c_.advance();
      for (;;) {
        if (c_.atEnd()) fail(start, "a quoted word is not closed");
        if (c_.peek() == '\'') {
          c_.advance();
          if (c_.peek() != '\'') return w;
        }
        w += c_.peek();
        c_.advance();
      }
    }
    while (!c_.atEnd() && std::string_view(" \t\r\n()[]':,;=").find(c_.peek()) == std::string_view::npos) {
      w += c_.peek() == '_' ? ' ' : c_.peek();
      c_.advance();
    }
    return w;
  }

  void expect(char ch, const char* what) {
    skipBlanks(c_, file_);
    if (c_.atEnd() || c_.peek() != ch) fail(c_.pos(), what);
    c_.advance();
  }

  // Skips one token: a word, or one character where no word starts. A word
  // may be empty and still be read ('' is one), so what moves is compared.
  void skipToken() {
    const size_t before = c_.offset();
    word();
    if (c_.offset() == before) c_.advance();
  }

  // Skips to just after the ';' that ends the current command.
  void endCommand() {
    const SourcePos start = c_.pos();
    for (;;) {
      skipBlanks(c_, file_);
      if (c_.atEnd()) fail(start, "the input ends inside a command (a ';' is missing)");
      if (c_.peek() == ';') break;
      skipToken();
    }
    c_.advance();
  }

  // Skips a tree's description and its ';'. A word on a later line than
  // the tree's last ')' is no label of its root but the next command: the
  // ';' is missing there, which reading the tree would find only later.
  void skipTree() {
    const SourcePos start = c_.pos();
    int depth = 0;
    unsigned closedOn = 0;
    for (;;) {
      skipBlanks(c_, file_);
      if (c_.atEnd()) fail(start, "the input ends inside the tree (a ';' is missing)");
      const char ch = c_.peek();
      if (ch == ';') break;
      if (ch == '(' || ch == ')' || ch == ',' || ch == ':') {
        depth += ch == '(' ? 1 : ch == ')' ? -1 : 0;
        if (ch == ')' && depth == 0) closedOn = c_.pos().line;
        c_.advance();
        continue;
      }
      const SourcePos at = c_.pos();
      skipToken();
      if (depth == 0 && closedOn && at.line > closedOn) fail(at, "expected ';' at the end of the tree above");
    }
    c_.advance();
  }

  void skipBlock(const std::string& name) {
    for (;;) {
      skipBlanks(c_, file_);
      if (c_.atEnd()) fail(c_.pos(), "the " + name + " block has no END");
      const std::string command = lowered(word());
      endCommand();
      if (command == "end" || command == "endblock") return;
    }
  }

  void treesBlock() {
    tables_.emplace_back();
    for (;;) {
      skipBlanks(c_, file_);
      if (c_.atEnd()) fail(c_.pos(), "the TREES block has no END");
      const SourcePos at = c_.pos();
      const std::string command = lowered(word());
      if (command == "end" || command == "endblock") {
        endCommand();
        return;
      }
      if (command == "translate") {
        translate();
      } else if (command == "tree" || command == "utree") {
        skipBlanks(c_, file_);
        if (c_.peek() == '*') c_.advance();
        std::string name = word();
        if (name.empty()) fail(at, "a TREE command needs a name");
        expect('=', "expected '=' after the name of the tree");
        skipBlanks(c_, file_);
        trees_.push_back({std::move(name), c_, tables_.size() - 1});
        skipTree();
      } else {
        endCommand();
      }
    }
  }

  void translate() {
    auto& table = tables_.back();
    for (;;) {
      const SourcePos at = c_.pos();
      std::string key = word(), label = word();
      if (key.empty() || label.empty()) fail(at, "a TRANSLATE entry is a key and a label");
      table[key] = label;
      skipBlanks(c_, file_);
      if (c_.peek() == ';' && !c_.atEnd()) break;
      expect(',', "expected ',' or ';' in the TRANSLATE table");
    }
    c_.advance();
  }

  // --tree: a name first, then a number from 1; the first tree without it.
  size_t choice() {
    const std::string& want = options_.tree;
    if (want.empty()) return 0;
    for (size_t k = 0; k < trees_.size(); ++k)
      if (trees_[k].name == want) return k;
    const bool number = want.find_first_not_of("0123456789") == std::string::npos && want.size() < 10;
    if (number && std::stoul(want) >= 1 && std::stoul(want) <= trees_.size()) return std::stoul(want) - 1;
    std::string names;
    for (size_t k = 0; k < trees_.size() && k < 5; ++k) names += (k ? ", " : "") + inQuotes(trees_[k].name);
    if (trees_.size() > 5) names += ", ...";
    fail({}, "no tree " + (number ? want : "named " + inQuotes(want)) + " among the " +
                 std::to_string(trees_.size()) + (trees_.size() == 1 ? " tree" : " trees") + " (" + names +
                 "); --tree takes a name or a number from 1");
  }

  TextCursor c_;
  const std::string& file_;
  const ReadOptions& options_;
  std::vector<Tree> trees_;
  std::vector<std::unordered_map<std::string, std::string>> tables_;
};

}  // namespace

NexusTree readNexus(std::string_view text, const std::string& file, const ReadOptions& options) {
  if (!options.weightField.empty() && options.weightField != "length")
    throw UsageError("for NEXUS input, --weight can only be \"length\" (the branch length)");
  return NexusReader(text, file, options).read();
}

}  // namespace tessarea

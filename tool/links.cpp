#include "tool/links.h"

#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "host/graph.h"
#include "tool/csv.h"
#include "tool/fields.h"
#include "tool/json.h"

namespace tessarea {

namespace {

// Finds nodes by id (or index), then by name.
class NodeFinder {
 public:
  explicit NodeFinder(const InputTree& tree) {
    for (uint32_t n = 0; n < tree.size(); ++n) {
      byId_.emplace(tree.displayId(n), n);
      auto [it, fresh] = byName_.emplace(tree.name[n], n);
      if (!fresh) it->second = kAmbiguous;
    }
  }
  uint32_t find(const std::string& key, const std::string& file, SourcePos pos) const {
    auto id = byId_.find(key);
    if (id != byId_.end()) return id->second;
    auto name = byName_.find(key);
    if (name == byName_.end())
      throw InputError(placeMessage(file, pos, "no node has the id or name " + inQuotes(key)));
    if (name->second == kAmbiguous)
      throw InputError(placeMessage(
          file, pos, "several nodes are named " + inQuotes(key) + "; name the end of the link by its id"));
    return name->second;
  }

 private:
  static constexpr uint32_t kAmbiguous = kNone - 1;
  std::unordered_map<std::string, uint32_t> byId_, byName_;
};

Link makeLink(const NodeFinder& finder, const std::string& file, const std::string& source,
              SourcePos sourcePos, const std::string& target, SourcePos targetPos, double weight,
              SourcePos linkPos) {
  Link l{finder.find(source, file, sourcePos), finder.find(target, file, targetPos), weight};
  if (l.source == l.target)
    throw InputError(placeMessage(file, linkPos, "a link from " + inQuotes(source) + " to itself"));
  if (!(weight > 0)) throw InputError(placeMessage(file, linkPos, "a link weight must be positive"));
  if (std::isinf(weight)) throw InputError(placeMessage(file, linkPos, "a link weight must be finite"));
  return l;
}

std::vector<Link> readJsonLinks(std::string_view text, const std::string& file, const NodeFinder& finder) {
  JsonDocument doc = JsonDocument::parse(text, file);
  if (doc[doc.root()].kind != JsonDocument::Array)
    throw InputError(
        placeMessage(file, doc[doc.root()].pos, "links are a list of {\"source\", \"target\", \"weight\"}"));
  std::vector<Link> links;
  for (uint32_t item : doc.items(doc.root())) {
    const SourcePos pos = doc[item].pos;
    uint32_t s = doc.member(item, "source"), t = doc.member(item, "target"), w = doc.member(item, "weight");
    auto isKey = [&](uint32_t v) {
      return v != JsonDocument::kNoValue &&
             (doc[v].kind == JsonDocument::String || doc[v].kind == JsonDocument::Number);
    };
    if (!isKey(s) || !isKey(t))
      throw InputError(placeMessage(file, pos, "a link needs a \"source\" and a \"target\" (ids or names)"));
    double weight = 1;
    if (w != JsonDocument::kNoValue) {
      if (doc[w].kind != JsonDocument::Number)
        throw InputError(placeMessage(file, doc[w].pos, "a link weight must be a number"));
      weight = doc[w].number;
    }
    links.push_back(
        makeLink(finder, file, doc.scalarText(s), doc[s].pos, doc.scalarText(t), doc[t].pos, weight, pos));
  }
  return links;
}

std::vector<Link> readCsvLinks(std::string_view text, const std::string& file, const NodeFinder& finder) {
  TextCursor c(text);
  std::vector<CsvField> row;
  std::vector<Link> links;
  bool first = true;
  while (readCsvRecord(c, file, row)) {
    const SourcePos pos = row[0].pos;
    if (first && row.size() >= 2 && row[0].text == "source" && row[1].text == "target") {
      first = false;
      continue;
    }
    first = false;
    if (row.size() != 2 && row.size() != 3)
      throw InputError(placeMessage(file, pos, "a link row is source,target[,weight]"));
    double weight = row.size() == 3 ? parseWeight(row[2].text, file, row[2].pos, "a link") : 1.0;
    links.push_back(makeLink(finder, file, row[0].text, row[0].pos, row[1].text, row[1].pos, weight, pos));
  }
  return links;
}

}  // namespace

std::vector<Link> readLinks(std::string_view text, const std::string& file, const InputTree& tree) {
  NodeFinder finder(tree);
  requireText(text, file);
  // A .json file, or one that starts as JSON does, is read as JSON, so that
  // a JSON file of the wrong shape hears what JSON links look like.
  const size_t first = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  const bool json = (file.size() >= 5 && file.compare(file.size() - 5, 5, ".json") == 0) ||
                    (first != std::string_view::npos && (text[first] == '[' || text[first] == '{'));
  return json ? readJsonLinks(text, file, finder) : readCsvLinks(text, file, finder);
}

bool orderByLinks(InputTree& tree, const std::vector<Link>& links, unsigned tries, OrderTreeEntry entry,
                  const orv::StageLog& log, double& costBefore, double& costAfter) {
  std::unique_ptr<orv::Graph> g(orv::newGraph());
  for (uint32_t n = 0; n < tree.size(); ++n) g->addNode();
  orv::DoubleProperty* weight = g->getLocalProperty<orv::DoubleProperty>("weight");
  for (uint32_t n = 0; n < tree.size(); ++n)
    for (uint32_t c : tree.children[n]) weight->setEdgeValue(g->addEdge(orv::node(n), orv::node(c)), 0.0);
  for (const Link& l : links)
    weight->setEdgeValue(g->addEdge(orv::node(l.source), orv::node(l.target)), l.weight);
  orv::Graph* ordered = entry(g.get(), tries, &costBefore, &costAfter, &log);
  if (!ordered) return false;
  for (uint32_t n = 0; n < tree.size(); ++n) {
    std::vector<orv::node> kids = ordered->outNodes(orv::node(n));
    for (size_t k = 0; k < kids.size(); ++k) tree.children[n][k] = kids[k].id;
  }
  return true;
}

}  // namespace tessarea

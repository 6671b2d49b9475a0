// The JSON readers: nested, flat list and ncdu export (see readers.h).
#include <cmath>

#include "tool/fields.h"
#include "tool/json.h"
#include "tool/readers.h"

namespace tessarea {

namespace {

// Reads the name and weight fields of JSON objects.
class JsonFields {
 public:
  JsonFields(const JsonDocument& doc, const std::string& file, const ReadOptions& options)
      : doc_(doc), file_(file), fields_(fieldChoice(options)) {}

  std::string name(uint32_t object) {
    for (const auto& f : fields_.name) {
      uint32_t v = doc_.member(object, f);
      if (v == JsonDocument::kNoValue || doc_[v].kind == JsonDocument::Null) continue;
      nameUsed_ = true;
      return doc_.scalarText(v);
    }
    return std::string();
  }

  // NaN when the object has none of the weight fields.
  double weight(uint32_t object, const std::string& who) {
    for (const auto& f : fields_.weight) {
      uint32_t v = doc_.member(object, f);
      if (v == JsonDocument::kNoValue || doc_[v].kind == JsonDocument::Null) continue;
      used_ = true;
      if (doc_[v].kind != JsonDocument::Number && doc_[v].kind != JsonDocument::String)
        throw InputError(placeMessage(file_, doc_[v].pos,
                                      "the weight " + inQuotes(f) + " of " + who + " is " +
                                          JsonDocument::describe(doc_[v].kind) + ", not a number"));
      return parseWeight(doc_.text(v), file_, doc_[v].pos, who);
    }
    return std::nan("");
  }

  void finish() const {
    requireWeightFieldUsed(used_, fields_, file_);
    requireNameFieldUsed(nameUsed_, fields_, file_);
  }

 private:
  const JsonDocument& doc_;
  const std::string& file_;
  FieldChoice fields_;
  bool used_ = false;
  bool nameUsed_ = false;
};

// The text of an id or parent field: a string or a number.
bool idText(const JsonDocument& doc, uint32_t v, std::string& out) {
  if (v == JsonDocument::kNoValue) return false;
  if (doc[v].kind != JsonDocument::String && doc[v].kind != JsonDocument::Number) return false;
  out = doc.scalarText(v);
  return true;
}

std::string describeNode(const std::string& name, size_t index) {
  return name.empty() ? "node " + std::to_string(index) : "node " + inQuotes(name);
}

InputTree readNested(const JsonDocument& doc, const std::string& file, const ReadOptions& options) {
  JsonFields fields(doc, file, options);
  InputTree tree;
  struct Item {
    uint32_t object;
    uint32_t parent;
  };
  std::vector<Item> stack{{doc.root(), kNone}};
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    if (doc[item.object].kind != JsonDocument::Object)
      throw InputError(placeMessage(
          file, doc[item.object].pos,
          std::string("a child is ") + JsonDocument::describe(doc[item.object].kind) + ", not an object"));
    std::string id;
    idText(doc, doc.member(item.object, "id"), id);
    std::string name = fields.name(item.object);
    uint32_t n = tree.addNode(id, name);
    tree.weight[n] = fields.weight(item.object, describeNode(name.empty() ? id : name, n));
    if (item.parent == kNone)
      tree.root = n;
    else
      tree.attach(item.parent, n);
    uint32_t kids = doc.member(item.object, "children");
    if (kids == JsonDocument::kNoValue || doc[kids].kind == JsonDocument::Null) continue;
    if (doc[kids].kind != JsonDocument::Array)
      throw InputError(placeMessage(file, doc[kids].pos,
                                    "the \"children\" of " + describeNode(name, n) + " are " +
                                        JsonDocument::describe(doc[kids].kind) + ", not an array"));
    std::vector<uint32_t> items = doc.items(kids);
    for (auto it = items.rbegin(); it != items.rend(); ++it) stack.push_back({*it, n});
  }
  fields.finish();
  return tree;
}

InputTree readFlat(const JsonDocument& doc, const std::string& file, const ReadOptions& options) {
  JsonFields fields(doc, file, options);
  TableBuilder table(file);
  size_t index = 0;
  for (uint32_t item : doc.items(doc.root())) {
    ++index;
    const SourcePos pos = doc[item].pos;
    if (doc[item].kind != JsonDocument::Object)
      throw InputError(placeMessage(file, pos,
                                    "entry " + std::to_string(index) + " of the list is " +
                                        JsonDocument::describe(doc[item].kind) + ", not an object"));
    std::string id;
    if (!idText(doc, doc.member(item, "id"), id))
      throw InputError(placeMessage(
          file, pos, "entry " + std::to_string(index) + " of the list has no \"id\" (a string or a number)"));
    uint32_t p = doc.member(item, "parentId");
    if (p == JsonDocument::kNoValue) p = doc.member(item, "parent");
    std::string parentId;
    bool hasParent = p != JsonDocument::kNoValue && doc[p].kind != JsonDocument::Null;
    if (hasParent && !idText(doc, p, parentId))
      throw InputError(placeMessage(
          file, doc[p].pos,
          "the parent of " + inQuotes(id) + " is " + JsonDocument::describe(doc[p].kind) + ", not an id"));
    std::string name = fields.name(item);
    table.add(id, hasParent, parentId, name, fields.weight(item, "node " + inQuotes(id)), pos);
  }
  fields.finish();
  return table.build();
}

// ncdu's export: [major, minor, {metadata}, dir], where a dir is an array
// whose first item describes it and whose other items are files (objects)
// and dirs (arrays). Files weigh their apparent size "asize".
InputTree readNcdu(const JsonDocument& doc, const std::string& file) {
  std::vector<uint32_t> top = doc.items(doc.root());
  if (top.size() < 4 || doc[top[0]].number != 1 || doc[top[3]].kind != JsonDocument::Array)
    throw InputError(
        placeMessage(file, doc[doc.root()].pos,
                     "not an ncdu export: expected [1, minor version, {metadata}, [root folder ...]]"));
  InputTree tree;
  std::vector<uint64_t> pathLength;
  struct Item {
    uint32_t value;
    uint32_t parent;
  };
  std::vector<Item> stack{{top[3], kNone}};
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    const bool folder = doc[item.value].kind == JsonDocument::Array;
    uint32_t info = folder ? doc[item.value].firstChild : item.value;
    if (info == JsonDocument::kNoValue || doc[info].kind != JsonDocument::Object)
      throw InputError(placeMessage(file, doc[item.value].pos,
                                    folder ? "an ncdu folder must start with an object that describes it"
                                           : "an ncdu entry must be an object or a folder array"));
    std::string name;
    uint32_t nameValue = doc.member(info, "name");
    if (nameValue == JsonDocument::kNoValue || doc[nameValue].kind != JsonDocument::String)
      throw InputError(placeMessage(file, doc[info].pos, "an ncdu entry without a \"name\""));
    name = doc.scalarText(nameValue);
    const bool top = item.parent == kNone;
    pathLength.emplace_back();
    std::string id = childPathId(top ? std::string() : tree.id[item.parent],
                                 top ? 0 : pathLength[item.parent], '/', name, pathLength.back());
    uint32_t n = tree.addNode(id, name);
    if (!folder) {
      uint32_t size = doc.member(info, "asize");
      tree.weight[n] = size == JsonDocument::kNoValue ? 0.0
                                                      : parseWeight(doc.text(size), file, doc[size].pos,
                                                                    inQuotes(id.empty() ? name : id));
    }
    if (item.parent == kNone)
      tree.root = n;
    else
      tree.attach(item.parent, n);
    if (!folder) continue;
    std::vector<uint32_t> entries = doc.items(item.value);
    for (size_t k = entries.size(); k-- > 1;) stack.push_back({entries[k], n});
  }
  return tree;
}

}  // namespace

InputTree readJson(std::string_view text, const std::string& file, const ReadOptions& options,
                   JsonShape* shape) {
  JsonDocument doc = JsonDocument::parse(text, file);
  const auto& root = doc[doc.root()];
  JsonShape found;
  if (root.kind == JsonDocument::Object) {
    found = JsonShape::Nested;
  } else if (root.kind == JsonDocument::Array && root.childCount > 0 &&
             doc[root.firstChild].kind == JsonDocument::Number) {
    found = JsonShape::Ncdu;
  } else if (root.kind == JsonDocument::Array) {
    found = JsonShape::Flat;
  } else {
    throw InputError(placeMessage(file, root.pos,
                                  std::string("the input is ") + JsonDocument::describe(root.kind) +
                                      "; a tree is an object with \"children\" or a list of nodes"));
  }
  if (shape) *shape = found;
  switch (found) {
    case JsonShape::Nested:
      return readNested(doc, file, options);
    case JsonShape::Flat:
      return readFlat(doc, file, options);
    case JsonShape::Ncdu:
      return readNcdu(doc, file);
  }
  return {};
}

}  // namespace tessarea

#include "download/xml_reader.h"

#include <utility>

#include "text/native_path.h"

namespace kopirel {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

// The result points into the node table, so it must be used before anything adds, clears or loads
// nodes. A path without an element gives -1, which becomes null here.
const XmlNode* XmlReader::find(std::string_view path) const {
    const std::int32_t n = tree.numberAt(path);
    return n < 0 ? nullptr : tree.liveNode(n);
}

bool XmlReader::create(std::string_view rootName) {
    // Tested before the table is touched, so a refused name leaves the current document intact.
    if (rootName.empty() || isBlank(rootName[0]) || rootName[0] == '@' || rootName[0] == '<') return false;
    // Without a parent this clears the table and makes node 1 the root, which is why the next line
    // can name number 1 outright.
    tree.addNode();
    tree.update(1, std::string(rootName));
    return true;
}

bool XmlReader::load(std::string_view input, bool forceUtf8, bool quoteAware) {
    return tree.load(input, forceUtf8, quoteAware);
}

bool XmlReader::load(std::string&& input, bool forceUtf8, bool quoteAware) {
    return tree.load(std::move(input), forceUtf8, quoteAware);
}

bool XmlReader::saveToFile(std::string_view fileName) const {
    return writeFileWhole(nativePath(fileName), toBytes());
}

void XmlReader::clear() {
    tree.clear();
}

bool XmlReader::findRootName(std::string& name) const {
    const XmlNode* root = tree.liveNode(0);
    if (root == nullptr) return false;
    name = root->name;
    return true;
}

// A count of 0 with true is an element without children; 0 with false is a path that names
// nothing.
bool XmlReader::findChildCount(std::string_view path, int& count) const {
    const XmlNode* node = find(path);
    count = node == nullptr ? 0 : static_cast<int>(node->children.size());
    return node != nullptr;
}

bool XmlReader::childNames(std::string_view path, std::vector<std::string>& names) const {
    names.clear();
    const XmlNode* node = find(path);
    if (node == nullptr) return false;
    names.reserve(node->children.size());
    for (std::int32_t child : node->children) names.push_back(tree.nameAt(child));
    return true;
}

std::string XmlReader::text(std::string_view path) const {
    return std::string(textView(path));
}

std::string_view XmlReader::textView(std::string_view path) const {
    const XmlNode* node = find(path);
    return node == nullptr ? std::string_view() : std::string_view(node->text);
}

bool XmlReader::attributeNames(std::string_view path, std::vector<std::string>& names) const {
    names.clear();
    const XmlNode* node = find(path);
    if (node == nullptr) return false;
    for (const auto& a : node->attributes) names.push_back(a.name);
    return true;
}

// The first attribute of that name wins, and value is left untouched when the result is false. An
// attribute with an empty value still returns true.
bool XmlReader::attribute(std::string_view path, std::string_view name, std::string& value) const {
    const XmlNode* node = find(path);
    if (node == nullptr) return false;
    for (const auto& a : node->attributes) {
        if (a.name == name) {
            value = a.value;
            return true;
        }
    }
    return false;
}

bool XmlReader::addChild(std::string_view path, std::string_view name, std::string_view text) {
    // Holds a number rather than a node pointer, because addNode can grow the table and move its
    // nodes.
    const std::int32_t parent = tree.numberAt(path);
    if (parent < 0) return false;
    const std::int32_t child = tree.addNode(parent);
    if (child < 0) return false;
    return tree.update(child, std::string(name), std::string(text));
}

bool XmlReader::addAttribute(std::string_view path, std::string_view name, std::string_view value) {
    const XmlNode* node = find(path);
    if (node == nullptr) return false;
    std::vector<XmlAttribute> attributes = node->attributes;
    // No search for an existing name: adding "id" twice stores two entries, and attribute then
    // returns the earlier one.
    attributes.push_back({std::string(name), std::string(value)});
    return tree.update(node->number, std::nullopt, std::nullopt, attributes);
}

bool XmlReader::remove(std::string_view path) {
    const std::int32_t n = tree.numberAt(path);
    // The table answers 0 for the root and -1 for a dead node, so only 1 means that something was
    // removed.
    return n >= 0 && tree.remove(n) == 1;
}

template <typename Change>
bool XmlReader::editAttribute(std::string_view path, std::string_view name, Change change) {
    const XmlNode* node = find(path);
    if (node == nullptr) return false;
    std::vector<XmlAttribute> attributes = node->attributes;
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        if (it->name == name) {
            change(attributes, it);
            // Leaves the loop at once, since an erase in change has made the iterator invalid.
            return tree.update(node->number, std::nullopt, std::nullopt, attributes);
        }
    }
    return false;
}

bool XmlReader::removeAttribute(std::string_view path, std::string_view name) {
    return editAttribute(path, name, [](auto& list, auto it) { list.erase(it); });
}

bool XmlReader::renameAttribute(std::string_view path, std::string_view name, std::string_view newName) {
    return editAttribute(path, name, [&](auto&, auto it) { it->name = newName; });
}

bool XmlReader::setAttribute(std::string_view path, std::string_view name, std::string_view value) {
    return editAttribute(path, name, [&](auto&, auto it) { it->value = value; });
}

// Later paths must use the new name: after renaming "a/b" to "c", the element is reached as "a/c".
bool XmlReader::rename(std::string_view path, std::string_view name) {
    const std::int32_t n = tree.numberAt(path);
    return n >= 0 && tree.update(n, std::string(name));
}

bool XmlReader::setText(std::string_view path, std::string_view text) {
    const std::int32_t n = tree.numberAt(path);
    return n >= 0 && tree.update(n, std::nullopt, std::string(text));
}

std::string XmlReader::rootName(bool* found) const {
    const XmlNode* root = tree.liveNode(0);
    if (found != nullptr) *found = root != nullptr;
    return root == nullptr ? std::string() : root->name;
}

int XmlReader::childCount(std::string_view path, bool* found) const {
    int count = 0;
    const bool hit = findChildCount(path, count);
    if (found != nullptr) *found = hit;
    return count;
}

int XmlReader::attributeCount(std::string_view path, bool* found) const {
    const XmlNode* node = find(path);
    if (found != nullptr) *found = node != nullptr;
    return node == nullptr ? 0 : static_cast<int>(node->attributes.size());
}

std::string XmlReader::toBytes() const {
    return tree.toText();
}

}  // namespace kopirel

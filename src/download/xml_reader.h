#pragma once
// XmlReader: loads an XML reply (GBK bytes, or UTF-8 that it converts) into a numbered node table
// and reads it by path. A path is cut at every "/" into components:
//   name     the first child of that name, byte for byte (as the first component: the root, when
//            it has that name);
//   @k       the k-th child, counting from 1 (as the first component: @1 is the root);
//   @#n      node n wherever it stands (@#0 is the root).
// So "item_get_response/item/title" needs a root named item_get_response, while "@1/msg" is the
// child "msg" of whatever the root is. A path that names no element gives an empty text, a count
// of 0, an empty list or found false; nothing here throws or logs.
//
// The parse is deliberately tolerant where open-platform replies need it (declaration, comments
// and document-type lines skipped, CDATA unwrapped, an element left open at the end dropped) and
// strict elsewhere: a closing tag that does not match the open element, a tag without ">", a tag
// both closing and self-closing, or an attribute without "=" fails the load and leaves the reader
// empty. Entity references are kept as written. See xml_document.h for the decisions on
// unterminated CDATA sections, token draws and NUL bytes.
//
// A reader belongs to one thread; copying it copies the whole document.

#include <string>
#include <string_view>
#include <vector>

#include "download/xml_document.h"

namespace kopirel {

class XmlReader {
public:
    // A new document whose root (node 1) has this name. False, changing nothing, for an empty
    // name or one whose first byte is a blank, "@" or "<".
    bool create(std::string_view rootName);
    // Parses a reply; false after a parse failure, which leaves the reader empty. A reply declared
    // "utf-8" (any letter case) is converted to GBK first; forceUtf8 converts any reply not
    // declared "gb2312". quoteAware keeps "<" inside double quotes from cutting the input.
    bool load(std::string_view input, bool forceUtf8 = false, bool quoteAware = false);
    // The same for a reply handed over whole: it is worked on in its own buffer (not copied) and
    // released by the load, so a large reply is held once beside its document.
    bool load(std::string&& input, bool forceUtf8 = false, bool quoteAware = false);
    bool load(const char* input, bool forceUtf8 = false, bool quoteAware = false) {
        return load(std::string_view(input), forceUtf8, quoteAware);
    }
    // Writes toBytes() whole to a file named by a GBK path text.
    bool saveToFile(std::string_view fileName) const;
    void clear();

    bool findRootName(std::string& name) const;
    bool findChildCount(std::string_view path, int& count) const;
    bool childNames(std::string_view path, std::vector<std::string>& names) const;
    std::string text(std::string_view path) const;
    // text() without the copy: valid until the reader is changed or loaded again.
    std::string_view textView(std::string_view path) const;
    bool attributeNames(std::string_view path, std::vector<std::string>& names) const;
    bool attribute(std::string_view path, std::string_view name, std::string& value) const;

    // Editing; each returns whether its element (and attribute) was found. A path that names no
    // element changes nothing.
    bool addChild(std::string_view path, std::string_view name, std::string_view text);
    bool addAttribute(std::string_view path, std::string_view name, std::string_view value);
    // Removes the element and its subtree; false for a missing element and for the root, which
    // is never removed.
    bool remove(std::string_view path);
    bool removeAttribute(std::string_view path, std::string_view name);
    bool rename(std::string_view path, std::string_view name);
    bool setText(std::string_view path, std::string_view text);
    bool renameAttribute(std::string_view path, std::string_view name, std::string_view newName);
    bool setAttribute(std::string_view path, std::string_view name, std::string_view value);

    std::string rootName(bool* found = nullptr) const;
    int childCount(std::string_view path, bool* found = nullptr) const;
    int attributeCount(std::string_view path, bool* found = nullptr) const;

    // The document on one line behind <?xml version="1.0" encoding="gb2312"?>; texts holding "<"
    // are written as CDATA sections, nothing is escaped. "" for an empty document.
    std::string toBytes() const;
    XmlDocument document() const { return tree; }
    void setDocument(const XmlDocument& document) { tree = document; }

private:
    const XmlNode* find(std::string_view path) const;
    // Applies `change` to a copy of the element's attribute list at its first attribute named
    // `name` and stores the list; false when the element or the attribute is missing.
    template <typename Change>
    bool editAttribute(std::string_view path, std::string_view name, Change change);

    XmlDocument tree;
};

}  // namespace kopirel

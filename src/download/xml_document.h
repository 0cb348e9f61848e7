#pragma once
// The node store behind XmlReader: a numbered table of elements over GBK byte strings, the
// loader that fills it from a reply (encoding, CDATA placeholders, segment parse) and the
// writer that turns it back into bytes.
//
// Numbers: node n sits at position n of the table (counting from 1) and keeps its number for
// its whole life; removed numbers go on a first-in-first-out free list and are reused by the
// next addition. As an argument of the primitives below, node number 0 stands for the root.
// After a load an element is numbered when its end is read, so children have lower numbers
// than their parent and the root (the last element to end) has the highest number.
//
// Decisions where the reply format leaves room:
// - The input ends at its first NUL byte; nothing after it is read.
// - The declared encoding is the text after "encoding" up to the next "?>", or up to the end of
//   the input when no "?>" follows.
// - A "<![CDATA[" without a later "]]>" fails the load: the document is left empty and load
//   returns false, as for any other malformed reply (a cut-off reply must not read as a whole
//   one).
// - makeToken draws at most 100 random tokens; when every draw occurs in the input it falls back
//   to the first token in alphabetical order that is absent, so a token is always found while one
//   exists. Only an input that holds every possible token yields "" and then fails the load. The
//   token is drawn only when the input holds a CDATA section; otherwise it stays empty.
// - "]]>" and "encoding" are searched character by character, as the text toolkit counts them: a
//   lead byte (0x81-0xFE) and the byte after it are one character, so the second byte of a
//   Chinese character never starts the end of a section.
// - pathOfNode of a node that is not live, or not below the root (another top-level element, or
//   the child of an element that was never closed), is "".
// - serialize(0, out) writes the whole document with its declaration; serialize(n, out) for a
//   live n writes that element and its subtree alone.
//
// Nothing here recurses over the depth of the tree: load, serialise, retire, copy and
// destruction all work on the flat table, so 100,000 nested elements are fine.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kopirel {

struct XmlAttribute {
    std::string name;
    std::string value;
    bool operator==(const XmlAttribute&) const = default;
};

struct XmlNode {
    std::string name;
    std::string text;
    std::vector<XmlAttribute> attributes;
    std::vector<std::int32_t> children;
    std::int32_t parent = 0;
    std::int32_t number = 0;
};

class XmlDocument {
public:
    // The serialised document: the gb2312 declaration and the root element, or "" when the
    // document has no root or the root's name is empty.
    std::string toText() const;
    // Appends the XML form of the node (0: the whole document with its declaration).
    void serialize(std::int32_t node, std::string& out) const;

    // Clears, then converts the encoding, stashes CDATA sections and parses. False leaves the
    // document empty. The converted bytes are worked on in a buffer that each thread keeps from
    // load to load (up to 4 MB; a larger one is released after its load); nothing loaded points
    // into it.
    bool load(std::string_view input, bool forceUtf8 = false, bool quoteAware = false);
    // The same load worked on in the input's own buffer, converted and stashed in place: the
    // reply is not copied, and its buffer is released when the load ends.
    bool load(std::string&& input, bool forceUtf8 = false, bool quoteAware = false);
    bool load(const char* input, bool forceUtf8 = false, bool quoteAware = false) {
        return load(std::string_view(input), forceUtf8, quoteAware);
    }
    void clear();

    // -1 when not live, 0 for the root, 1 for any other live node.
    int status(std::int32_t node) const;
    bool nodeAt(std::int32_t node, XmlNode& record) const;
    // Removes a live non-root node and its subtree; returns 1 then, else the status (-1 or 0).
    int remove(std::int32_t node);
    // Puts the node and (in document order) its whole subtree on the free list.
    void retire(std::int32_t node);
    bool update(std::int32_t node, const std::optional<std::string>& name,
                const std::optional<std::string>& text = std::nullopt,
                const std::optional<std::vector<XmlAttribute>>& attributes = std::nullopt);
    // Without a parent: clears and makes node 1 the root. With one: a new last child of it
    // (reusing the oldest free number), or -1 when the parent is not live.
    std::int32_t addNode();
    std::int32_t addNode(std::int32_t parent);

    // The number of the node a path names (the root's own number for the root), or -1.
    std::int32_t numberAt(std::string_view path) const;
    std::string pathOfNode(std::int32_t node) const;
    bool nodeAtPath(std::string_view path, XmlNode& record) const;
    // One step of path resolution from `current` (nullopt: before the root). Returns a node
    // number, 0 for the root, or -1.
    std::int32_t step(std::optional<std::int32_t> current, std::string_view component) const;
    std::string nameAt(std::int32_t node) const;

    // Replaces each CDATA section by token + "," + k + "." and keeps its content as stash entry
    // k. Returns the number of sections replaced, or -1 for an unterminated section or when no
    // token could be found (the input is then unusable).
    int stashCdata(std::string& input);
    // The same for the first `length` bytes of `buffer`, in place where it can; returns the new
    // length of the result (which then starts the buffer), or npos where stashCdata gives -1.
    std::size_t stashCdataInPlace(std::string& buffer, std::size_t length);
    bool parse(std::string_view input, bool quoteAware);
    // Cuts at every `separator` byte outside double-quoted stretches (a double quote toggles).
    static void splitOutsideQuotes(std::string_view bytes, char separator,
                                   std::vector<std::string_view>& pieces);
    // The name of a closing-tag segment: the segment without blanks, "/" and ">".
    static void closingName(std::string_view segment, std::string& name);
    // Parses the tag of a segment whose last ">" is at gt; with text, the bytes after gt become
    // the element's text (CDATA placeholders restored). False for an attribute without "=".
    bool parseTag(std::string_view segment, std::size_t length, std::size_t gt, XmlNode& record,
                  bool withText) const;
    // "@" followed by `letters` capital letters that occurs nowhere in the input; "" when
    // letters is outside 1..12 or every such token occurs.
    static std::string makeToken(std::string_view input, int letters = 5);
    std::string restoreCdata(std::string_view text) const;
    // Converts a reply declared "utf-8" (or any reply with `force`, unless declared "gb2312")
    // from UTF-8 to GBK in place; the input is first cut at its first NUL. Returns whether it
    // converted.
    static bool convertEncoding(std::string& input, bool force);
    // The table size, removed nodes included.
    std::int32_t nodeCount() const { return static_cast<std::int32_t>(nodes.size()); }

    std::int32_t root() const { return rootNumber; }
    const std::deque<std::int32_t>& freeNumbers() const { return freeList; }
    const std::vector<std::string>& cdataStash() const { return stash; }
    const std::string& token() const { return cdataToken; }

    // Read access for the reader's lookups: the node of a live number (0: root), or null.
    const XmlNode* liveNode(std::int32_t node) const;

private:
    std::int32_t resolve(std::int32_t node) const { return node == 0 ? rootNumber : node; }
    bool isLive(std::int32_t number) const;
    bool parseInto(std::string_view input, bool quoteAware);

    std::vector<XmlNode> nodes;            // node n at index n - 1
    std::vector<std::uint8_t> onFreeList;  // 1 while the number is on freeList
    std::int32_t rootNumber = 0;
    std::deque<std::int32_t> freeList;
    std::vector<std::string> stash;
    std::string cdataToken;
};

}  // namespace kopirel

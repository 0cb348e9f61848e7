#include "download/xml_document.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <unordered_set>

#include "download/xml_utf8.h"
#include "text/gbk.h"

namespace kopirel {
namespace {

// The element at the bottom of the parse stack that collects the top-level elements ("文件" in
// GBK). It is never closed, numbered or kept, so its name is never compared.
constexpr std::string_view kSentinelName = "\xCE\xC4\xBC\xFE";
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"gb2312\"?>";
constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCdataClose = "]]>";
constexpr std::string_view kFullWidthSpace = "\xA1\xA1";
constexpr int kTokenDraws = 100;
constexpr int kMaxTokenLetters = 12;
constexpr std::int32_t kMaxNumber = std::numeric_limits<std::int32_t>::max();

inline bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The bytes a closing tag's name leaves out (blanks, "/" and ">"), as a table: one look-up per
// byte instead of six comparisons.
constexpr auto kClosingNameDrops = [] {
    std::array<bool, 256> drops{};
    for (unsigned char c : {' ', '\t', '\r', '\n', '/', '>'}) drops[c] = true;
    return drops;
}();
inline bool isClosingNameDrop(char c) {
    return kClosingNameDrops[static_cast<unsigned char>(c)];
}

// The first "<![CDATA[" at or after `from`, found by its "!": every tag starts with "<", while "!"
// is rare in a reply, so this looks at far fewer places than a search for the whole text.
std::size_t findCdataOpen(std::string_view input, std::size_t from) {
    for (std::size_t bang = input.find('!', from + 1); bang != std::string_view::npos;
         bang = input.find('!', bang + 1)) {
        if (input[bang - 1] == '<' && input.substr(bang - 1, kCdataOpen.size()) == kCdataOpen)
            return bang - 1;
    }
    return std::string_view::npos;
}

bool isBlankOnly(std::string_view s) {
    for (char c : s) {
        if (!isBlank(c)) return false;
    }
    return true;
}

// A decimal integer as paths read it: leading blanks skipped, an optional sign, the digits up to
// the first other byte; no digits read as 0. Saturates instead of overflowing.
std::int64_t readDecimal(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 10 - 10;
    std::int64_t value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (value < kLimit) value = value * 10 + (s[i] - '0');
    }
    return negative ? -value : value;
}

// The first "encoding", in any letter case, that starts on a character boundary. Candidates are
// tested eight bytes at once: or-ing 0x20 into each byte folds exactly the two cases of the
// letters of "encoding" onto their lower case. The boundaries are walked once, up to each
// candidate.
constexpr std::string_view kEncodingKey = "encoding";

std::size_t findEncodingKey(std::string_view text) {
    static_assert(kEncodingKey.size() == 8);
    std::uint64_t key;
    std::memcpy(&key, kEncodingKey.data(), 8);
    std::size_t walked = 0;
    for (std::size_t i = 0; i + 8 <= text.size(); ++i) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if ((word | 0x2020202020202020ULL) != key) continue;
        while (walked < i) walked += isGbkLeadByte(static_cast<unsigned char>(text[walked])) ? 2 : 1;
        if (walked == i) return i;
    }
    return kNotFound;
}

// The declared encoding: the bytes after the first "encoding" (any letter case) up to the next
// "?>" (or the end), without "=" and double quotes, trimmed of spaces and full-width spaces
// (tabs and line breaks stay), ASCII letters lower-cased.
std::string declaredEncoding(std::string_view text) {
    const std::size_t at = findEncodingKey(text);
    if (at == kNotFound) return {};
    std::string_view rest = text.substr(at + kEncodingKey.size());
    const std::size_t end = rest.find("?>");
    if (end != std::string_view::npos) rest = rest.substr(0, end);
    std::string value;
    value.reserve(rest.size());
    for (char c : rest) {
        if (c != '=' && c != '"') value.push_back(c);
    }
    // Trim by characters, so the second byte of a character is never taken for a space.
    std::size_t first = value.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < value.size();) {
        std::size_t width =
            isGbkLeadByte(static_cast<unsigned char>(value[i])) && i + 1 < value.size() ? 2 : 1;
        const std::string_view unit(value.data() + i, width);
        if (unit != " " && unit != kFullWidthSpace) {
            if (first == value.size()) first = i;
            last = i + width;
        }
        i += width;
    }
    if (first == value.size()) return {};
    return asciiLower(std::string_view(value).substr(first, last - first));
}

// Removes every run of `blank` that stands right before an "=" (while " =" occurs, replace it
// by "=").
void squeezeBefore(std::string& s, char blank) {
    std::size_t w = 0;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] != blank) {
            s[w++] = s[i++];
            continue;
        }
        std::size_t j = i;
        while (j < s.size() && s[j] == blank) ++j;
        if (j < s.size() && s[j] == '=') {
            i = j;
        } else {
            while (i < j) s[w++] = s[i++];
        }
    }
    s.resize(w);
}

// Removes every run of `blank` that stands right after an "=".
void squeezeAfter(std::string& s, char blank) {
    std::size_t w = 0;
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i++];
        s[w++] = c;
        if (c == '=') {
            while (i < s.size() && s[i] == blank) ++i;
        }
    }
    s.resize(w);
}

// Compares the closing name of a segment (blanks, "/" and ">" removed) with `name` without
// building it.
bool closingNameEquals(std::string_view segment, std::string_view name) {
    // The usual closing tag, "/" + name + ">" and then blanks: when the name holds no byte left
    // out, the comparison is one block compare and two scans without a branch per byte.
    const std::size_t n = name.size();
    if (segment.size() >= n + 2 && segment[0] == '/' && segment[n + 1] == '>' &&
        std::memcmp(segment.data() + 1, name.data(), n) == 0) {
        bool plain = true;
        for (char c : name) plain &= !isClosingNameDrop(c);
        for (char c : segment.substr(n + 2)) plain &= isClosingNameDrop(c);
        if (plain) return true;
    }
    std::size_t k = 0;
    for (char c : segment) {
        if (isClosingNameDrop(c)) continue;
        if (k >= name.size() || name[k] != c) return false;
        ++k;
    }
    return k == name.size();
}

// Calls take(piece) for each piece of `bytes` cut at every `separator` outside double-quoted
// stretches (every double quote toggles the quoted state, which starts unquoted); stops and
// returns false as soon as take does.
template <typename Take>
bool forEachPieceOutsideQuotes(std::string_view bytes, char separator, Take&& take) {
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == separator && !quoted) {
            if (!take(bytes.substr(start, i - start))) return false;
            start = i + 1;
        }
    }
    return take(bytes.substr(start));
}

std::mt19937& tokenEngine() {
    // Seeded from the clock before the first draw; one engine per thread, so readers on
    // different threads share nothing.
    thread_local std::mt19937 engine(
        static_cast<std::uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count() ^
                                   std::hash<std::thread::id>{}(std::this_thread::get_id())));
    return engine;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Liveness and primitives

bool XmlDocument::isLive(std::int32_t number) const {
    return number >= 1 && static_cast<std::size_t>(number) <= nodes.size() && onFreeList[number - 1] == 0;
}

const XmlNode* XmlDocument::liveNode(std::int32_t node) const {
    const std::int32_t n = resolve(node);
    return isLive(n) ? &nodes[n - 1] : nullptr;
}

void XmlDocument::clear() {
    nodes.clear();
    onFreeList.clear();
    rootNumber = 0;
    freeList.clear();
    stash.clear();
    cdataToken.clear();
}

int XmlDocument::status(std::int32_t node) const {
    const std::int32_t n = resolve(node);
    if (!isLive(n)) return -1;
    return n == rootNumber ? 0 : 1;
}

bool XmlDocument::nodeAt(std::int32_t node, XmlNode& record) const {
    const XmlNode* found = liveNode(node);
    if (found == nullptr) return false;
    record = *found;
    return true;
}

int XmlDocument::remove(std::int32_t node) {
    const int s = status(node);
    if (s < 1) return s;
    const std::int32_t n = resolve(node);
    const std::int32_t parent = nodes[n - 1].parent;
    if (isLive(parent)) {
        auto& siblings = nodes[parent - 1].children;
        for (auto it = siblings.begin(); it != siblings.end(); ++it) {
            if (*it == n) {
                siblings.erase(it);
                break;
            }
        }
    }
    retire(n);
    return 1;
}

void XmlDocument::retire(std::int32_t node) {
    // Depth-first, the node before its children and the children in order, without recursion.
    std::vector<std::int32_t> pending{node};
    while (!pending.empty()) {
        const std::int32_t n = pending.back();
        pending.pop_back();
        if (!isLive(n)) continue;
        onFreeList[n - 1] = 1;
        freeList.push_back(n);
        const auto& children = nodes[n - 1].children;
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
    }
}

bool XmlDocument::update(std::int32_t node, const std::optional<std::string>& name,
                         const std::optional<std::string>& text,
                         const std::optional<std::vector<XmlAttribute>>& attributes) {
    const std::int32_t n = resolve(node);
    if (!isLive(n)) return false;
    XmlNode& target = nodes[n - 1];
    if (name) target.name = *name;
    if (text) target.text = *text;
    if (attributes) target.attributes = *attributes;
    return true;
}

std::int32_t XmlDocument::addNode() {
    clear();
    XmlNode node;
    node.number = 1;
    nodes.push_back(std::move(node));
    onFreeList.push_back(0);
    rootNumber = 1;
    return 1;
}

std::int32_t XmlDocument::addNode(std::int32_t parent) {
    const std::int32_t p = resolve(parent);
    if (!isLive(p)) return -1;
    std::int32_t n;
    if (!freeList.empty()) {
        n = freeList.front();
        freeList.pop_front();
        onFreeList[n - 1] = 0;
        XmlNode& reused = nodes[n - 1];
        reused.name.clear();
        reused.text.clear();
        reused.attributes.clear();
        reused.children.clear();
        reused.parent = p;
    } else {
        if (nodes.size() >= static_cast<std::size_t>(kMaxNumber)) return -1;
        n = static_cast<std::int32_t>(nodes.size()) + 1;
        XmlNode node;
        node.parent = p;
        node.number = n;
        nodes.push_back(std::move(node));
        onFreeList.push_back(0);
    }
    nodes[p - 1].children.push_back(n);
    return n;
}

std::string XmlDocument::nameAt(std::int32_t node) const {
    if (!isLive(rootNumber)) return {};
    const XmlNode* found = liveNode(node);
    return found == nullptr ? std::string() : found->name;
}

// ---------------------------------------------------------------------------------------------
// Paths

std::int32_t XmlDocument::step(std::optional<std::int32_t> current, std::string_view component) const {
    const bool hasRoot = isLive(rootNumber);
    if (component.size() >= 2 && component[0] == '@' && component[1] == '#') {
        if (component == "@#0") return hasRoot ? 0 : -1;
        const std::int64_t n = readDecimal(component.substr(2));
        if (n <= 0 || n > kMaxNumber || !isLive(static_cast<std::int32_t>(n))) return -1;
        return n == rootNumber ? 0 : static_cast<std::int32_t>(n);
    }
    if (!component.empty() && component[0] == '@') {
        if (component.size() == 1) return -1;
        const std::int64_t k = readDecimal(component.substr(1));
        if (!current) return (k == 1 && hasRoot) ? 0 : -1;
        const XmlNode* node = liveNode(*current);
        if (node == nullptr || k < 1 || static_cast<std::uint64_t>(k) > node->children.size()) return -1;
        const std::int32_t child = node->children[static_cast<std::size_t>(k - 1)];
        if (!isLive(child)) return -1;
        return child == rootNumber ? 0 : child;
    }
    if (!current) return (hasRoot && nodes[rootNumber - 1].name == component) ? 0 : -1;
    const XmlNode* node = liveNode(*current);
    if (node == nullptr) return -1;
    // The first live child of that name. The name's length is compared first: it rules out most
    // children with one comparison, before liveness and the bytes are looked at.
    const std::size_t count = nodes.size();
    for (std::int32_t child : node->children) {
        const std::size_t index = static_cast<std::size_t>(static_cast<std::uint32_t>(child)) - 1;
        if (child < 1 || index >= count) continue;
        const std::string& name = nodes[index].name;
        if (name.size() != component.size() || onFreeList[index] != 0) continue;
        if (std::memcmp(name.data(), component.data(), component.size()) == 0)
            return child == rootNumber ? 0 : child;
    }
    return -1;
}

std::int32_t XmlDocument::numberAt(std::string_view path) const {
    if (path.empty()) return -1;
    std::optional<std::int32_t> current;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string_view component =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        const std::int32_t next = step(current, component);
        if (next < 0) return -1;
        current = next;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return *current == 0 ? rootNumber : *current;
}

bool XmlDocument::nodeAtPath(std::string_view path, XmlNode& record) const {
    record.attributes.clear();
    record.children.clear();
    const std::int32_t n = numberAt(path);
    if (n < 0) return false;
    record = nodes[n - 1];
    return true;
}

std::string XmlDocument::pathOfNode(std::int32_t node) const {
    if (!isLive(rootNumber)) return {};
    std::int32_t n = resolve(node);
    if (n == rootNumber) return "@1";
    if (!isLive(n)) return {};
    std::vector<std::size_t> positions;
    // A chain longer than the table would mean a cycle; the table's structure rules that out,
    // the bound only keeps the loop finite.
    for (std::size_t guard = 0; n != rootNumber; ++guard) {
        const std::int32_t parent = nodes[n - 1].parent;
        if (guard > nodes.size() || !isLive(parent)) return {};
        const auto& siblings = nodes[parent - 1].children;
        std::size_t position = 0;
        for (std::size_t i = 0; i < siblings.size(); ++i) {
            if (siblings[i] == n) {
                position = i + 1;
                break;
            }
        }
        if (position == 0) return {};
        positions.push_back(position);
        n = parent;
    }
    std::string path = "@1";
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        path += "/@";
        path += std::to_string(*it);
    }
    return path;
}

// ---------------------------------------------------------------------------------------------
// Serialisation

std::string XmlDocument::toText() const {
    std::string out;
    serialize(0, out);
    return out;
}

void XmlDocument::serialize(std::int32_t node, std::string& out) const {
    std::int32_t start = node;
    if (node == 0) {
        if (!isLive(rootNumber) || nodes[rootNumber - 1].name.empty()) return;
        out += kDeclaration;
        start = rootNumber;
    } else if (!isLive(node)) {
        return;
    }
    auto openTag = [&](const XmlNode& n) {
        out += '<';
        out += n.name;
        for (const auto& a : n.attributes) {
            out += ' ';
            out += a.name;
            out += "=\"";
            out += a.value;
            out += '"';
        }
        out += '>';
        if (n.text.find('<') != std::string::npos) {
            out += kCdataOpen;
            out += n.text;
            out += kCdataClose;
        } else {
            out += n.text;
        }
    };
    // Each frame is an element whose opening tag is written and the index of its next child.
    std::vector<std::pair<std::int32_t, std::size_t>> frames;
    openTag(nodes[start - 1]);
    frames.emplace_back(start, 0);
    while (!frames.empty()) {
        auto& [number, next] = frames.back();
        const XmlNode& n = nodes[number - 1];
        if (next < n.children.size()) {
            const std::int32_t child = n.children[next++];
            if (!isLive(child)) continue;
            openTag(nodes[child - 1]);
            frames.emplace_back(child, 0);
            continue;
        }
        out += "</";
        out += n.name;
        out += '>';
        frames.pop_back();
    }
}

// ---------------------------------------------------------------------------------------------
// Loading

namespace {

// The text a load works on: the input up to its first NUL byte.
std::string_view upToNul(std::string_view input) {
    const std::size_t nul = input.find('\0');
    return nul == std::string_view::npos ? input : input.substr(0, nul);
}

bool wantsConversion(std::string_view text, bool force) {
    const std::string value = declaredEncoding(text);
    if (value == "gb2312") return false;
    return value == "utf-8" || force;
}

}  // namespace

bool XmlDocument::convertEncoding(std::string& input, bool force) {
    input.resize(upToNul(input).size());
    if (!wantsConversion(input, force)) return false;
    input = utf8ToGbkFast(input);
    return true;
}

std::string XmlDocument::makeToken(std::string_view input, int letters) {
    if (letters < 1 || letters > kMaxTokenLetters) return {};
    std::string token(static_cast<std::size_t>(letters) + 1, '@');
    std::uniform_int_distribution<int> letter(0, 25);
    auto& engine = tokenEngine();
    for (int draw = 0; draw < kTokenDraws; ++draw) {
        for (int i = 1; i <= letters; ++i) token[i] = static_cast<char>('A' + letter(engine));
        if (input.find(token) == std::string_view::npos) return token;
    }
    // Every draw occurs in the input: collect the tokens that do occur and take the first absent
    // one in alphabetical order. At most (occurrences + 1) candidates are tried.
    std::unordered_set<std::string_view> present;
    const std::size_t width = token.size();
    for (std::size_t at = input.find('@'); at != std::string_view::npos; at = input.find('@', at + 1)) {
        if (at + width > input.size()) break;
        bool capitals = true;
        for (std::size_t i = 1; i < width && capitals; ++i)
            capitals = input[at + i] >= 'A' && input[at + i] <= 'Z';
        if (capitals) present.insert(input.substr(at, width));
    }
    std::uint64_t total = 1;
    for (int i = 0; i < letters; ++i) total *= 26;
    for (std::uint64_t candidate = 0; candidate < total; ++candidate) {
        std::uint64_t rest = candidate;
        for (int i = letters; i >= 1; --i) {
            token[i] = static_cast<char>('A' + rest % 26);
            rest /= 26;
        }
        if (present.find(token) == present.end()) return token;
    }
    return {};
}

int XmlDocument::stashCdata(std::string& input) {
    const std::size_t before = stash.size();
    const std::size_t length = stashCdataInPlace(input, input.size());
    if (length == std::string::npos) return -1;
    input.resize(length);
    return static_cast<int>(stash.size() - before);
}

std::size_t XmlDocument::stashCdataInPlace(std::string& buffer, std::size_t length) {
    const std::string_view input(buffer.data(), length);
    std::size_t p = findCdataOpen(input, 0);
    if (p == std::string::npos) return length;
    cdataToken = makeToken(input);
    if (cdataToken.empty()) return std::string::npos;
    // The result is written over the input while each placeholder fits in what it replaces (a
    // section takes at least 12 bytes, its placeholder 8 and the digits of its number): the
    // writes then stay behind the bytes still to be read. Past that the rest goes to `spill`.
    char* const data = buffer.data();
    std::size_t written = p;
    std::string spill;
    bool spilled = false;
    std::size_t copied = p;
    while (p != std::string::npos) {
        // The 9 bytes of "<![CDATA[" are single characters, so the content starts on a
        // character boundary and "]]>" is searched character by character from there.
        const std::size_t content = p + kCdataOpen.size();
        const std::size_t end = gbkFind(input, kCdataClose, content);
        if (end == std::string::npos) return std::string::npos;
        stash.emplace_back(input.substr(content, end - content));
        char digits[24];
        const auto [digitsEnd, ec] = std::to_chars(digits, digits + sizeof digits, stash.size());
        const std::string_view number(digits, static_cast<std::size_t>(digitsEnd - digits));
        const std::size_t gap = p - copied;
        const std::size_t placeholder = cdataToken.size() + 1 + number.size() + 1;
        if (!spilled && written + gap + placeholder > end + kCdataClose.size()) {
            spill.assign(data, written);
            spilled = true;
        }
        if (spilled) {
            spill.append(input.substr(copied, gap));
            spill += cdataToken;
            spill += ',';
            spill += number;
            spill += '.';
        } else {
            std::memmove(data + written, data + copied, gap);
            written += gap;
            std::memcpy(data + written, cdataToken.data(), cdataToken.size());
            written += cdataToken.size();
            data[written++] = ',';
            std::memcpy(data + written, number.data(), number.size());
            written += number.size();
            data[written++] = '.';
        }
        copied = end + kCdataClose.size();
        p = findCdataOpen(input, copied);
    }
    if (spilled) {
        spill.append(input.substr(copied));
        buffer = std::move(spill);
        return buffer.size();
    }
    std::memmove(data + written, data + copied, length - copied);
    return written + (length - copied);
}

std::string XmlDocument::restoreCdata(std::string_view text) const {
    if (cdataToken.empty() || stash.empty()) return std::string(text);
    const std::size_t at = text.find(cdataToken);
    if (at == std::string_view::npos) return std::string(text);
    std::string_view digits = text.substr(at + cdataToken.size());
    if (!digits.empty()) digits.remove_prefix(1);  // the ","
    const std::size_t dot = digits.find('.');
    if (dot != std::string_view::npos) digits = digits.substr(0, dot);
    const std::int64_t k = readDecimal(digits);
    if (k < 1 || static_cast<std::uint64_t>(k) > stash.size()) return std::string(text);
    return stash[static_cast<std::size_t>(k - 1)];
}

void XmlDocument::splitOutsideQuotes(std::string_view bytes, char separator,
                                     std::vector<std::string_view>& pieces) {
    pieces.clear();
    forEachPieceOutsideQuotes(bytes, separator, [&](std::string_view piece) {
        pieces.push_back(piece);
        return true;
    });
}

void XmlDocument::closingName(std::string_view segment, std::string& name) {
    name.clear();
    for (char c : segment) {
        if (!isClosingNameDrop(c)) name.push_back(c);
    }
}

bool XmlDocument::parseTag(std::string_view segment, std::size_t length, std::size_t gt, XmlNode& record,
                           bool withText) const {
    segment = segment.substr(0, length);
    std::string_view inside = segment.substr(0, gt);
    // A plain loop: find_first_of looks each byte up in the set through a call of its own.
    bool plainTag = true;
    for (char c : inside) {
        if (c == ' ' || c == '=') {
            plainTag = false;
            break;
        }
    }
    if (plainTag) {
        // The usual tag: one piece, nothing to squeeze, so the name is all of it (without a
        // closing "/") and there are no attributes.
        // Cleared and appended: assign goes through the general replace, which costs more.
        record.name.clear();
        record.name.append(!inside.empty() && inside.back() == '/' ? inside.substr(0, inside.size() - 1)
                                                                   : inside);
        record.attributes.clear();
        record.children.clear();
        record.parent = 0;
        record.number = 0;
        if (withText) {
            record.text = restoreCdata(segment.substr(gt + 1));
        } else {
            record.text.clear();
        }
        return true;
    }
    std::string squeezed;
    if (inside.find('=') != std::string_view::npos) {
        squeezed.assign(inside);
        for (char blank : {' ', '\t', '\r', '\n'}) squeezeBefore(squeezed, blank);
        for (char blank : {' ', '\t', '\r', '\n'}) squeezeAfter(squeezed, blank);
        inside = squeezed;
    }
    const bool endsWithSlash = !inside.empty() && inside.back() == '/';
    const std::string_view body = endsWithSlash ? inside.substr(0, inside.size() - 1) : inside;

    record.attributes.clear();
    record.children.clear();
    record.parent = 0;
    record.number = 0;
    bool named = false;
    bool skippedFirst = false;
    // Takes one piece: the first is the name; of the pieces that are neither empty nor "/" once
    // blank-stripped, the first is left out and the others are attributes.
    auto takePiece = [&](std::string_view piece) {
        if (!named) {
            record.name.assign(piece);
            named = true;
        }
        // Blank-stripped, an empty piece or a lone "/" is no attribute.
        std::size_t nonBlank = 0;
        char only = 0;
        for (char c : piece) {
            if (!isBlank(c)) {
                ++nonBlank;
                only = c;
            }
        }
        if (nonBlank == 0 || (nonBlank == 1 && only == '/')) return true;
        if (!skippedFirst) {
            skippedFirst = true;
            return true;
        }
        const std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos) return false;
        XmlAttribute attribute;
        attribute.name.assign(piece.substr(0, eq));
        for (char c : piece.substr(eq + 1)) {
            if (c != '"') attribute.value.push_back(c);
        }
        record.attributes.push_back(std::move(attribute));
        return true;
    };
    if (!forEachPieceOutsideQuotes(body, ' ', takePiece)) return false;
    if (endsWithSlash && !takePiece("/")) return false;

    if (withText) {
        record.text = restoreCdata(segment.substr(gt + 1));
    } else {
        record.text.clear();
    }
    return true;
}

bool XmlDocument::parse(std::string_view input, bool quoteAware) {
    nodes.clear();
    onFreeList.clear();
    freeList.clear();
    rootNumber = 0;
    if (parseInto(input, quoteAware)) return true;
    clear();
    return false;
}

bool XmlDocument::parseInto(std::string_view input, bool quoteAware) {
    // The open elements, the sentinel at the bottom. The children of every open element are
    // collected on one shared list (each element's from the position in `childrenFrom` on) and
    // handed over in one piece when it ends, so no child list grows step by step.
    std::vector<XmlNode> open;
    std::vector<std::size_t> childrenFrom;
    std::vector<std::int32_t> pendingChildren;
    open.reserve(64);
    open.emplace_back();
    open.back().name.assign(kSentinelName);
    childrenFrom.push_back(0);
    std::int32_t counter = 0;
    bool quoted = false;
    std::size_t start = 0;
    const char* const data = input.data();
    const std::size_t size = input.size();

    // The end of the segment that begins at `from`: the next "<" (outside double-quoted stretches
    // when quote-aware), or the end of the input.
    auto segmentEnd = [&](std::size_t from) -> std::size_t {
        if (!quoteAware) {
            const void* lt = from < size ? std::memchr(data + from, '<', size - from) : nullptr;
            return lt == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(lt) - data);
        }
        for (std::size_t i = from; i < size; ++i) {
            if (data[i] == '"') {
                quoted = !quoted;
            } else if (data[i] == '<' && !quoted) {
                return i;
            }
        }
        return size;
    };

    for (;;) {
        const std::size_t end = segmentEnd(start);
        const std::string_view segment(data + start, end - start);
        const bool last = end >= size;
        start = end + 1;

        if (!segment.empty() && !isBlankOnly(segment) && segment[0] != '?' && segment[0] != '!') {
            std::size_t gt = segment.size() - 1;
            if (segment[gt] != '>') {
                const void* lastGt = memrchr(segment.data(), '>', gt);
                if (lastGt == nullptr) return false;
                gt = static_cast<std::size_t>(static_cast<const char*>(lastGt) - segment.data());
            }
            const bool closing = segment[0] == '/';
            const bool selfClosing = gt > 0 && segment[gt - 1] == '/';
            if (closing && selfClosing) return false;
            if (closing) {
                if (open.size() < 2 || !closingNameEquals(segment, open.back().name)) return false;
                if (counter == kMaxNumber) return false;
                ++counter;
                XmlNode& node = open.back();
                node.number = counter;
                const auto first = pendingChildren.begin() + static_cast<std::ptrdiff_t>(childrenFrom.back());
                node.children.assign(first, pendingChildren.end());
                pendingChildren.erase(first, pendingChildren.end());
                for (std::int32_t child : node.children) nodes[child - 1].parent = counter;
                if (isBlankOnly(node.text)) node.text.clear();
                nodes.push_back(std::move(node));
                open.pop_back();
                childrenFrom.pop_back();
                pendingChildren.push_back(counter);  // a child of the element below
            } else if (selfClosing) {
                if (counter == kMaxNumber) return false;
                XmlNode& node = nodes.emplace_back();
                if (!parseTag(segment, segment.size(), gt, node, false)) return false;
                ++counter;
                node.number = counter;
                pendingChildren.push_back(counter);
            } else {
                if (!parseTag(segment, segment.size(), gt, open.emplace_back(), true)) return false;
                childrenFrom.push_back(pendingChildren.size());
            }
        }
        if (last) break;
    }
    // Elements still open are dropped; the root is the last element that ended.
    onFreeList.assign(nodes.size(), 0);
    rootNumber = counter;
    return true;
}

namespace {

// Replies above this size do not keep their work buffer after the load.
constexpr std::size_t kKeptWorkBytes = 4u << 20;

// The bytes a load works on (the converted reply with its CDATA sections stashed), kept from load
// to load on each thread: a reply is then copied or converted without an allocation or a zero
// fill first. Nothing loaded points into it.
std::string& workBuffer() {
    thread_local std::string buffer;
    return buffer;
}

}  // namespace

bool XmlDocument::load(std::string_view input, bool forceUtf8, bool quoteAware) {
    clear();
    // The same steps as convertEncoding, without copying the input before converting it.
    const std::string_view text = upToNul(input);
    std::string& work = workBuffer();
    // Only a larger reply than any before grows (and zero-fills) the buffer.
    if (work.size() < text.size()) work.resize(text.size());
    std::size_t length = text.size();
    if (wantsConversion(text, forceUtf8)) {
        length = utf8ToGbkInto(text, work.data());
    } else if (length > 0) {
        std::memcpy(work.data(), text.data(), length);
    }
    length = stashCdataInPlace(work, length);
    const bool loaded =
        length != std::string::npos && parse(std::string_view(work.data(), length), quoteAware);
    if (work.size() > kKeptWorkBytes) std::string().swap(work);
    if (!loaded) clear();
    return loaded;
}

bool XmlDocument::load(std::string&& input, bool forceUtf8, bool quoteAware) {
    clear();
    // Taken over, so that its buffer goes when the load ends whatever the caller does with the
    // moved-from string.
    std::string work = std::move(input);
    std::size_t length = upToNul(work).size();
    if (wantsConversion(std::string_view(work.data(), length), forceUtf8))
        length = utf8ToGbkInPlace(work.data(), length);
    length = stashCdataInPlace(work, length);
    const bool loaded =
        length != std::string::npos && parse(std::string_view(work.data(), length), quoteAware);
    if (!loaded) clear();
    return loaded;
}

}  // namespace kopirel

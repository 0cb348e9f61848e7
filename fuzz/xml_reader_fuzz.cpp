// Feeds arbitrary bytes to XmlReader::load, then writes the document and reads a few paths. The
// first byte also picks the load options, so both quote modes and forced conversion are explored.
// Beyond crashes, leaks and hangs it checks that a failed load leaves the reader empty.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "download/xml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const bool forceUtf8 = size > 0 && (data[0] & 1) != 0;
    const bool quoteAware = size > 0 && (data[0] & 2) != 0;

    kopirel::XmlReader reader;
    const bool loaded = reader.load(input, forceUtf8, quoteAware);
    const std::string bytes = reader.toBytes();
    bool found = false;
    const std::string root = reader.rootName(&found);
    if (!loaded && (found || !bytes.empty() || reader.document().nodeCount() != 0)) std::abort();

    (void)reader.text("@1/msg");
    (void)reader.text("item_get_response/item/title");
    (void)reader.childCount("item_get_response/item/skus");
    (void)reader.text("item_get_response/item/skus/@1/price");
    (void)reader.text("@#0/@1/@1");
    (void)reader.text("@#1");
    const kopirel::XmlDocument document = reader.document();
    for (std::int32_t n = 1; n <= document.nodeCount() && n <= 8; ++n) (void)document.pathOfNode(n);

    // Writing and reading back must be just as safe; the copy must be independent.
    kopirel::XmlReader again;
    (void)again.load(bytes);
    kopirel::XmlReader copy = reader;
    (void)copy.remove("@1/@1");
    (void)copy.addChild("@1", "x", "y<z");
    (void)copy.toBytes();
    if (reader.toBytes() != bytes) std::abort();
    return 0;
}

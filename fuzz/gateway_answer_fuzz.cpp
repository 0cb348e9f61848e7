// Feeds arbitrary bytes to the JSON reader and to readGatewayAnswer, as the platform's answer to
// the method its first "..._response" member names (and to a fixed one). Beyond crashes, leaks
// and hangs it checks that what the reader takes the writer writes back to the same document,
// that an answer that cannot be read is NoAnswer, and that jsonQuote's literal reads back as the
// bytes it was made of.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "upload/gateway_call.h"
#include "upload/json_value.h"

namespace {

// "item_add_response" -> "taobao.item.add": the method whose answer the document would be.
std::string methodAnswered(const kopirel::JsonValue& document) {
    for (const auto& [name, value] : document.members()) {
        (void)value;
        constexpr std::string_view suffix = "_response";
        if (name.size() <= suffix.size() || !name.ends_with(suffix) || name == "error_response") continue;
        std::string method = "taobao." + name.substr(0, name.size() - suffix.size());
        for (char& c : method) {
            if (c == '_') c = '.';
        }
        return method;
    }
    return "taobao.item.add";
}

void checkAnswer(std::string_view method, std::string_view body,
                 const std::optional<kopirel::JsonValue>& document) {
    const kopirel::GatewayAnswer answer = kopirel::readGatewayAnswer(method, body);
    (void)answer.callLimited();
    (void)answer.sessionInvalid();
    (void)answer.error.describe();
    if (!document || !document->isObject()) {
        if (answer.outcome != kopirel::GatewayOutcome::NoAnswer) std::abort();
        return;
    }
    // An error answer wins over the method's answer in the same document.
    const bool error = (*document)["error_response"].isObject();
    if (error != (answer.outcome == kopirel::GatewayOutcome::PlatformError)) std::abort();
    if (answer.outcome == kopirel::GatewayOutcome::Ok && !answer.response.isObject()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::optional<kopirel::JsonValue> document = kopirel::parseJson(input);
    if (document) {
        const std::string written = document->serialize();
        const std::optional<kopirel::JsonValue> again = kopirel::parseJson(written);
        if (!again || again->serialize() != written) std::abort();
    }
    checkAnswer(document ? methodAnswered(*document) : "taobao.item.add", input, document);
    checkAnswer("taobao.items.onsale.get", input, document);

    const std::optional<kopirel::JsonValue> quoted = kopirel::parseJson(kopirel::jsonQuote(input));
    if (quoted && quoted->text() != input) std::abort();
    bool ascii = true;
    for (unsigned char c : input) ascii = ascii && c < 0x80;
    if (ascii && !quoted) std::abort();
    return 0;
}

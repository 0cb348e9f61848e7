#include "sim_options.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

namespace kopirel::sim {

namespace {

bool readInt(const std::string& text, int low, int high, int& value) {
    int parsed = 0;
    // from_chars skips no blanks and takes no plus sign, so " 12" and "+12" fail. For "12x" it
    // parses 12 but stops at the x, and the end test refuses it. A number too large for int comes
    // back as an error, not as a wrapped value.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high)
        return false;
    // Written only on success, so a rejected value leaves the target, often an Options member with
    // its default, as it was.
    value = parsed;
    return true;
}

bool readFraction(const std::string& text, double& value) {
    try {
        size_t used = 0;
        double parsed = std::stod(text, &used);
        // stod also stops at the first character it cannot use: for "0.5x" used is 3 against a
        // size of 4, so the text is refused.
        if (used != text.size() || parsed < 0.0 || parsed > 1.0) return false;
        value = parsed;
        return true;
    } catch (...) {
        // stod throws on text without a number and on a value out of range; both count as a bad
        // value here and no exception leaves.
        return false;
    }
}

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream stream(text);
    std::string item;
    // Empty parts are dropped, so "error,,drop," gives two entries. Blanks are kept, so " drop"
    // does not match an allowed name later.
    while (std::getline(stream, item, ',')) {
        if (!item.empty()) items.push_back(item);
    }
    return items;
}

std::string trimmed(const std::string& text) {
    // The carriage return is in the set because a file with CRLF line ends can leave one at the
    // end of each line.
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    // Both ends are inclusive, hence the + 1: for " ab " first is 1, the last is 2 and the length
    // 2.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// "KEY:SECRET" or "KEY=SECRET", blanks around either part ignored.
bool splitCredential(const std::string& line, Credential& credential) {
    // The cut is at whichever of the two signs comes first, so a secret may hold more of them:
    // "k=a:b" gives key k and secret a:b. A key cannot contain either.
    size_t cut = line.find_first_of(":=");
    if (cut == std::string::npos) return false;
    credential.appKey = trimmed(line.substr(0, cut));
    credential.appSecret = trimmed(line.substr(cut + 1));
    return !credential.appKey.empty() && !credential.appSecret.empty();
}

// An empty list fails too, so a fault list such as "," is a bad value rather than a way to switch
// the faults off.
bool allIn(const std::vector<std::string>& items, const std::set<std::string>& allowed) {
    for (const auto& item : items) {
        if (!allowed.count(item)) return false;
    }
    return !items.empty();
}

}  // namespace

bool readCredentialFile(const std::string& path, std::vector<Credential>& credentials, std::string& message) {
    std::ifstream file(path);
    if (!file) {
        message = "cannot read credential file " + path;
        return false;
    }
    std::string line;
    int number = 0;
    bool inCredentials = true;  // lines before any section count; after one, only [credentials]
    while (std::getline(file, line)) {
        ++number;
        size_t start = line.find_first_not_of(" \t\r");
        // A carriage return counts as blank, so empty lines of a CRLF file are skipped. Comments
        // are recognised only at the start of a line; a # further on belongs to the key or secret.
        if (start == std::string::npos || line[start] == '#' || line[start] == ';') continue;
        if (line[start] == '[') {
            // For "[Credentials]" start is 0 and the closing bracket is at 12, giving the 11
            // letters between. Without a closing bracket find returns npos, the length becomes
            // huge and substr takes the rest of the line. Lower-casing below lets the section name
            // match in any case.
            std::string section = line.substr(start + 1, line.find(']', start) - start - 1);
            for (char& c : section) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            inCredentials = section == "credentials";
            continue;
        }
        if (!inCredentials) continue;
        Credential credential;
        if (!splitCredential(line, credential)) {
            message = path + ":" + std::to_string(number) + ": expected KEY:SECRET";
            return false;
        }
        // Entries are appended to what the vector already holds, so the file adds to earlier
        // --credential flags. When a later line is malformed, those read before it stay in the
        // vector.
        credentials.push_back(credential);
    }
    return true;
}

ParseOutcome parseOptions(int argc, char** argv, Options& options, std::string& message) {
    double faultRate = -1.0;
    double gatewayRate = -1.0;
    double pictureRate = -1.0;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        std::string value;
        size_t equals = flag.find('=');
        bool inlineValue = flag.rfind("--", 0) == 0 && equals != std::string::npos;
        if (inlineValue) {
            value = flag.substr(equals + 1);
            flag = flag.substr(0, equals);
        }
        auto needValue = [&]() -> bool {
            if (inlineValue) return true;
            if (i + 1 >= argc) {
                message = flag + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        auto bad = [&]() {
            message = "bad value for " + flag + ": " + value;
            return ParseOutcome::Error;
        };
        if (flag == "--help" || flag == "-h") return ParseOutcome::Help;
        if (flag == "--require-login") {
            options.requireLogin = true;
            continue;
        }
        if (flag == "--hostile-details") {
            options.hostileDetails = true;
            continue;
        }
        if (flag == "--retired-item-add") {
            options.retiredItemAdd = true;
            continue;
        }
        // Plain markup is the default now; the flag stays accepted for older command lines.
        if (flag == "--inline-listing") {
            options.templateListing = false;
            continue;
        }
        if (flag == "--template-listing") {
            options.templateListing = true;
            continue;
        }
        if (flag == "--print-addresses") {
            options.printAddresses = true;
            continue;
        }
        if (flag == "--redirect-listener") {
            options.redirectListener = true;
            continue;
        }
        if (flag == "--verbose" || flag == "-v") {
            options.verbose = true;
            continue;
        }
        static const std::set<std::string> valueFlags{"--port",
                                                      "--latency-ms",
                                                      "--fault-rate",
                                                      "--gateway-fault-rate",
                                                      "--picture-fault-rate",
                                                      "--gateway-faults",
                                                      "--picture-faults",
                                                      "--slow-rate",
                                                      "--slow-ms",
                                                      "--shops",
                                                      "--items",
                                                      "--page-size",
                                                      "--categories",
                                                      "--seed",
                                                      "--layout",
                                                      "--page-marker",
                                                      "--credential",
                                                      "--credentials",
                                                      "--refuse",
                                                      "--lock-every",
                                                      "--lock-page",
                                                      "--address-style",
                                                      "--name-domain",
                                                      "--write-addresses",
                                                      "--charset",
                                                      "--request-log",
                                                      "--upload-fault-rate",
                                                      "--upload-faults",
                                                      "--call-limit-every",
                                                      "--session-expire-after",
                                                      "--token-lifetime",
                                                      "--expire-session-every",
                                                      "--lose-answers-every",
                                                      "--lose-answer-rate",
                                                      "--lose-answer-methods",
                                                      "--redirect-gateway-to",
                                                      "--redirect-gateway-first",
                                                      "--redirect-token-to",
                                                      "--redirect-token-first"};
        if (!valueFlags.count(flag)) {
            message = "unknown flag " + flag + " (see --help)";
            return ParseOutcome::Error;
        }
        if (!needValue()) return ParseOutcome::Error;
        if (flag == "--port") {
            if (!readInt(value, 0, 65535, options.port)) return bad();
        } else if (flag == "--latency-ms") {
            if (!readInt(value, 0, 600000, options.latencyMs)) return bad();
        } else if (flag == "--fault-rate") {
            if (!readFraction(value, faultRate)) return bad();
        } else if (flag == "--gateway-fault-rate") {
            if (!readFraction(value, gatewayRate)) return bad();
        } else if (flag == "--picture-fault-rate") {
            if (!readFraction(value, pictureRate)) return bad();
        } else if (flag == "--gateway-faults") {
            options.gatewayFaults = splitList(value);
            if (!allIn(options.gatewayFaults, {"error", "garbage", "html", "drop", "empty"})) return bad();
        } else if (flag == "--picture-faults") {
            options.pictureFaults = splitList(value);
            if (!allIn(options.pictureFaults, {"placeholder", "404", "empty", "drop"})) return bad();
        } else if (flag == "--slow-rate") {
            if (!readFraction(value, options.slowRate)) return bad();
        } else if (flag == "--slow-ms") {
            if (!readInt(value, 0, 600000, options.slowMs)) return bad();
        } else if (flag == "--shops") {
            if (!readInt(value, 1, 1000, options.shops)) return bad();
        } else if (flag == "--items") {
            if (!readInt(value, 0, 100000, options.itemsPerShop)) return bad();
        } else if (flag == "--page-size") {
            if (!readInt(value, 1, 1000, options.pageSize)) return bad();
        } else if (flag == "--categories") {
            if (!readInt(value, 1, 100, options.categoriesPerShop)) return bad();
        } else if (flag == "--seed") {
            try {
                size_t used = 0;
                options.seed = std::stoull(value, &used);
                if (used != value.size()) return bad();
            } catch (...) {
                return bad();
            }
        } else if (flag == "--layout") {
            if (!readInt(value, 1, 5, options.layout)) return bad();
        } else if (flag == "--page-marker") {
            if (!readInt(value, 1, 4, options.pageMarker)) return bad();
        } else if (flag == "--credential") {
            Credential credential;
            if (!splitCredential(value, credential)) return bad();
            options.credentials.push_back(credential);
        } else if (flag == "--credentials") {
            if (!readCredentialFile(value, options.credentials, message)) return ParseOutcome::Error;
        } else if (flag == "--refuse") {
            options.refusedKeys.insert(value);
        } else if (flag == "--lock-every") {
            if (!readInt(value, 0, 1000000, options.lockEvery)) return bad();
        } else if (flag == "--lock-page") {
            int page = 0;
            if (!readInt(value, 1, 1000000, page)) return bad();
            options.lockPages.insert(page);
        } else if (flag == "--address-style") {
            if (value != "plain" && value != "names") return bad();
            options.addressStyle = value;
        } else if (flag == "--name-domain") {
            if (value.empty() || value.find_first_of("/:?# ") != std::string::npos) return bad();
            options.nameDomain = value;
        } else if (flag == "--write-addresses") {
            options.writeAddresses = value;
        } else if (flag == "--request-log") {
            options.requestLog = value;
        } else if (flag == "--upload-fault-rate") {
            if (!readFraction(value, options.uploadFaultRate)) return bad();
        } else if (flag == "--upload-faults") {
            options.uploadFaults = splitList(value);
            if (!allIn(options.uploadFaults, {"error", "isp", "drop", "lost", "cut"})) return bad();
        } else if (flag == "--call-limit-every") {
            if (!readInt(value, 0, 1000000, options.callLimitEvery)) return bad();
        } else if (flag == "--session-expire-after") {
            int calls = 0;
            if (!readInt(value, 0, 100000000, calls)) return bad();
            options.sessionExpireAfter = calls;
        } else if (flag == "--token-lifetime") {
            if (!readInt(value, 1, 100000000, options.tokenLifetime)) return bad();
        } else if (flag == "--expire-session-every") {
            if (!readInt(value, 0, 100000000, options.expireSessionEvery)) return bad();
        } else if (flag == "--lose-answers-every") {
            if (!readInt(value, 0, 100000000, options.loseAnswersEvery)) return bad();
        } else if (flag == "--lose-answer-rate") {
            if (!readFraction(value, options.loseAnswerRate)) return bad();
        } else if (flag == "--lose-answer-methods") {
            options.loseAnswerMethods.clear();
            for (std::string method : splitList(value)) {
                if (method == "item.publish.submit") method = "alibaba." + method;
                if (method.rfind("taobao.", 0) != 0 && method.rfind("alibaba.", 0) != 0)
                    method = "taobao." + method;
                if (!std::set<std::string>{"taobao.item.add", "taobao.picture.upload",
                                           "taobao.item.img.upload", "taobao.item.propimg.upload",
                                           "alibaba.item.publish.submit"}
                         .count(method))
                    return bad();
                options.loseAnswerMethods.insert(method);
            }
            if (options.loseAnswerMethods.empty()) return bad();
        } else if (flag == "--redirect-gateway-to" || flag == "--redirect-token-to") {
            if (value != "listener" && value.rfind("http://", 0) != 0 && value.rfind("https://", 0) != 0)
                return bad();
            (flag == "--redirect-gateway-to" ? options.redirectGatewayTo : options.redirectTokenTo) = value;
            if (value == "listener") options.redirectListener = true;
        } else if (flag == "--redirect-gateway-first") {
            if (!readInt(value, 0, 100000000, options.redirectGatewayFirst)) return bad();
        } else if (flag == "--redirect-token-first") {
            if (!readInt(value, 0, 100000000, options.redirectTokenFirst)) return bad();
        } else if (flag == "--charset") {
            if (value != "gbk" && value != "utf-8" && value != "utf-8-meta" && value != "mixed") return bad();
            options.charset = value;
        }
    }
    if (faultRate >= 0.0) options.gatewayFaultRate = options.pictureFaultRate = faultRate;
    if (gatewayRate >= 0.0) options.gatewayFaultRate = gatewayRate;
    if (pictureRate >= 0.0) options.pictureFaultRate = pictureRate;
    return ParseOutcome::Run;
}

const char* helpText() {
    // A raw string, so quotes and line breaks are printed as they stand; the text must not contain
    // a closing parenthesis directly followed by a double quote, which would end it. Defaults and
    // allowed names are typed out by hand and have to be kept in step with parseOptions and
    // Options. -h, -v and --inline-listing are accepted but not listed.
    return R"(usage: marketplace-sim [flags]

A loopback marketplace: shop search and listing pages, item pages, the lock and
login pages, the open-platform gateway, both item-details relays and a picture
host, all served over HTTP from one port on 127.0.0.1 with generated content.
The first line on standard output is "port N"; SIGTERM or SIGINT stops it.

  --port N                 port to listen on; 0 (default) picks a free one
  --latency-ms N           delay every answer by N milliseconds (default 0)
  --fault-rate F           fraction 0..1 of gateway, relay and picture answers
                           that are faulty (default 0)
  --gateway-fault-rate F   the same for gateway and relay answers only
  --picture-fault-rate F   the same for picture answers only
  --gateway-faults LIST    kinds of faulty gateway answers, comma-separated from
                           error,garbage,html,drop,empty (default: all)
  --picture-faults LIST    kinds of faulty picture answers, comma-separated from
                           placeholder,404,empty,drop (default: all)
  --slow-rate F            fraction of picture answers delayed by --slow-ms
  --slow-ms N              delay of a slow picture answer (default 3000)
  --shops N                number of shops (default 3)
  --items N                items per shop (default 40)
  --page-size N            items per listing page (default 20)
  --categories N           categories per shop (default 3)
  --seed N                 picks the generated content (default 1)
  --layout N               every shop uses listing layout N (1..5); by default
                           shop s uses layout ((s-1) mod 5) + 1
  --page-marker N          every page shows its page count in marker form N (1..4)
  --credential KEY:SECRET  an open-platform credential (repeatable)
  --credentials FILE       credentials from a file, one KEY=SECRET (or KEY:SECRET)
                           a line; when the file has sections, only [credentials]
                           counts (the program's options/credentials.ini works)
  --refuse KEY             answer this credential with an error reply (repeatable)
  --upload-fault-rate F    fraction 0..1 of the seller's shop calls (uploads) that
                           fail, drawn per method, call key and attempt (default 0)
  --upload-faults LIST     kinds of those faults (default: all): error (or isp):
                           code 15 isp.remote-service-error, nothing done; drop:
                           connection closed before any answer byte, nothing done;
                           lost: carried out, then closed before any answer byte;
                           cut: carried out, the answer cut off after its headers
  --call-limit-every N     answer every N-th shop call with the call limit (code 7)
  --session-expire-after N an access token stops working after N shop calls
  --expire-session-every N every N-th shop call with a valid session expires that
                           session (code 27 session-expired); a refresh gives a new one
  --token-lifetime S       expires_in of the issued tokens (default 86400)
  --lose-answers-every N   the first call of every N-th call key (the item of an
                           item.add, the picture of a picture upload) is carried out
                           and its connection closed before any answer byte
  --lose-answer-rate F     the same for the call keys a seeded draw picks at rate F
  --lose-answer-methods L  methods whose answers are lost, from item.add,
                           picture.upload,item.img.upload,item.propimg.upload,
                           item.publish.submit (default item.add,item.publish.submit)
  --retired-item-add       taobao.item.add answers 22 "Invalid method", as the
                           platform does for a method no longer in its catalog
  --redirect-gateway-to U  the gateway (/router/rest) answers 307 to U; "listener":
                           to the recorder on 127.0.0.2 (--redirect-listener)
  --redirect-gateway-first K  only the first K gateway requests (0, default: all)
  --redirect-token-to U    the token endpoint (/oauth/token) answers 307 to U
  --redirect-token-first K only the first K token requests (0, default: all)
  --redirect-listener      a second listener on 127.0.0.2 that records every request
                           (shown at /_sim/redirected); second output line
                           "redirect-listener http://127.0.0.2:M"
  --lock-every N           redirect every N-th listing request to the lock page
  --lock-page P            redirect listing requests for page P to the lock page
                           (repeatable)
  --require-login          listing pages show no items without the login cookie
  --hostile-details        the item details of every fifth item (3, 8, ...) carry raw
                           double quotes, commas, CR, LF and "|*|" in the title and
                           the outer id
  --template-listing       write the listing inside a template script element
                           (whose text a browser's outer HTML keeps unchanged)
                           instead of as plain markup
  --charset C              the shops' pages (listing, home and item pages):
                           gbk (default), utf-8 (declared in Content-Type and a
                           meta element), utf-8-meta (declared in a meta element
                           only), mixed (shop s: gbk, utf-8, utf-8-meta by
                           (s-1) mod 3)
  --address-style S        plain (default): every address is http://127.0.0.1:PORT/...
                           names: shops as shopN.DOMAIN, item pages on item.DOMAIN
                           and detail.DOMAIN, login on login.DOMAIN (map *.DOMAIN
                           to 127.0.0.1 in the client)
  --name-domain D          the domain of --address-style names (default shop.test)
  --write-addresses FILE   write the address settings ([addresses] section) there
  --print-addresses        print the address settings after the port line
  --verbose                log every request on standard error
  --request-log FILE       when the server stops, write one line per answered
                           request to FILE: arrival and answer time (microseconds
                           since 1970, taken when the handler starts and when the
                           answer is handed back), the client's port, method and
                           target, tab-separated
  --help                   this text
)";
}

}  // namespace kopirel::sim

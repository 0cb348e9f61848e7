#pragma once
// "添加到列表": fills the item list from the typed address, by the current collection mode. One
// item page is fetched with the request engine; the listing pages of a shop or a shop category
// are loaded in the hidden browser and their item links are cut out by the layout patterns.
// Window thread only.

#include <functional>
#include <string>
#include <utility>

#include "collect/page_range.h"
#include "collect/shop_address.h"
#include "core/model.h"
#include "web/browser_fetch.h"
#include "web/web_request.h"

namespace kopirel {

class BrowserPage;
class Display;
struct AddressSettings;

// What the crawl keeps between two "添加到列表" commands.
struct CrawlState {
    CollectMode mode = CollectMode::None;  // Store or Category: the mode the address was read in
    std::string scheme = "http://";        // the scheme of the typed address
    std::string shopHost;
    CategoryKind categoryKind = CategoryKind::NoCategory;
    std::string categoryKey;
    int lastPage = 0;   // the last listing page to read
    int pagesRead = 0;  // the page read last; the next one is pagesRead + 1
};

// An item page as fetched: the body, the Content-Type header it came with ("" when unknown), and
// what became of the request (an answer with status 200 unless said otherwise).
struct FetchedPage {
    // Implicit from the body alone, so a fetch that knows no header can hand back just the bytes.
    FetchedPage(std::string pageBody = {}, std::string pageContentType = {})
        : body(std::move(pageBody)), contentType(std::move(pageContentType)) {}
    // A request that brought no answer.
    static FetchedPage failed(WebError error, NotSentReason notSent = NotSentReason::None) {
        FetchedPage page;
        page.error = error;
        page.notSent = notSent;
        page.status = 0;
        return page;
    }
    std::string body;
    std::string contentType;
    WebError error = WebError::None;
    NotSentReason notSent = NotSentReason::None;
    long status = 200;
};

// Fetches an item page (a GET with the default headers under the 90-second limit); an empty body
// on failure, with the reason.
using ItemPageFetch = std::function<FetchedPage(const std::string& address)>;

// fetch with the address only: the request engine's GET under the 90-second limit.
FetchedPage fetchItemPageWithEngine(const std::string& address);

// The line logged before "  地址输入不正确，未识别到宝贝！" when a single item page gave no item:
// the request failed ("  宝贝页面未取到：90秒内没有应答", "…：连接被拒绝", …), the page came
// empty ("  宝贝页面未取到：服务器的应答为空"), or it lacks the item's id or title ("  页面中没有宝贝的
// 标记", with the HTTP status after it when that is not 2xx).
std::string singleItemFailureLine(const FetchedPage& page);

class LinkCollector {
public:
    LinkCollector(AppModel& appModel, Display& displayPort, const AddressSettings& addressSettings,
                  BrowserPage& hiddenBrowser, EventPump& eventPump, PageRangePrompt& pageRangePrompt,
                  ItemPageFetch itemPageFetch = fetchItemPageWithEngine);

    // Collects `address` by collectMode: nothing for a blank address; one item
    // page for SingleItem; a shop or a category for Store and Category; nothing for None.
    // The address is a copy: the box it came from may change while events run during a crawl.
    void addToList(std::string address);  // NOLINT(performance-unnecessary-value-param)

    // Fetches one item page and appends its row (title, "", address, id); logs
    // "  地址输入不正确，未识别到宝贝！" when no id or no title is found, after a line that says
    // why (singleItemFailureLine). A page that declares UTF-8 is read as GBK first. True when a
    // row was added.
    // The item page, fetched away from the window thread while its events run.
    FetchedPage fetchItemPageWithEvents(const std::string& address);
    bool captureSingleItem(const std::string& address);

    // Reads pages pagesRead + 1 to lastPage; the log lines name the crawl as thread 1. The
    // page addresses follow the shop and category as they were when the crawl began, so a command
    // given while the crawl runs (events are processed between pages) cannot bend the rest of it.
    void crawlPages();

    // The address of listing page `page` of the shop or category that `state` names; "" when it
    // names none.
    static std::string listingPageAddress(const CrawlState& state, int page);

    // The seller's rule "skip duplicates": while `enabled` answers true, adding skips every item
    // whose id is already in the list and logs how many were skipped. Unset: every item is added.
    void setSkipDuplicates(std::function<bool()> enabled) { skipDuplicates = std::move(enabled); }

    CrawlState& crawlState() { return crawl; }
    const CrawlState& crawlState() const { return crawl; }

private:
    // The Store and Category paths: work out the listing pages, read the page total from the
    // first page, let the page-range dialog narrow more than kMaxPageSpan pages, then crawl.
    void collectCategory(const std::string& address);
    void collectStore(const std::string& address);
    // The common steps: the item total, the page total, the page-range dialog above 35 pages, the crawl.
    void readTotalsAndCrawl(const BrowserDocument& page, bool categoryMarkers,
                            const std::string& failureMessage);
    // The page in the hidden browser, zero bytes turned into blanks in both of its texts.
    BrowserDocument loadInBrowser(const std::string& address);
    void showItemCount();
    // Appends the row unless duplicates are skipped and its id is listed already; false when skipped.
    bool appendUnlessListed(const std::string& title, std::string price, std::string address,
                            std::string itemId);
    void logSkipped(std::size_t skipped);

    AppModel& model;
    Display& display;
    const AddressSettings& addresses;
    BrowserPage& browser;
    EventPump& events;
    PageRangePrompt& pageRange;
    ItemPageFetch fetchItemPage;
    CrawlState crawl;
    std::function<bool()> skipDuplicates;
};

}  // namespace kopirel

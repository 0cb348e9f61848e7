#include "collect/link_collector.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <string_view>

#include "collect/shop_listing.h"
#include "collect/text_cut.h"
#include "core/address_settings.h"
#include "core/display.h"
#include "text/gbk.h"
#include "web/browser_fetch.h"
#include "web/page_charset.h"
#include "web/web_request.h"

namespace kopirel {
namespace {

struct Markers {
    std::string_view left;
    std::string_view right;
};

// Where an item page carries its numeric id, tried in order.
constexpr std::array<Markers, 4> kItemIdMarkers{{
    {"itemId:\"", "\","},
    {"itemId:'", "',"},
    {"item_id\" value=\"", "\"/>"},
    {"J_itemId\" value='", "'/>"},
}};

// Where a listing page carries "current/total"; the second pair only counts for a category.
constexpr std::array<Markers, 4> kPageInfoMarkers{{
    {"<span class=\"page-info\">", "</span>"},
    {"<span class=page-info>", "</span>"},
    {"<b class=\"ui-page-s-len\">", "</b>"},
    {"<b class=ui-page-s-len>", "</b>"},
}};

// Web pages may hold zero bytes; they must not cut the text short.
std::string zeroBytesToBlanks(std::string page) {
    std::replace(page.begin(), page.end(), '\0', ' ');
    return page;
}

// The first non-empty text of the page-count markers; the second pair counts only for a category.
std::string pageInfoOf(std::string_view page, bool categoryMarkers) {
    std::string pageInfo;
    for (std::size_t i = 0; i < kPageInfoMarkers.size() && pageInfo.empty(); ++i) {
        if (i == 1 && !categoryMarkers) continue;
        pageInfo = textBetween(page, kPageInfoMarkers[i].left, kPageInfoMarkers[i].right);
    }
    return pageInfo;
}

}  // namespace

FetchedPage fetchItemPageWithEngine(const std::string& address) {
    WebRequest request;
    request.url = address;
    WebResponse response = fetch(std::move(request));
    FetchedPage page(std::move(response.body), response.answered() ? contentTypeOf(response.headers) : "");
    page.error = response.error;
    page.notSent = response.notSent;
    page.status = response.status;
    return page;
}

std::string singleItemFailureLine(const FetchedPage& page) {
    WebResponse response;
    response.error = page.error;
    response.notSent = page.notSent;
    response.status = page.status;
    const bool answeredWithBody = page.error == WebError::None && !page.body.empty();
    if (!answeredWithBody) {
        // The body is left out of the copy: only whether there is one counts here.
        return "  宝贝页面未取到：" + describeFailure(response, kDefaultRequestTimeoutSec);
    }
    std::string line = "  页面中没有宝贝的标记";
    if (page.status < 200 || page.status >= 300) line += "（" + describeFailure(response) + "）";
    return line;
}

LinkCollector::LinkCollector(AppModel& appModel, Display& displayPort, const AddressSettings& addressSettings,
                             BrowserPage& hiddenBrowser, EventPump& eventPump,
                             PageRangePrompt& pageRangePrompt, ItemPageFetch itemPageFetch)
    : model(appModel),
      display(displayPort),
      addresses(addressSettings),
      browser(hiddenBrowser),
      events(eventPump),
      pageRange(pageRangePrompt),
      fetchItemPage(std::move(itemPageFetch)) {}

void LinkCollector::addToList(std::string address) {  // NOLINT(performance-unnecessary-value-param)
    if (trimBlanks(address).empty()) return;
    crawl.categoryKey.clear();
    crawl.categoryKind = CategoryKind::NoCategory;
    // A single item and mode None end here: they do not go on into the page-range check and page
    // loop of an earlier crawl, which would reopen a stale dialog or re-read nothing.
    switch (model.collectMode.load()) {
        case CollectMode::SingleItem:
            captureSingleItem(address);
            break;
        case CollectMode::Store:
            collectStore(address);
            break;
        case CollectMode::Category:
            collectCategory(address);
            break;
        case CollectMode::None:
            break;
    }
}

FetchedPage LinkCollector::fetchItemPageWithEvents(const std::string& address) {
    if (!fetchItemPage) return {};
    // The request (up to its 90-second limit) runs on its own thread while the window's events go
    // on, so the window repaints and shows the request in progress; the list commands stay locked
    // as for a crawl. Nothing else happens until the page is in, so the steps keep their order.
    auto pending = std::async(std::launch::async, fetchItemPage, address);
    while (pending.wait_for(std::chrono::milliseconds(15)) != std::future_status::ready)
        events.processEvents();
    return pending.get();
}

bool LinkCollector::captureSingleItem(const std::string& address) {
    const FetchedPage fetched = fetchItemPageWithEvents(address);
    const std::string page = zeroBytesToBlanks(pageTextAsGbk(fetched.body, fetched.contentType));
    std::string id;
    for (const auto& markers : kItemIdMarkers) {
        id = textBetween(page, markers.left, markers.right);
        if (!trimBlanks(id).empty()) break;
    }
    if (!trimBlanks(id).empty()) {
        std::string title = textBetween(page, "<title>", "</title>");
        if (title.empty()) title = textBetween(page, "<title >", "</title>");
        if (!trimBlanks(title).empty()) {
            if (!appendUnlessListed(title, "", address, std::move(id))) {
                logSkipped(1);
                return false;
            }
            showItemCount();
            return true;
        }
    }
    model.log.append(singleItemFailureLine(fetched));
    model.log.append("  地址输入不正确，未识别到宝贝！");
    return false;
}

void LinkCollector::collectCategory(const std::string& address) {
    const CategoryKey key = categoryKeyOf(address);
    if (key.key.empty()) {
        model.log.append("  分类地址输入不正确，未识别到宝贝！");
        return;
    }
    const BrowserDocument page = loadInBrowser(address);
    if (page.text().empty()) model.log.append("  店铺地址输入不正确，未识别到宝贝！1");
    // The crawl state is set only after the load: events run during it, and a command given then
    // clears the category key.
    const ShopHost host = shopHostOf(address);
    crawl.mode = CollectMode::Category;
    crawl.categoryKind = key.kind;
    crawl.categoryKey = key.key;
    crawl.scheme = host.scheme;
    crawl.shopHost = host.host;
    readTotalsAndCrawl(page, true, "  该分类未识别到宝贝！");
}

void LinkCollector::collectStore(const std::string& address) {
    const ShopHost host = shopHostOf(address);
    if (host.host.empty() || host.host == addresses.itemPageHost ||
        host.host == addresses.tmallItemPageHost) {
        model.log.append("  店铺地址输入不正确，未识别到宝贝！");
        return;
    }
    const BrowserDocument page = loadInBrowser(host.scheme + host.host + "/search.htm?search=y");
    if (page.text().empty()) model.log.append("  店铺地址输入不正确，未识别到宝贝！");
    crawl.mode = CollectMode::Store;
    crawl.scheme = host.scheme;
    crawl.shopHost = host.host;
    readTotalsAndCrawl(page, false, "  该店铺未识别到宝贝！");
}

void LinkCollector::readTotalsAndCrawl(const BrowserDocument& page, bool categoryMarkers,
                                       const std::string& failureMessage) {
    // Both totals are read from the page as served, whose markup the markers were written for;
    // the outer HTML counts only when the served page lacks them (a page that its scripts built).
    static const std::string_view kTotalLeft = "共搜索到<span>";
    static const std::string_view kTotalRight = "</span>个符合条件的商品。";
    std::string itemTotal = textBetween(page.served, kTotalLeft, kTotalRight);
    if (itemTotal.empty()) itemTotal = textBetween(page.outerHtml, kTotalLeft, kTotalRight);
    model.log.append("  共搜索到：" + trimBlanks(itemTotal) + " 个商品");

    // A served page that shows its page count in any form is read by the path's own markers
    // alone: a shop does not read the unquoted "page-info" form, which the browser's quoting of
    // attributes would otherwise turn into one it reads.
    const bool servedHasPageCount = !pageInfoOf(page.served, true).empty();
    const std::string pageInfo =
        pageInfoOf(servedHasPageCount ? page.served : page.outerHtml, categoryMarkers);
    const int total = readPageNumber(textAfterLast(pageInfo, "/"));
    if (total == 0) {
        model.log.append(failureMessage);
        return;
    }
    const std::string totalText = std::to_string(total);
    model.log.append("  宝贝页码从第 1 页到第  " + totalText + "  页下载，总页码数是 " + totalText + " 页！");
    crawl.lastPage = total;
    crawl.pagesRead = 0;

    if (crawl.lastPage > kMaxPageSpan) {
        const std::optional<PageRange> range = pageRange.askPageRange(crawl.lastPage);
        // The dialog only closes on an accepted range; check again so that no front end can hand
        // back a range the dialog would have refused.
        if (!range ||
            !checkPageRange(std::to_string(range->start), std::to_string(range->end), crawl.lastPage)
                 .accepted) {
            return;
        }
        crawl.lastPage = range->end;
        crawl.pagesRead = range->start - 1;
    }
    crawlPages();
}

std::string LinkCollector::listingPageAddress(const CrawlState& state, int page) {
    const std::string p = std::to_string(page);
    const std::string shop = state.scheme + state.shopHost;
    if (state.mode == CollectMode::Store) return shop + "/search.htm?&pageNum=" + p;
    if (state.mode != CollectMode::Category) return {};
    switch (state.categoryKind) {
        case CategoryKind::ScidCategory:
            return shop + "/search.htm?&search=y&scid=" + state.categoryKey +
                   "&viewType=grid&orderType=_hotsell&pageNum=" + p;
        case CategoryKind::CatIdCategory:
            return shop + "/search.htm?&search=y&catId=" + state.categoryKey +
                   "&viewType=grid&orderType=_hotsell&pageNum=" + p;
        case CategoryKind::WholeAddress:
            return state.categoryKey + "&pageNum=" + p;
        case CategoryKind::NoCategory:
            break;
    }
    return {};
}

void LinkCollector::crawlPages() {
    // The page counters are read afresh in every round: events run during the loop, and a second
    // "添加到列表" may set up a new crawl meanwhile, which then takes over the counters. The shop and
    // category are kept as they were: addToList clears the category key on every command, and a
    // single item added meanwhile must not leave the rest of this crawl without page addresses.
    const CrawlState target = crawl;
    while (crawl.pagesRead < crawl.lastPage) {
        const int p = ++crawl.pagesRead;
        const std::string address = listingPageAddress(target, p);
        const BrowserDocument page = address.empty() ? BrowserDocument() : loadInBrowser(address);
        events.processEvents();
        model.log.append("  线程：1  正在读取宝贝列表 第：  " + std::to_string(p) + " /" +
                         std::to_string(crawl.lastPage) + " 页");

        const ListingResult listing = readBrowserListing(page);
        for (const ShopTemplate* layout : listing.gaveUp) {
            model.log.append("  线程：1  第 " + std::to_string(p) + " 页过于庞大，版式“" +
                             std::string(layout->name) + "”放弃匹配");
        }
        std::size_t skipped = 0;
        for (const ListingItem& item : listing.items) {
            if (!appendUnlessListed(item.title, item.price,
                                    "http://" + addresses.itemPageHost + "/item.htm?id=" + item.itemId,
                                    item.itemId)) {
                ++skipped;
            }
            events.processEvents();
        }
        logSkipped(skipped);

        const std::string count = std::to_string(model.items.count());
        model.log.append("  线程：1  读取成功，成功提取了：  " + count + "  个宝贝");
        showItemCount();
        if (crawl.pagesRead == crawl.lastPage) {
            model.log.append("  宝贝下载完成 【共提取了：  " + count + "  个宝贝】");
        }
        events.processEvents();
    }
}

BrowserDocument LinkCollector::loadInBrowser(const std::string& address) {
    BrowserDocument page =
        fetchViaBrowser(browser, events, model.log, addresses.securityPageAddress, address);
    page.served = zeroBytesToBlanks(std::move(page.served));
    page.outerHtml = zeroBytesToBlanks(std::move(page.outerHtml));
    return page;
}

bool LinkCollector::appendUnlessListed(const std::string& title, std::string price, std::string address,
                                       std::string itemId) {
    if (skipDuplicates && skipDuplicates() && model.items.containsItemId(itemId)) return false;
    // The list keeps the title a seller reads ("买2件&送1件", not its markup "买2件&amp;送1件").
    model.items.append(markupText(title), std::move(price), std::move(address), std::move(itemId));
    return true;
}

void LinkCollector::logSkipped(std::size_t skipped) {
    if (skipped > 0) model.log.append("  已跳过列表中已有的宝贝：" + std::to_string(skipped) + " 个");
}

void LinkCollector::showItemCount() {
    display.showItemCount(model.items.count());
}

}  // namespace kopirel

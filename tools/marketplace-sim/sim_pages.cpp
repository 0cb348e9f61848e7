/*
 * Builds whole HTML pages as UTF-8 strings and keeps no state between calls. Every page but the
 * item page starts with head(), and all of them end with kTail, so the markup in between must
 * close its own elements. listingPage gathers the result section in a string of its own, with
 * pageCount adding the page marker and itemBlock one item at a time, and then puts that section
 * either straight into the body or into a script element. A charset argument changes only the meta
 * element, never the bytes, so a page that names GBK still has to be converted before it is sent.
 */
#include "sim_pages.h"

#include "sim_text.h"

namespace kopirel::sim {

namespace {

// The meta element that names the page's charset.
std::string charsetMeta(PageCharset charset) {
    // Gbk leaves the switch and takes the return below it, which also gives any value outside the
    // enumeration a valid meta element.
    switch (charset) {
        case PageCharset::Utf8:
            return "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n";
        case PageCharset::Utf8Meta:
            return "<meta charset=\"utf-8\">\n";
        case PageCharset::Gbk:
            break;
    }
    return "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">\n";
}

// The title is inserted as given, so text that may contain "&" or "<" must be escaped by the
// caller. Callers that pass no charset get a page that names GBK.
std::string head(const std::string& title, PageCharset charset = PageCharset::Gbk) {
    return "<!DOCTYPE html>\n<html>\n<head>\n" + charsetMeta(charset) + "<title>" + title +
           "</title>\n</head>\n<body>\n";
}

// Closes the body and html elements that head() or itemPage left open.
const char* kTail = "</body>\n</html>\n";

// The four forms are two elements, each with and without quotes around the class value. Form 1 and
// any number outside 2 to 4 take the default branch.
std::string pageCount(int form, const std::string& text) {
    switch (form) {
        case 2:
            return "<span class=page-info>" + text + "</span>";
        case 3:
            return "<b class=\"ui-page-s-len\">" + text + "</b>";
        case 4:
            return "<b class=ui-page-s-len>" + text + "</b>";
        default:
            return "<span class=\"page-info\">" + text + "</span>";
    }
}

// One item in the markup of each listing layout. Every layout's markup is written so that only its
// own item pattern (and no earlier one) finds the items.
std::string itemBlock(int layout, const ItemSummary& item, const std::string& link,
                      const std::string& picture) {
    std::string title = xmlEscape(item.title);
    // Derived from the id alone, so an item keeps the same rn value on each request and page. Only
    // layout 4 and the default layout put it in their links.
    std::string rn = md5Hex(item.id).substr(0, 8);
    switch (layout) {
        // Here the title stands on a line of its own with blanks and line ends around it, so a
        // reader has to trim it. This is also the only layout that shows the sales count.
        case 1:
            return "<dl class=\"item\">\n<dt class=\"photo\"><a href=\"" + link +
                   "&amp;from=pic\"><img src=\"" + picture +
                   "\" alt=\"\"></a></dt>\n<dd class=\"detail\">\n"
                   "<a target=\"_blank\" href=\"" +
                   link + "&amp;spm=a1z10.3-c.w4002\" class=\"permalink\" style=\"\">\n" + title +
                   "\n            </a>\n<div class=\"attribute\"><div "
                   "class=\"cprice-area\"><s>&yen;</s><strong>" +
                   item.price + "</strong>\n</div><div class=\"sale-area\">已售：" +
                   std::to_string(item.sales) + "</div></div>\n</dd>\n</dl>\n";
        case 2:
            return "<div class=\"item\">\n<div class=\"pic\"><a href=\"" + link +
                   "\" class=\"J_TGoldData\"><img src=\"" + picture +
                   "\"></a></div>\n<a class=\"item-name\" href=\"" + link + "\" target=\"_blank\">" + title +
                   "</a>\n<div class=\"price\"><span class=\"c-price\">" + item.price +
                   "</span></div>\n</div>\n";
        // The title appears twice, as an attribute and as element text; the escaped form is used
        // for both. The li element needs the ul that listingPage opens for layout 3.
        case 3:
            return "<li class=\"item\">\n<div class=\"pic\"><a href=\"" + link + "\"><img src=\"" + picture +
                   "\"></a></div>\n<a title=\"" + title + "\"  href=\"" + link +
                   "\" target=\"_blank\">\n<span class=\"title\">" + title +
                   "</span></a>\n<div class=\"price\"><strong>" + item.price + " 元</strong></div>\n</li>\n";
        case 4:
            return "<dl class=\"item\">\n<dt class=\"photo\"><a href=\"" + link + "&amp;rn=" + rn +
                   "\" target=\"_blank\"><img src=\"" + picture +
                   "\"></a></dt>\n<dd class=\"detail\">\n<a class=\"item-name\" data-spm=\"d4918089\" "
                   "href=\"" +
                   link + "&amp;rn=" + rn + "\" target=\"_blank\">" + title +
                   "</a>\n<div class=\"cprice-area\"><span class=\"symbol\">&yen;</span><span "
                   "class=\"c-price\">" +
                   item.price + "</span></div>\n</dd>\n</dl>\n";
        // Layout 5 and any other number: class values stand without quotes, which works only
        // because none of them contains a blank.
        default:
            return "<dl class=item>\n<dt class=photo><a href=\"" + link + "&amp;rn=" + rn +
                   "\" target=_blank><img src=\"" + picture +
                   "\"></a></dt>\n<dd class=detail>\n<a class=item-name href=\"" + link + "&amp;rn=" + rn +
                   "\" target=_blank data-spm-anchor-id=a1z10>" + title +
                   "</a>\n<div class=cprice-area><span class=symbol>&yen;</span><span class=c-price>" +
                   item.price + "</span></div>\n</dd>\n</dl>\n";
    }
}

}  // namespace

std::string shopName(const Shop& shop) {
    static const char* names[] = {"青禾", "木棉记", "山川", "拾光", "云朵", "北巷", "南岸", "知竹"};
    // Shop numbers start at 1; 0 would index before the array. The eight names repeat, so from
    // shop 9 on the number is appended to keep names apart: shop 1 has the bare first name, shop 9
    // the same name followed by 9.
    std::string name = names[(shop.number - 1) % 8];
    name += shop.tmall() ? "旗舰店" : "的小店";
    if (shop.number > 8) name += std::to_string(shop.number);
    return name;
}

// view.shop and each pointer in view.items must be set, as they are dereferenced unchecked.
std::string listingPage(const ListingView& view) {
    std::string name = shopName(*view.shop);
    std::string out = head(name + " - 宝贝搜索", view.shop->charset);
    out += "<div id=\"hd\"><h1 class=\"shop-name\">" + name + "</h1></div>\n<div id=\"bd\">\n";
    std::string result;
    result += "<div class=\"search-result\">共搜索到<span>" + std::to_string(view.totalItems) +
              "</span>个符合条件的商品。</div>\n";
    // sortAddress must already contain a query, because further parameters are joined with
    // "&amp;", and it must already be escaped for an attribute. The sort label written here has to
    // stay ahead of the items, since it marks where the listing begins.
    result += "<div class=\"filter clearfix\">排序：<a class=\"sort\" href=\"" + view.sortAddress +
              "&amp;orderType=coefp_desc\">综合</a> "
              "<a class=\"sort\" href=\"" +
              view.sortAddress +
              "&amp;orderType=_hotsell\">销量</a> "
              "<a class=\"sort\" href=\"" +
              view.sortAddress + "&amp;orderType=price_asc\">价格</a>";
    // An empty listing carries no page marker at all rather than "1/0"; otherwise the text is page
    // and total, such as "2/5".
    if (view.totalItems > 0) {
        result +=
            " " + pageCount(view.marker, std::to_string(view.page) + "/" + std::to_string(view.totalPages));
    }
    result += "</div>\n";
    // Layout 3 writes li elements, which belong in a ul; the other layouts write dl or div blocks.
    const char* listTag = view.layout == 3 ? "ul" : "div";
    result += std::string("<") + listTag + " class=\"shop-hesper-bd grid\">\n";
    for (const ItemSummary* item : view.items) {
        // A thumbnail has an address of its own, so a browser that fetches it never uses up an attempt
        // of the main picture (faults are drawn per address and attempt).
        std::string picture = view.pictureBase + "/img/taobaocdn/bao/uploaded/i" +
                              std::to_string(item->index % 4 + 1) + "/" + item->id + "_m1.jpg_240x240.jpg";
        result += itemBlock(view.layout, *item, view.itemLinkBase + item->id, picture);
    }
    result += std::string("</") + listTag + ">\n";
    result += "<div class=\"pagination\">";
    // The first page has no previous link and the last no next link. With 0 pages and page 1 both
    // conditions fail, so an empty listing has neither.
    if (view.page > 1)
        result += "<a class=\"prev\" href=\"" + view.sortAddress +
                  "&amp;pageNum=" + std::to_string(view.page - 1) + "\">上一页</a> ";
    if (view.page < view.totalPages)
        result += "<a class=\"next\" href=\"" + view.sortAddress +
                  "&amp;pageNum=" + std::to_string(view.page + 1) + "\">下一页</a> ";
    // This text closes the stretch in which items are looked for, so it must follow the last item
    // block.
    result += "共" + std::to_string(view.totalPages) +
              "页，到第<input type=\"text\" name=\"pageNum\" value=\"" + std::to_string(view.page) +
              "\">页 <button type=\"submit\">确定</button></div>\n";
    if (view.inlineMarkup) {
        out += result;
    } else {
        // A browser's own serialisation of the page (outer HTML) quotes attributes, joins blanks between
        // attributes and writes entities as characters; the text of a template script element keeps its
        // bytes there too, so a reader of the outer HTML sees every layout and page-count form as written.
        out += "<script type=\"text/x-template\" id=\"J_ShopSearchResult\">\n" + result + "</script>\n";
    }
    out += "</div>\n";
    out += kTail;
    return out;
}

std::string shopHomePage(const Shop& shop, const std::string& shopBase) {
    std::string name = shopName(shop);
    std::string out = head(name + " - 首页", shop.charset);
    out += "<h1>" + name + "</h1>\n<p><a href=\"" + shopBase +
           "/search.htm?search=y\">所有宝贝</a></p>\n<ul class=\"cats\">\n";
    // categoryNames is read with the index of categoryIds, so it needs at least as many entries.
    // Each category is linked twice, once as a search with scid and once as a category address,
    // giving a reader both address forms.
    for (std::size_t c = 0; c < shop.categoryIds.size(); ++c) {
        const std::string& id = shop.categoryIds[c];
        out += "<li><a href=\"" + shopBase + "/search.htm?spm=a1z10.1-c.w5002&amp;search=y&amp;scid=" + id +
               "&amp;checkedRange=true\">" + shop.categoryNames[c] + "</a> <a href=\"" + shopBase +
               "/category-" + id + ".htm?search=y&amp;catName=" + id + "\">(分类页)</a></li>\n";
    }
    out += "</ul>\n";
    out += kTail;
    return out;
}

std::string itemPage(const ItemSummary& item, bool tmall, int markerForm, bool spacedTitle,
                     const std::string& pictureBase, PageCharset charset) {
    // The suffix goes into the title element only; the h3 heading below carries the bare title.
    std::string title = xmlEscape(item.title) + (tmall ? "-tmall.com天猫" : "-淘宝网");
    std::string out = "<!DOCTYPE html>\n<html>\n<head>\n";
    // GBK uses the short meta form here, unlike charsetMeta, which is why this page does not go
    // through head().
    out += charset == PageCharset::Gbk ? "<meta charset=\"gbk\">\n" : charsetMeta(charset);
    out += spacedTitle ? "<title >" + title + "</title>\n" : "<title>" + title + "</title>\n";
    // The shop id is a fixed base plus the shop number, so shop 3 gets 57300003.
    out += "<script>\nvar g_config = {\n  shopId:'" + std::to_string(57300000 + item.shop) + "',\n";
    // At most one of the four marker conditions holds: forms 1 and 2 put the id in the script, 3
    // and 4 in a hidden input. Any other form leaves the page without an itemId or item_id marker,
    // though the id still occurs in the picture address.
    if (markerForm == 1) out += "  itemId:\"" + item.id + "\",\n";
    if (markerForm == 2) out += "  itemId:'" + item.id + "',\n";
    out += "  sibUrl:'/detail/sib.htm'\n};\n</script>\n</head>\n<body>\n<div id=\"detail\">\n";
    out += "<h3 class=\"tb-main-title\">" + xmlEscape(item.title) + "</h3>\n";
    out += "<div class=\"tb-price\"><em>&yen;</em><strong>" + item.price + "</strong></div>\n";
    // The path is built as in listingPage, with index % 4 + 1 choosing i1 to i4, so index 6 gives
    // i3. Only the size at the end differs from the thumbnail's.
    out += "<img id=\"J_ImgBooth\" src=\"" + pictureBase + "/img/taobaocdn/bao/uploaded/i" +
           std::to_string(item.index % 4 + 1) + "/" + item.id +
           "_m1.jpg_400x400.jpg\">\n<form id=\"J_FrmBid\" action=\"/buy.htm\" method=\"post\">\n";
    if (markerForm == 3) out += "<input type=\"hidden\" name=\"item_id\" value=\"" + item.id + "\"/>\n";
    if (markerForm == 4) out += "<input type=\"hidden\" id=\"J_itemId\" value='" + item.id + "'/>\n";
    out += "<input type=\"hidden\" name=\"quantity\" value=\"1\"/>\n</form>\n</div>\n";
    out += kTail;
    return out;
}

std::string lockPage() {
    return head("安全验证") +
           "<div "
           "class=\"warnning\"><h2>亲，访问受限了</h2><p>您的访问过于频繁，请稍后再试，或登录后继续访问。</p>"
           "<form action=\"#\"><input type=\"text\" name=\"code\"><button>验证</button></form></div>\n" +
           kTail;
}

std::string loginFormPage(const std::string& message) {
    std::string out = head("登录");
    out += "<h2>会员登录</h2>\n";
    // The message is inserted as markup, so the caller escapes it where needed; an empty one
    // leaves out the paragraph.
    if (!message.empty()) out += "<p class=\"error\">" + message + "</p>\n";
    out +=
        "<form method=\"post\" action=\"login.htm\">\n<p>账户名：<input type=\"text\" name=\"username\" "
        "id=\"username\"></p>\n"
        "<p>密码：<input type=\"password\" name=\"password\" id=\"password\"></p>\n"
        "<p><button type=\"submit\" id=\"J_SubmitStatic\">登 录</button></p>\n</form>\n";
    out += kTail;
    return out;
}

std::string loginDonePage(const std::string& user) {
    // The user name is escaped because it is echoed into the page.
    return head("登录成功") + "<h2>登录成功</h2><p>欢迎，" + xmlEscape(user) +
           "。关闭本窗口即可继续。</p>\n" + kTail;
}

// Title and body both go in unescaped, so the body may be markup, and the title must be fit for
// the title element and the heading alike.
std::string plainPage(const std::string& title, const std::string& body) {
    return head(title) + "<h1>" + title + "</h1>\n" + body + "\n" + kTail;
}

std::string notFoundPage() {
    return head("404 Not Found") + "<h1>404 Not Found</h1><p>很抱歉，您查看的页面找不到了！</p>\n" + kTail;
}

}  // namespace kopirel::sim

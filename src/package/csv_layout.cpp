#include "package/csv_layout.h"

#include <initializer_list>

#include "download/item_record.h"
#include "text/gbk.h"

namespace kopirel {

// The header lines of the two import layouts, byte for byte as the upload tool expects them.
// Both end every line in CR LF; the 4.x names end with a blank after the last one.
const std::string_view kHeader4x =
    "宝贝名称,宝贝类目,店铺类目,新旧程度,省,城市,出售方式,宝贝价格,加价幅度,宝贝数量,有效期,运费承担,平邮,"
    "EMS,快递,付款方式,支付宝,发票,保修,自动重发,放入仓库,橱窗推荐,开始时间,心情故事,宝贝描述,宝贝图片,"
    "宝贝属性,团购价,最小团购件数,邮费模版ID,会员打折,修改时间,上传状态,图片状态,返点比例,新图片,视频,"
    "销售属性组合,用户输入ID串,用户输入名-值对,商家编码,销售属性别名,代充类型,宝贝编号,数字ID,宝贝链接 \r\n";

const std::string_view kHeader5x =
    "version 1.00,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\r\n"
    "title,cid,seller_cids,stuff_status,location_state,location_city,item_type,price,auction_increment,num,"
    "valid_thru,freight_payer,post_fee,ems_fee,express_fee,has_invoice,has_warranty,approve_status,has_"
    "showcase,list_time,description,cateProps,postage_id,has_discount,modified,upload_fail_msg,picture_"
    "status,auction_point,picture,video,skuProps,inputPids,inputValues,outer_id,propAlias,auto_fill,num_id,"
    "local_cid,navigation_type,user_name,syncStatus,is_lighting_consigment,is_xinpin,foodparame,features,"
    "item_size,item_weight,wireless_desc,subtitle\r\n"
    "宝贝名称,宝贝类目,店铺类目,新旧程度,省,城市,出售方式,宝贝价格,加价幅度,宝贝数量,有效期,运费承担,平邮,"
    "EMS,快递,发票,保修,放入仓库,橱窗推荐,开始时间,宝贝描述,宝贝属性,邮费模版ID,会员打折,修改时间,上传状态,"
    "图片状态,返点比例,新图片,视频,销售属性组合,用户输入ID串,用户输入名-值对,商家编码,销售属性别名,代充类型,"
    "数字ID,本地ID,宝贝分类,账户名称,宝贝状态,闪电发货,新品,食品专项,尺码库,物流体积,物流重量,无线详情,"
    "宝贝卖点\r\n";

std::string_view packageHeader(PackageLayout layout) {
    return layout == PackageLayout::V4x ? kHeader4x : kHeader5x;
}

namespace {

// How a field is written. Text fields go between two quote markers; the descriptions are text
// fields whose double quotes the extraction has already doubled.
enum class FieldKind { Bare, Quoted, Description };

struct Field {
    std::string_view value;
    FieldKind kind = FieldKind::Bare;
};

Field quote(std::string_view value) {
    return {value, FieldKind::Quoted};
}
Field description(std::string_view value) {
    return {value, FieldKind::Description};
}
Field plain(std::string_view value) {
    return {value, FieldKind::Bare};
}

// Brings every run of double quotes to an even length, so that the field reads back as one field.
std::string evenQuoteRuns(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t run = 0;
    for (char c : text) {
        if (c == '"') {
            ++run;
        } else {
            if (run % 2 == 1) out += '"';
            run = 0;
        }
        out += c;
    }
    if (run % 2 == 1) out += '"';
    return out;
}

// Appends one field so that the row keeps its field count whatever bytes the server sent: bytes
// that form no GBK character become "?"; CR, LF and NUL become blanks (a row is one line); a
// quote marker inside a value becomes an escaped double quote and every other double quote is
// escaped by doubling (in the descriptions, where quotes already stand doubled, only an odd one
// gets its partner); a value ending in "|*" would form a marker with the closing one, so its
// last "*" becomes a blank. A bare field that holds "," or a double quote is written quoted.
// Values without any of these are written exactly as they are.
void appendField(std::string& row, const Field& field) {
    std::string value = validGbk(field.value);
    for (char& c : value) {
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    }
    FieldKind kind = field.kind;
    if (kind == FieldKind::Bare) {
        if (value.find_first_of(",\"") == std::string::npos && gbkFind(value, kQuoteMarker) == kNotFound) {
            row += value;
            return;
        }
        kind = FieldKind::Quoted;
    }
    if (kind == FieldKind::Quoted) value = replaceAll(value, "\"", "\"\"");
    value = replaceAll(value, kQuoteMarker, "\"\"");
    if (kind == FieldKind::Description) value = evenQuoteRuns(value);
    if (value.ends_with("|*") && isGbkCharacterStart(value, value.size() - 2)) value.back() = ' ';
    row += kQuoteMarker;
    row += value;
    row += kQuoteMarker;
}

std::string joinRow(std::initializer_list<Field> fields) {
    std::string row;
    bool first = true;
    for (const Field& f : fields) {
        if (!first) row += ',';
        first = false;
        appendField(row, f);
    }
    row += "\r\n";
    return row;
}

std::string row4x(const ItemRecord& r, std::string_view itemLinkPrefix) {
    const std::string alias = r.propertyAlias + ";";
    std::string link(itemLinkPrefix);
    link += r.itemId;
    link += '&';
    return joinRow({
        quote(r.title),
        plain(r.cid),
        quote(r.sellerCids),
        plain("0"),
        quote(r.locationState),
        quote(r.locationCity),
        quote("1"),
        plain(r.price),
        plain("0"),
        plain(r.num),
        plain(r.validThru),
        plain(r.freightPayer),
        plain(r.postFee),
        plain(r.emsFee),
        plain(r.expressFee),
        plain(""),
        plain(""),
        plain("0"),
        plain(r.hasWarranty),
        plain("1"),
        plain("0"),
        plain("1"),
        quote(r.listTime),
        plain(""),
        description(r.description),
        plain(""),
        quote(r.props),
        plain(""),
        plain(""),
        plain("0"),
        plain("0"),
        quote(r.modified),
        plain(r.uploadStatus),
        plain(""),
        plain("0"),
        quote(r.pictureList),
        quote(""),
        quote(r.skuProps),
        quote(r.inputPids),
        quote(r.inputStr),
        quote(r.outerId),
        quote(alias),
        plain("0"),
        quote(r.itemId),
        plain(r.itemId),
        quote(link),
    });
}

std::string row5x(const ItemRecord& r) {
    return joinRow({
        quote(r.title),
        plain(r.cid),
        quote(r.sellerCids),
        plain("1"),
        quote(r.locationState),
        quote(r.locationCity),
        plain("1"),
        plain(r.price),
        plain("0"),
        plain(r.num),
        plain(r.validThru),
        plain(r.freightPayer),
        plain(r.postFee),
        plain(r.emsFee),
        plain(r.expressFee),
        plain("0"),
        plain(r.hasWarranty),
        plain("1"),
        plain("0"),
        quote(r.listTime),
        description(r.description),
        quote(r.props),
        plain("0"),
        plain("0"),
        quote(r.modified),
        plain(r.uploadStatus),
        plain(""),
        plain("0"),
        quote(r.pictureList),
        quote(""),
        quote(r.skuProps),
        quote(r.inputPids),
        quote(r.inputStr),
        quote(r.outerId),
        quote(r.propertyAlias),
        plain("0"),
        plain(r.itemId),
        plain("0"),
        plain("2"),
        plain(""),
        plain("1"),
        plain("0"),
        plain("0"),
        plain(r.foodSecurity),
        quote(r.features),
        plain(r.itemSize),
        plain(r.itemWeight),
        description(r.wirelessDescription),
        quote(r.sellPoint),
    });
}

}  // namespace

std::string buildPackageRow(const ItemRecord& record, PackageLayout layout, std::string_view itemLinkPrefix) {
    return layout == PackageLayout::V4x ? row4x(record, itemLinkPrefix) : row5x(record);
}

namespace {

// The upload-tool name of each column, as both headers spell it.
std::string_view columnName(PackageColumn column) {
    switch (column) {
        case PackageColumn::Title:
            return "宝贝名称";
        case PackageColumn::Cid:
            return "宝贝类目";
        case PackageColumn::StuffStatus:
            return "新旧程度";
        case PackageColumn::LocationState:
            return "省";
        case PackageColumn::LocationCity:
            return "城市";
        case PackageColumn::Price:
            return "宝贝价格";
        case PackageColumn::Num:
            return "宝贝数量";
        case PackageColumn::FreightPayer:
            return "运费承担";
        case PackageColumn::PostFee:
            return "平邮";
        case PackageColumn::EmsFee:
            return "EMS";
        case PackageColumn::ExpressFee:
            return "快递";
        case PackageColumn::Description:
            return "宝贝描述";
        case PackageColumn::Props:
            return "宝贝属性";
        case PackageColumn::Pictures:
            return "新图片";
        case PackageColumn::SkuProps:
            return "销售属性组合";
        case PackageColumn::InputPids:
            return "用户输入ID串";
        case PackageColumn::InputStr:
            return "用户输入名-值对";
        case PackageColumn::OuterId:
            return "商家编码";
        case PackageColumn::PropertyAlias:
            return "销售属性别名";
        case PackageColumn::NumericId:
            return "数字ID";
        case PackageColumn::SellPoint:
            return "宝贝卖点";
    }
    return {};
}

}  // namespace

int packageColumnIndex(PackageLayout layout, PackageColumn column) {
    std::string_view header = packageHeader(layout);
    // The names line is the last one; strip its CR LF and the 4.x header's trailing blank.
    header.remove_suffix(2);
    header = header.substr(header.rfind('\n') + 1);
    if (header.ends_with(' ')) header.remove_suffix(1);
    const std::string_view wanted = columnName(column);
    int index = 0;
    while (true) {
        const std::size_t comma = header.find(',');
        if (header.substr(0, comma) == wanted) return index;
        if (comma == std::string_view::npos) return -1;
        header.remove_prefix(comma + 1);
        ++index;
    }
}

int packageFieldCount(PackageLayout layout) {
    return layout == PackageLayout::V4x ? 46 : 49;
}

int packageHeaderLines(PackageLayout layout) {
    return layout == PackageLayout::V4x ? 1 : 3;
}

}  // namespace kopirel

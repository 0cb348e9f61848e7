#include "package/csv_layout.h"

#include <initializer_list>

#include "download/item_record.h"

namespace kopirel {

// The header lines of the two import layouts, byte for byte as the upload tool expects them.
// Both end every line in CR LF; the 4.x names end with a blank after the last one.
const std::string_view kHeader4x =
    "宝贝名称,宝贝类目,店铺类目,新旧程度,省,城市,出售方式,宝贝价格,加价幅度,宝贝数量,有效期,运费承担,平邮,EMS,快递,付款方式,支付宝,发票,保修,自动重发,放入仓库,橱窗推荐,开始时间,心情故事,宝贝描述,宝贝图片,宝贝属性,团购价,最小团购件数,邮费模版ID,会员打折,修改时间,上传状态,图片状态,返点比例,新图片,视频,销售属性组合,用户输入ID串,用户输入名-值对,商家编码,销售属性别名,代充类型,宝贝编号,数字ID,宝贝链接 \r\n";

const std::string_view kHeader5x =
    "version 1.00,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\r\n"
    "title,cid,seller_cids,stuff_status,location_state,location_city,item_type,price,auction_increment,num,valid_thru,freight_payer,post_fee,ems_fee,express_fee,has_invoice,has_warranty,approve_status,has_showcase,list_time,description,cateProps,postage_id,has_discount,modified,upload_fail_msg,picture_status,auction_point,picture,video,skuProps,inputPids,inputValues,outer_id,propAlias,auto_fill,num_id,local_cid,navigation_type,user_name,syncStatus,is_lighting_consigment,is_xinpin,foodparame,features,item_size,item_weight,wireless_desc,subtitle\r\n"
    "宝贝名称,宝贝类目,店铺类目,新旧程度,省,城市,出售方式,宝贝价格,加价幅度,宝贝数量,有效期,运费承担,平邮,EMS,快递,发票,保修,放入仓库,橱窗推荐,开始时间,宝贝描述,宝贝属性,邮费模版ID,会员打折,修改时间,上传状态,图片状态,返点比例,新图片,视频,销售属性组合,用户输入ID串,用户输入名-值对,商家编码,销售属性别名,代充类型,数字ID,本地ID,宝贝分类,账户名称,宝贝状态,闪电发货,新品,食品专项,尺码库,物流体积,物流重量,无线详情,宝贝卖点\r\n";

std::string_view packageHeader(int packageLayout) {
    return packageLayout == 4 ? kHeader4x : kHeader5x;
}

namespace {

struct Field {
    std::string_view value;
    bool quoted = false;
};

Field quote(std::string_view value) { return {value, true}; }
Field plain(std::string_view value) { return {value, false}; }

std::string joinRow(std::initializer_list<Field> fields) {
    std::string row;
    bool first = true;
    for (const Field& f : fields) {
        if (!first) row += ',';
        first = false;
        if (f.quoted) row += kQuoteMarker;
        row += f.value;
        if (f.quoted) row += kQuoteMarker;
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
        quote(r.title), plain(r.cid), quote(r.sellerCids), plain("0"), quote(r.locationState),
        quote(r.locationCity), quote("1"), plain(r.price), plain("0"), plain(r.num),
        plain(r.validThru), plain(r.freightPayer), plain(r.postFee), plain(r.emsFee), plain(r.expressFee),
        plain(""), plain(""), plain("0"), plain(r.hasWarranty), plain("1"),
        plain("0"), plain("1"), quote(r.listTime), plain(""), quote(r.description),
        plain(""), quote(r.props), plain(""), plain(""), plain("0"),
        plain("0"), quote(r.modified), plain(r.uploadStatus), plain(""), plain("0"),
        quote(r.pictureList), quote(""), quote(r.skuProps), quote(r.inputPids), quote(r.inputStr),
        quote(r.outerId), quote(alias), plain("0"), quote(r.itemId), plain(r.itemId),
        quote(link),
    });
}

std::string row5x(const ItemRecord& r) {
    return joinRow({
        quote(r.title), plain(r.cid), quote(r.sellerCids), plain("1"), quote(r.locationState),
        quote(r.locationCity), plain("1"), plain(r.price), plain("0"), plain(r.num),
        plain(r.validThru), plain(r.freightPayer), plain(r.postFee), plain(r.emsFee), plain(r.expressFee),
        plain("0"), plain(r.hasWarranty), plain("1"), plain("0"), quote(r.listTime),
        quote(r.description), quote(r.props), plain("0"), plain("0"), quote(r.modified),
        plain(r.uploadStatus), plain(""), plain("0"), quote(r.pictureList), quote(""),
        quote(r.skuProps), quote(r.inputPids), quote(r.inputStr), quote(r.outerId), quote(r.propertyAlias),
        plain("0"), plain(r.itemId), plain("0"), plain("2"), plain(""),
        plain("1"), plain("0"), plain("0"), plain(r.foodSecurity), quote(r.features),
        plain(r.itemSize), plain(r.itemWeight), quote(r.wirelessDescription), quote(r.sellPoint),
    });
}

}  // namespace

std::string buildPackageRow(const ItemRecord& record, int layout, std::string_view itemLinkPrefix) {
    return layout == 4 ? row4x(record, itemLinkPrefix) : row5x(record);
}

}  // namespace kopirel

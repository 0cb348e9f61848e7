#pragma once
// The item-details request: the signed GET of the open-platform gateway, or the hashed POST
// of one of the two relays, chosen by the credential.

#include <string>
#include <string_view>
#include <vector>

#include "core/model.h"
#include "text/date_time.h"
#include "web/web_request.h"

namespace kopirel {

struct AddressSettings;

// One name/value pair of a gateway request.
struct RequestParameter {
    std::string name;
    std::string value;
    bool operator==(const RequestParameter&) const = default;
};

// The value of the "fields" parameter of the item request, 411 bytes. The repeated names and
// the final blank are part of it: they are sent and signed as they stand.
inline constexpr std::string_view kItemFields =
    "prop_img.url,prop_img.properties,item_img.url,desc,title,cid,price,num,post_fee,input_str,input_pids,"
    "seller_cids,props,input_pids,input_str,property_alias,sku,outer_id,approve_status,has_discount,"
    "has_invoice,has_warranty,has_showcase,valid_thru,list_time,modified,delist_time,postage_id,location,"
    "freight_payer,post_fee,express_fee,ems_fee,has_warranty,item_weight,item_size,features,food_security,"
    "wireless_desc ";
static_assert(kItemFields.size() == 411);

// Sorts in place by name, bytes compared as unsigned values (a prefix sorts first), with the
// gateway's exchange sort: for each i, every later pair j whose name is smaller is swapped in.
void sortParameters(std::vector<RequestParameter>& parameters);

// "2016-01-01 09:05:07": the timestamp form the gateway expects.
std::string gatewayTimestamp(const LocalDateTime& time);

// The signing step: MD5 of appSecret + name1 + value1 + name2 + value2 ... + appSecret, as 32
// upper-case hexadecimal digits. The pairs are taken in the order given.
std::string gatewaySignature(std::string_view appSecret, const std::vector<RequestParameter>& orderedPairs);

// The parameters of a signed request: the given ones plus the six common ones (answers in
// `format`), sorted, empty pairs dropped, then "sign" last. Empty when appKey or appSecret is
// empty. File parameters of a multipart request are not among them: they are never signed.
std::vector<RequestParameter> signedGatewayParameters(const AppCredential& credential,
                                                      std::string_view method,
                                                      std::vector<RequestParameter> parameters,
                                                      std::string_view timestamp,
                                                      std::string_view format = "xml");

// The signed query (without the gateway address): the parameters plus the six common ones,
// sorted, empty pairs dropped, "name=value" joined by "&", then "&sign=" and the signature.
// Values are not percent-encoded. "" when appKey or appSecret is empty.
std::string buildGatewayQuery(const AppCredential& credential, std::string_view method,
                              std::vector<RequestParameter> parameters, std::string_view timestamp);

// The signed gateway address for the gateway's time now (beijingNow): `gateway` (ending in "?") + the query.
// "" when appKey or appSecret is empty.
std::string buildGatewayAddress(std::string_view gateway, const AppCredential& credential,
                                std::string_view method, const std::vector<RequestParameter>& parameters);

// The relays' body for one item: "_id=" + itemId + "&m=" + md5Hex(itemId + appSecret).
std::string relayRequestBody(std::string_view itemId, const AppCredential& credential);

// The request for the complete details of one item (90-second limit). The last two characters
// of appKey choose the party: "99" posts the relay body to relayEndpoint99 + "/item_get", "88" to
// relayEndpoint88 + "/office/outUserDelegate/outService4getItem.run", anything else gets the
// signed gateway address of "taobao.item.get" for kItemFields and the item id. A credential
// without key or secret gives a request without address, which fetch refuses unsent.
WebRequest itemDetailsRequest(std::string_view itemId, const AppCredential& credential,
                              const AddressSettings& addresses);

// Runs itemDetailsRequest: the response says why no reply came. Called on worker threads.
WebResponse requestItemDetails(std::string_view itemId, const AppCredential& credential,
                               const AddressSettings& addresses);

// requestItemDetails as reply bytes: the body of an answer, unchanged and whatever its status,
// empty on any failure.
std::string fetchItemDetails(std::string_view itemId, const AppCredential& credential,
                             const AddressSettings& addresses);

}  // namespace kopirel

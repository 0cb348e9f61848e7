#include "download/gateway_request.h"

#include <cstdio>
#include <utility>

#include "core/address_settings.h"
#include "download/md5.h"
#include "text/gbk.h"

namespace kopirel {

void sortParameters(std::vector<RequestParameter>& parameters) {
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        for (std::size_t j = i + 1; j < parameters.size(); ++j) {
            // char_traits<char> compares bytes as unsigned char.
            if (std::string_view(parameters[i].name).compare(parameters[j].name) > 0) {
                std::swap(parameters[i], parameters[j]);
            }
        }
    }
}

std::string gatewayTimestamp(const LocalDateTime& time) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day,
                  time.hour, time.minute, time.second);
    return text;
}

std::string gatewaySignature(std::string_view appSecret, const std::vector<RequestParameter>& orderedPairs) {
    std::string source(appSecret);
    for (const auto& pair : orderedPairs) {
        source += pair.name;
        source += pair.value;
    }
    source += appSecret;
    return asciiUpper(md5Hex(source));
}

std::vector<RequestParameter> signedGatewayParameters(const AppCredential& credential,
                                                      std::string_view method,
                                                      std::vector<RequestParameter> parameters,
                                                      std::string_view timestamp, std::string_view format) {
    if (credential.appKey.empty() || credential.appSecret.empty()) return {};
    parameters.push_back({"app_key", credential.appKey});
    parameters.push_back({"format", std::string(format)});
    parameters.push_back({"sign_method", "md5"});
    parameters.push_back({"v", "2.0"});
    parameters.push_back({"method", std::string(method)});
    parameters.push_back({"timestamp", std::string(timestamp)});
    sortParameters(parameters);
    std::erase_if(parameters, [](const RequestParameter& p) { return p.name.empty() || p.value.empty(); });
    std::string sign = gatewaySignature(credential.appSecret, parameters);
    parameters.push_back({"sign", std::move(sign)});
    return parameters;
}

std::string buildGatewayQuery(const AppCredential& credential, std::string_view method,
                              std::vector<RequestParameter> parameters, std::string_view timestamp) {
    const std::vector<RequestParameter> signedParameters =
        signedGatewayParameters(credential, method, std::move(parameters), timestamp);
    std::string query;
    for (const auto& pair : signedParameters) {
        if (!query.empty()) query += '&';
        query += pair.name;
        query += '=';
        query += pair.value;
    }
    return query;
}

std::string buildGatewayAddress(std::string_view gateway, const AppCredential& credential,
                                std::string_view method, const std::vector<RequestParameter>& parameters) {
    std::string query = buildGatewayQuery(credential, method, parameters, gatewayTimestamp(beijingNow()));
    if (query.empty()) return {};
    return std::string(gateway) + query;
}

std::string relayRequestBody(std::string_view itemId, const AppCredential& credential) {
    std::string hashed(itemId);
    hashed += credential.appSecret;
    return "_id=" + std::string(itemId) + "&m=" + md5Hex(hashed);
}

WebRequest itemDetailsRequest(std::string_view itemId, const AppCredential& credential,
                              const AddressSettings& addresses) {
    WebRequest request;
    const std::string_view key(credential.appKey);
    const std::string_view ending = key.size() >= 2 ? key.substr(key.size() - 2) : std::string_view();
    if (ending == "99" || ending == "88") {
        request.url = ending == "99"
                          ? addresses.relayEndpoint99 + "/item_get"
                          : addresses.relayEndpoint88 + "/office/outUserDelegate/outService4getItem.run";
        request.method = "POST";
        request.body = relayRequestBody(itemId, credential);
        return request;
    }
    request.url =
        buildGatewayAddress(addresses.openPlatformGateway, credential, "taobao.item.get",
                            {{"fields", std::string(kItemFields)}, {"num_iid", std::string(itemId)}});
    return request;
}

WebResponse requestItemDetails(std::string_view itemId, const AppCredential& credential,
                               const AddressSettings& addresses) {
    return fetch(itemDetailsRequest(itemId, credential, addresses));
}

std::string fetchItemDetails(std::string_view itemId, const AppCredential& credential,
                             const AddressSettings& addresses) {
    WebResponse response = requestItemDetails(itemId, credential, addresses);
    return response.answered() ? std::move(response.body) : std::string();
}

}  // namespace kopirel

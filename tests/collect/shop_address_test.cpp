/*
 * Runs two address functions over tables of inputs: categoryKeyOf, which turns a listing address
 * into a kind and a key, and shopHostOf, which splits off a scheme and a host. Each row is one
 * independent call, so rows can be added or reordered freely. The checks do not stop at a
 * mismatch, and the trace puts the row's address into the failure message, so one run shows which
 * rows differ.
 */
#include "collect/shop_address.h"

#include <gtest/gtest.h>

namespace kopirel {
namespace {

struct CategoryCase {
    const char* address;
    CategoryKind kind;
    // "" means that no key was found. The kind may still be set, as in the scid rows below.
    const char* key;
};

// In category-456-2.htm the key ends at the second "-", giving 456. With both scid=9 and catId=123
// the catId rule comes later and gives 123. An address with both "category-" and scid falls to
// WholeAddress, whose key is the address without its outer blanks.
TEST(CategoryKeyOf, appliesRulesInOrderLaterOverriding) {
    const CategoryCase cases[] = {
        {"http://shop1.example/search.htm?a=1&scid=777&viewType=grid", CategoryKind::ScidCategory, "777"},
        {"http://shop1.example/search.htm?a=1&scid= 777 &b", CategoryKind::ScidCategory, "777"},
        // scid as the first or the last parameter has no "&" on one side: no key.
        {"http://shop1.example/search.htm?scid=777&viewType=grid", CategoryKind::ScidCategory, ""},
        {"http://shop1.example/search.htm?a=1&scid=777", CategoryKind::ScidCategory, ""},
        {"http://shop1.example/search.htm?s=1&catId=123&x=y", CategoryKind::CatIdCategory, "123"},
        {"http://shop1.example/search.htm?s=1&scid=9&catId=123&x=y", CategoryKind::CatIdCategory, "123"},
        {"http://shop1.example/category-456-2.htm", CategoryKind::CatIdCategory, "456"},
        {"http://shop1.example/category-456.htm?x", CategoryKind::CatIdCategory, "456"},
        {"http://shop1.example/category-456-2.htm?a=1&scid=7&b", CategoryKind::WholeAddress,
         "http://shop1.example/category-456-2.htm?a=1&scid=7&b"},
        // A later rule rescues an empty scid key.
        {"http://shop1.example/category-88.htm?scid=7", CategoryKind::WholeAddress,
         "http://shop1.example/category-88.htm?scid=7"},
        {"  http://shop1.example/list.htm?searcy_type=1  ", CategoryKind::WholeAddress,
         "http://shop1.example/list.htm?searcy_type=1"},
        {"http://shop1.example/categoryp.htm", CategoryKind::WholeAddress,
         "http://shop1.example/categoryp.htm"},
        // The containment tests are case-sensitive.
        {"http://shop1.example/search.htm?a=1&SCID=5&b", CategoryKind::NoCategory, ""},
        {"http://shop1.example/", CategoryKind::NoCategory, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const CategoryKey key = categoryKeyOf(c.address);
        EXPECT_EQ(key.kind, c.kind);
        EXPECT_EQ(key.key, c.key);
    }
}

struct HostCase {
    const char* address;
    const char* scheme;
    const char* host;
};

TEST(ShopHostOf, takesHostAfterEitherScheme) {
    const HostCase cases[] = {
        {"http://shop1.example/", "http://", "shop1.example"},
        {"https://shop1.example/index.htm?x=1", "https://", "shop1.example"},
        {"HTTPS://Shop1.example/", "https://", "Shop1.example"},
        {" http:// shop1.example /", "http://", "shop1.example"},
        // The host needs a "/" after it.
        {"http://shop1.example", "http://", ""},
        {"shop1.example/", "http://", ""},
        {"", "http://", ""},
        // The scheme that comes first counts, not one inside the query.
        {"http://shop1.example/r?u=https://other.example/", "http://", "shop1.example"},
        {"https://shop1.example/r?u=http://other.example/", "https://", "shop1.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const ShopHost host = shopHostOf(c.address);
        EXPECT_EQ(host.scheme, c.scheme);
        EXPECT_EQ(host.host, c.host);
    }
}

}  // namespace
}  // namespace kopirel

#include "text/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace kopirel {
namespace {

TEST(DateTimeText, dropsTrailingZeroFields) {
    struct Case {
        const char* name;
        LocalDateTime t;
        const char* expected;
    };
    const Case cases[] = {
        {"all fields", {2015, 6, 16, 13, 5, 40}, "2015年6月16日13时5分40秒"},
        {"no seconds", {2015, 3, 1, 9, 5, 0}, "2015年3月1日9时5分"},
        {"whole hour", {2015, 3, 1, 9, 0, 0}, "2015年3月1日9时"},
        {"midnight", {2015, 12, 31, 0, 0, 0}, "2015年12月31日"},
        {"zero minutes but seconds", {2015, 1, 2, 0, 0, 7}, "2015年1月2日0时0分7秒"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dateTimeText(c.t), c.expected);
    }
}

TEST(BeijingEpoch, isUnixTimeOfAClockAtUtcPlusEight) {
    // With the local zone at UTC+8 the count equals the Unix time; at UTC it is 8 hours less.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    struct Case {
        const char* tz;
        std::int64_t offset;
    };
    for (const Case c :
         {Case{"Asia/Shanghai", 0}, Case{"UTC", -8 * 3600}, Case{"Europe/Berlin", -7 * 3600}}) {
        SCOPED_TRACE(c.tz);
        setenv("TZ", c.tz, 1);
        tzset();
        const std::int64_t unix = std::time(nullptr);
        const std::int64_t s = secondsSinceBeijingEpoch();
        const std::int64_t ms = millisecondsSinceBeijingEpoch();
        // Berlin is UTC+1 or UTC+2: accept either.
        const bool berlin = std::string(c.tz) == "Europe/Berlin";
        const std::int64_t diff = s - unix;
        if (berlin) {
            EXPECT_TRUE(diff >= -7 * 3600 - 2 && diff <= -6 * 3600 + 2) << diff;
        } else {
            EXPECT_NEAR(static_cast<double>(diff), static_cast<double>(c.offset), 2.0);
        }
        EXPECT_NEAR(static_cast<double>(ms / 1000), static_cast<double>(s), 2.0);
    }
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace kopirel

#include "text/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "support/zone_scope.h"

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
    struct Case {
        const char* tz;
        std::int64_t offset;
    };
    for (const Case c :
         {Case{"Asia/Shanghai", 0}, Case{"UTC", -8 * 3600}, Case{"Europe/Berlin", -7 * 3600}}) {
        SCOPED_TRACE(c.tz);
        const test::ZoneScope zone(c.tz);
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
}

std::int64_t asSeconds(const LocalDateTime& t) {
    std::tm fields{};
    fields.tm_year = t.year - 1900;
    fields.tm_mon = t.month - 1;
    fields.tm_mday = t.day;
    fields.tm_hour = t.hour;
    fields.tm_min = t.minute;
    fields.tm_sec = t.second;
    return static_cast<std::int64_t>(timegm(&fields));
}

TEST(BeijingTime, isUtcPlusEightWhateverTheLocalZone) {
    struct Case {
        std::int64_t unix;
        LocalDateTime expected;
    };
    const Case cases[] = {
        {0, {1970, 1, 1, 8, 0, 0}},
        {1'700'000'000, {2023, 11, 15, 6, 13, 20}},   // the date changes at 16:00 UTC
        {1'709'136'000, {2024, 2, 29, 0, 0, 0}},      // a leap day
        {1'451'577'599, {2015, 12, 31, 23, 59, 59}},  // the last second of a year
        {1'451'577'600, {2016, 1, 1, 0, 0, 0}},
    };
    // Zones west and east of UTC+8, one with daylight saving time, and UTC+8 itself.
    for (const char* zone :
         {"UTC", "America/New_York", "Europe/Berlin", "Asia/Shanghai", "Pacific/Kiritimati"}) {
        SCOPED_TRACE(zone);
        const test::ZoneScope scope(zone);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.unix);
            EXPECT_EQ(dateTimeText(beijingTime(c.unix)), dateTimeText(c.expected));
        }
        // Now: the Unix time read as UTC+8, to the second the clock moved on meanwhile.
        const std::int64_t before = std::time(nullptr);
        const std::int64_t now = asSeconds(beijingNow()) - 8 * 3600;
        const std::int64_t after = std::time(nullptr);
        EXPECT_GE(now, before);
        EXPECT_LE(now, after);
        // The zone took effect: the local clock reads hours away from UTC+8 outside China.
        const std::int64_t localAhead = asSeconds(localNow()) - asSeconds(beijingNow());
        if (std::string(zone) != "Asia/Shanghai") {
            EXPECT_GE(std::abs(localAhead), 3600) << localAhead;
        }
    }
}

}  // namespace
}  // namespace kopirel

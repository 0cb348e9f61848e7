#include "text/date_time.h"

#include <chrono>
#include <ctime>

namespace kopirel {
namespace {

constexpr std::int64_t kBeijingOffsetSeconds = 8 * 3600;

// The local wall-clock reading of `seconds` (Unix time) counted as if it were UTC.
std::int64_t localWallSeconds(std::time_t seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    // timegm ignores the time zone, where mktime would just give `seconds` back. In UTC+8, 0 reads
    // as 08:00:00 and returns 28800, which the callers' offset brings back to 0.
    return static_cast<std::int64_t>(timegm(&local));
}

}  // namespace

LocalDateTime localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

LocalDateTime beijingTime(std::int64_t unixSeconds) {
    using namespace std::chrono;
    const sys_seconds at{seconds{unixSeconds + kBeijingOffsetSeconds}};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{at - day};
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count())};
}

LocalDateTime beijingNow() {
    using namespace std::chrono;
    return beijingTime(floor<seconds>(system_clock::now()).time_since_epoch().count());
}

std::string dateTimeText(const LocalDateTime& t) {
    std::string text =
        std::to_string(t.year) + "年" + std::to_string(t.month) + "月" + std::to_string(t.day) + "日";
    // Only trailing zeros are dropped: 00:05:00 still gives "0时5分" after the date.
    if (t.hour == 0 && t.minute == 0 && t.second == 0) return text;
    text += std::to_string(t.hour) + "时";
    if (t.minute == 0 && t.second == 0) return text;
    text += std::to_string(t.minute) + "分";
    if (t.second == 0) return text;
    return text + std::to_string(t.second) + "秒";
}

std::string nowDateTimeText() {
    return dateTimeText(localNow());
}

std::int64_t secondsSinceBeijingEpoch() {
    return localWallSeconds(std::time(nullptr)) - kBeijingOffsetSeconds;
}

std::int64_t millisecondsSinceBeijingEpoch() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    // Both parts come from one clock reading, so the milliseconds always belong to the second they
    // are added to.
    const std::time_t whole = static_cast<std::time_t>(ms / 1000);
    return (localWallSeconds(whole) - kBeijingOffsetSeconds) * 1000 + ms % 1000;
}

}  // namespace kopirel

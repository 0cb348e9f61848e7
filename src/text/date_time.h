#pragma once
// Clock texts used by the log and by file and picture names.

#include <cstdint>
#include <string>

namespace kopirel {

struct LocalDateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

LocalDateTime localNow();

// "2015年6月16日13时5分40秒" in GBK; zero seconds end the text after 分, zero minutes and seconds
// after 时, midnight gives the date alone.
std::string dateTimeText(const LocalDateTime& t);
std::string nowDateTimeText();

// Whole seconds elapsed since 1970-01-01 08:00:00 local time: the Unix time a clock set to
// UTC+8 would show. Used for default package names and request timestamps.
std::int64_t secondsSinceBeijingEpoch();
// The same in milliseconds.
std::int64_t millisecondsSinceBeijingEpoch();

}  // namespace kopirel

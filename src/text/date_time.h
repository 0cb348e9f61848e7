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

// The machine's wall clock in its own time zone: for log lines and names the seller reads.
LocalDateTime localNow();
// The date and time of Unix time `unixSeconds` at UTC+8 (China has no daylight saving time),
// whatever the machine's time zone.
LocalDateTime beijingTime(std::int64_t unixSeconds);
// beijingTime of the system clock now: the open platform's gateway time, which its requests are
// stamped with (it refuses a timestamp more than 10 minutes away from it).
LocalDateTime beijingNow();

// "2015年6月16日13时5分40秒" in GBK; zero seconds end the text after 分, zero minutes and seconds
// after 时, midnight gives the date alone.
std::string dateTimeText(const LocalDateTime& t);
std::string nowDateTimeText();

// Whole seconds elapsed since 1970-01-01 08:00:00 local time: the Unix time a clock set to
// UTC+8 would show (on a machine in another zone, shifted by the zone's distance from UTC+8).
// Used for default package names and picture file names, which follow the local clock; never
// for a request timestamp (beijingNow).
std::int64_t secondsSinceBeijingEpoch();
// The same in milliseconds.
std::int64_t millisecondsSinceBeijingEpoch();

}  // namespace kopirel

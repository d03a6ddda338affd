/*
 * Converts between local dates and seconds since 1970 UTC. SystemClock relies on the C library's
 * local time and time zone. FixedClock applies its fixed offset around unixSecondsOfUtc and utcOf,
 * which are plain calendar arithmetic with no time zone.
 */
#include "platform/clock.h"

#include <ctime>

namespace velmir {

namespace {

LocalTime localTimeOfTm(const std::tm& tm) {
    // struct tm counts years from 1900 and months from 0.
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour,        tm.tm_min,     tm.tm_sec};
}

// Days since 1970-01-01 of a civil date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day ends the year. For 1970-01-01: y=1969, era 4,
    // yoe 369, doy 306, doe 135080, and 4*146097+135080-719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

} // namespace

LocalTime SystemClock::now() const {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return localTimeOfTm(tm);
}

std::int64_t SystemClock::unixSeconds() const {
    return static_cast<std::int64_t>(std::time(nullptr));
}

LocalTime SystemClock::localTimeOf(std::int64_t unixSeconds) const {
    const auto t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return localTimeOfTm(tm);
}

std::int64_t SystemClock::unixSecondsOfLocal(const LocalTime& local) const {
    std::tm tm{};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    // -1 lets mktime decide whether summer time applies.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

std::int64_t FixedClock::unixSeconds() const {
    // The fixed time is local, east of UTC by the offset: with 60 minutes, 12:00 local is 11:00
    // UTC.
    return unixSecondsOfUtc(time) - std::int64_t{utcOffsetMinutes} * 60;
}

LocalTime FixedClock::localTimeOf(std::int64_t unixSeconds) const {
    return utcOf(unixSeconds + std::int64_t{utcOffsetMinutes} * 60);
}

std::int64_t FixedClock::unixSecondsOfLocal(const LocalTime& local) const {
    return unixSecondsOfUtc(local) - std::int64_t{utcOffsetMinutes} * 60;
}

std::int64_t unixSecondsOfUtc(const LocalTime& t) {
    return daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) *
               86400 +
           t.hour * 3600 + t.minute * 60 + t.second;
}

LocalTime utcOf(std::int64_t unixSeconds) {
    std::int64_t days = unixSeconds / 86400;
    std::int64_t rest = unixSeconds % 86400;
    // Division truncates toward zero, so negative seconds are floored here: -1 gives day -1 and
    // rest 86399, that is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date of a day count (H. Hinnant's algorithm).
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // mp counts months from March, so January and February belong to the next year.
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    return LocalTime{static_cast<int>(y),
                     static_cast<int>(m),
                     static_cast<int>(d),
                     static_cast<int>(rest / 3600),
                     static_cast<int>(rest % 3600 / 60),
                     static_cast<int>(rest % 60)};
}

} // namespace velmir

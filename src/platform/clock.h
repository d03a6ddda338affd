#pragma once
// The local date and time, behind an interface so that every date and time
// rule can be tested with a scripted clock.
#include <cstdint>

namespace velmir {

struct LocalTime {
    int year = 2000;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0; // 0..59
    int second = 0;
};

class Clock {
  public:
    virtual ~Clock() = default;
    virtual LocalTime now() const = 0;
    // Now as seconds since 1970-01-01 00:00 UTC (the change journal's times).
    virtual std::int64_t unixSeconds() const = 0;
    // The local date and time of a moment given in seconds since the epoch.
    virtual LocalTime localTimeOf(std::int64_t unixSeconds) const = 0;
    // The moment a local date and time stands for (the earlier one where
    // the clocks go back).
    virtual std::int64_t unixSecondsOfLocal(const LocalTime& local) const = 0;
};

// The machine's local time.
class SystemClock : public Clock {
  public:
    LocalTime now() const override;
    std::int64_t unixSeconds() const override;
    LocalTime localTimeOf(std::int64_t unixSeconds) const override;
    std::int64_t unixSecondsOfLocal(const LocalTime& local) const override;
};

// A clock that shows whatever the test sets, in a zone utcOffsetMinutes east
// of UTC (UTC itself by default).
class FixedClock : public Clock {
  public:
    explicit FixedClock(LocalTime t = {}) : time(t) {}
    LocalTime now() const override { return time; }
    std::int64_t unixSeconds() const override;
    LocalTime localTimeOf(std::int64_t unixSeconds) const override;
    std::int64_t unixSecondsOfLocal(const LocalTime& local) const override;
    LocalTime time;
    int utcOffsetMinutes = 0;
};

// Seconds since the epoch of a date and time in UTC, and back (the proleptic
// Gregorian calendar, no leap seconds).
std::int64_t unixSecondsOfUtc(const LocalTime& utc);
LocalTime utcOf(std::int64_t unixSeconds);

} // namespace velmir

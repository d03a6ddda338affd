#pragma once
// The local date and time, behind an interface so that every date and time
// rule can be tested with a scripted clock.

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
};

// The machine's local time.
class SystemClock : public Clock {
  public:
    LocalTime now() const override;
};

// A clock that shows whatever the test sets.
class FixedClock : public Clock {
  public:
    explicit FixedClock(LocalTime t = {}) : time(t) {}
    LocalTime now() const override { return time; }
    LocalTime time;
};

} // namespace velmir

#pragma once
// The system clock behind a small interface, so that tests can fix the date.

#include <cstdint>

namespace qv {

struct Date
{
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
    bool operator==(const Date&) const = default;
};

class Clock
{
public:
    virtual ~Clock() = default;
    virtual Date today() const = 0;              // local date
    virtual std::int64_t tick_count() const = 0; // milliseconds since system start
};

// The clock of the running system.
const Clock& system_clock();

// The clock in use: core_context().clock, else the system's.
const Clock& clock();

// The same day number one calendar month later, clamped to that month's last day.
Date one_month_later(Date d);

} // namespace qv

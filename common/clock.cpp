/*
 * Supplies the local date and a millisecond tick behind the Clock interface, uses an installed
 * clock in place of the system one when the context names one, and steps a date forward by one
 * calendar month.
 */
#include "common/clock.h"

#include "common/context.h"
#include "common/platform.h"

#include <algorithm>

namespace qv {

namespace {

class SystemClock final : public Clock
{
public:
    Date today() const override
    {
        const std::tm local = platform::local_time_now();
        // std::tm counts years from 1900 and months from 0, so both are shifted to the Date's
        // values.
        return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    }

    std::int64_t tick_count() const override { return platform::tick_count_ms(); }
};

bool is_leap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int days_in_month(int y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12; February gets 29 days only in a leap year.
    return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

} // namespace

const Clock& system_clock()
{
    static const SystemClock clock;
    return clock;
}

const Clock& clock()
{
    const Clock* installed = core_context().clock;
    return installed ? *installed : system_clock();
}

Date one_month_later(Date d)
{
    Date next{d.year, d.month + 1, d.day};
    if (next.month > 12) {
        next.month = 1;
        ++next.year;
    }
    // The day is clamped, so January 31 of a leap year gives February 29, and December rolls over
    // to January of the next year.
    next.day = std::min(d.day, days_in_month(next.year, next.month));
    return next;
}

} // namespace qv

#include "common/clock.h"

#include "common/context.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace qv {

namespace {

class SystemClock final : public Clock
{
public:
    Date today() const override
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    }

    std::int64_t tick_count() const override
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
};

bool is_leap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int days_in_month(int y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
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
    next.day = std::min(d.day, days_in_month(next.year, next.month));
    return next;
}

} // namespace qv

/*
 * Keeps one process-wide CoreContext in a function-local static, which callers can read, replace,
 * copy with defaults filled in, or swap for the length of a scope.
 */
#include "common/context.h"

#include <utility>

namespace qv {

namespace {

CoreContext& current()
{
    static CoreContext context;
    return context;
}

} // namespace

const CoreContext& core_context()
{
    return current();
}

void set_core_context(CoreContext context)
{
    current() = std::move(context);
}

CoreContext resolved_core_context()
{
    // A copy, so filling in the defaults never changes the installed context.
    CoreContext context = current();
    if (!context.locations) {
        context.locations = locations_from_environment();
    }
    if (!context.site_hosts) {
        context.site_hosts = site_hosts();
    }
    return context;
}

// The old context is moved out before the new one goes in; the destructor moves it back.
ScopedCoreContext::ScopedCoreContext(CoreContext context) : previous_(std::move(current()))
{
    current() = std::move(context);
}

ScopedCoreContext::~ScopedCoreContext()
{
    current() = std::move(previous_);
}

} // namespace qv

#pragma once
// The process-wide settings of the Qt-free core, in one place. The program sets them
// once at start (Shell), before any transfer or window event; tests install their own
// for the length of a test with ScopedCoreContext, which puts the previous one back.
//
// They are read from any thread (transfers run on a worker), so they are only changed
// while nothing else runs: at start-up, or between tests.

#include "common/locations.h"
#include "common/sites.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <type_traits>
#include <utility>

namespace qv {

class Clock;

struct CoreContext
{
    // The clock; nullptr is the system's.
    const Clock* clock = nullptr;
    // Where recycle_file moves files; empty is the freedesktop.org trash of the user
    // (or of the data folder, when QUORVIX_DATA_DIR names one).
    std::filesystem::path trash_dir;
    // How long a request may take to connect, and how long it may go without moving a
    // byte, before it ends with the failure result.
    std::chrono::milliseconds connect_timeout{20000};
    std::chrono::milliseconds stall_timeout{30000};
    // The site's hosts; nullopt loads them once from find_sites_file().
    std::optional<SiteHosts> site_hosts;
    // Where the files are; nullopt reads the environment at each use (see locations.h).
    std::optional<Locations> locations;
};

// The context in use (a default one until something is installed).
const CoreContext& core_context();
void set_core_context(CoreContext context);

// The context in use with one member changed, ready to install:
//   ScopedCoreContext fixed(changed_context(&CoreContext::clock, &fakeClock));
template <class T> CoreContext changed_context(T CoreContext::*member, std::type_identity_t<T> value)
{
    CoreContext context = core_context();
    context.*member = std::move(value);
    return context;
}

// The context in use with everything the environment and the files decide worked out
// now (locations, site hosts), for a program that hands it to its threads at start.
CoreContext resolved_core_context();

// Installs a context for its own lifetime; the one before comes back at the end.
class ScopedCoreContext
{
public:
    explicit ScopedCoreContext(CoreContext context);
    ~ScopedCoreContext();
    ScopedCoreContext(const ScopedCoreContext&) = delete;
    ScopedCoreContext& operator=(const ScopedCoreContext&) = delete;

private:
    CoreContext previous_;
};

} // namespace qv

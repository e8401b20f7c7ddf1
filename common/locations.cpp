/*
 * Works out where the data folder, settings file and extra certificate file are from environment
 * variables, falling back to platform defaults. current_locations prefers the copy installed in
 * the core context.
 */
#include "common/locations.h"

#include "common/context.h"
#include "common/platform.h"
#include "common/settings.h"
#include "common/sites.h"

namespace qv {

namespace fs = std::filesystem;

Locations locations_from_environment()
{
    Locations locations;
    // A non-empty QUORVIX_DATA_DIR also marks the layout self-contained.
    if (fs::path dir = platform::environment_path("QUORVIX_DATA_DIR"); !dir.empty()) {
        locations.data_dir = std::move(dir);
        locations.self_contained = true;
    } else {
        locations.data_dir = platform::default_data_dir();
    }
    if (fs::path env = platform::environment_path("QUORVIX_CONFIG"); !env.empty()) {
        locations.settings_file = std::move(env);
    } else {
        locations.settings_file = settings_file_for(program_dir());
    }
    locations.extra_ca_file = platform::environment_path("QUORVIX_EXTRA_CA_FILE");
    return locations;
}

Locations current_locations()
{
    // The environment is read only when the context holds no locations.
    if (const std::optional<Locations>& installed = core_context().locations) {
        return *installed;
    }
    return locations_from_environment();
}

} // namespace qv

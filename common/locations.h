#pragma once
// Where the program's files are: the data folder (and with it every drive path and the
// trash), config.ini and the extra certificate authority. The program works them out
// from the environment once, at start, and puts them in the core context for every
// thread; the environment is then never read again behind the window thread's back
// (which changes XDG_DATA_HOME for a moment to start the web engine).

#include <filesystem>

namespace qv {

struct Locations
{
    std::filesystem::path data_dir;
    // QUORVIX_DATA_DIR named the data folder: the drives and the trash are inside it.
    bool self_contained = false;
    std::filesystem::path settings_file;
    std::filesystem::path extra_ca_file; // empty: the system's authorities alone

    bool operator==(const Locations&) const = default;
};

// The locations as the environment names them now.
Locations locations_from_environment();

// The locations in force: the core context's, else the environment's as it is now (a
// program part used before start-up has installed them, or a test that names its own
// data folder through the environment).
Locations current_locations();

} // namespace qv

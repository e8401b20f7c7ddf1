#pragma once
// The program's version: the project's release number, followed in a build from a git
// checkout by the commit's time and hash ("0.1.0~git20261213.094500.6d0a392", see
// cmake/write_version.cmake). Shown by --version and in the 关于 notice, and the version
// of the package.

#include <string_view>

namespace qv {

std::string_view program_version();
// The id the desktop knows the program by (packaging/published.cmake): its menu entry's
// and AppStream data's name.
std::string_view program_app_id();

} // namespace qv

#pragma once
// The program's version: the project's release number, followed in a build from a git
// checkout by what `git describe` says ("0.1.0+git.6d0a392"). Shown by --version and in
// the 关于 notice, and the version of the package.

#include <string_view>

namespace qv {

std::string_view program_version();

} // namespace qv

#pragma once
// Options answered before any window exists, so that they work without a display
// (a package check, a terminal over ssh).

#include <optional>
#include <ostream>
#include <span>

namespace qv::app {

// "--version" prints "quorvix <version>" and gives the exit status; for any other
// command line nothing is printed and the program starts as usual.
std::optional<int> answer_info_option(std::span<char* const> args, std::ostream& out);

} // namespace qv::app

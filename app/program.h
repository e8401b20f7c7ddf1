#pragma once
// The program from its command line to its end: the options answered without a display,
// the one running copy (a later start hands over what it was given and exits), the
// windows and the event loop.

#include <functional>

namespace qv::app {

class Shell;

// For the start-up benchmark: called once the window is shown and later starts are
// taken, inside the event loop's program.
struct ProgramHooks
{
    std::function<void(Shell&)> started;
};

int run_program(int argc, char** argv, const ProgramHooks& hooks = {});

} // namespace qv::app

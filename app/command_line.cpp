#include "app/command_line.h"

#include "common/version.h"

#include <string_view>

namespace qv::app {

std::optional<int> answer_info_option(std::span<char* const> args, std::ostream& out)
{
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (std::string_view(args[i]) == "--version") {
            out << "quorvix " << program_version() << '\n';
            return 0;
        }
    }
    return std::nullopt;
}

} // namespace qv::app

#pragma once
// Conversion between the program's GBK texts and UTF-8 (the file system, the web).

#include "common/text.h"

#include <string>
#include <string_view>

namespace qv {

// GBK to UTF-8. A byte sequence that is not GBK becomes U+FFFD.
std::string gbk_to_utf8(std::string_view gbk);

// UTF-8 to GBK. A character that GBK cannot hold becomes "?".
GbkText utf8_to_gbk(std::string_view utf8);

} // namespace qv

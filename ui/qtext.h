#pragma once
// The one place where the program's GBK texts meet Qt's QString. Every control text
// that goes into or comes out of a widget passes through this pair.

#include "common/text.h"

#include <QString>

#include <string_view>

namespace qv {

// GBK bytes to a QString. Bytes that are not GBK become U+FFFD.
QString to_qstring(std::string_view gbk);

// A QString to GBK bytes. Characters that GBK cannot hold become "?".
GbkText from_qstring(const QString& text);

} // namespace qv

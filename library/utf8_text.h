#pragma once
// The library's texts are UTF-8; the window's are QString.

#include <QString>

#include <string>
#include <string_view>

namespace qv::library {

inline QString to_qstring_utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string from_qstring_utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

} // namespace qv::library

#include "ui/qtext.h"

#include "common/gbk.h"

#include <algorithm>

namespace qv {

namespace {

// GBK and UTF-8 agree on ASCII, which is most of what the program converts (addresses,
// item ids, numbers): such text needs no converter.
bool is_ascii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

QString to_qstring(std::string_view gbk)
{
    if (is_ascii(gbk)) {
        return QString::fromLatin1(gbk.data(), static_cast<qsizetype>(gbk.size()));
    }
    const std::string utf8 = gbk_to_utf8(gbk);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

GbkText from_qstring(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::string_view view(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    if (is_ascii(view)) {
        return GbkText(view);
    }
    return utf8_to_gbk(view);
}

} // namespace qv

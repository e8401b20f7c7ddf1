#include "ui/qtext.h"

#include "common/gbk.h"

namespace qv {

QString to_qstring(std::string_view gbk)
{
    const std::string utf8 = gbk_to_utf8(gbk);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

GbkText from_qstring(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return utf8_to_gbk(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

} // namespace qv

#include "reviews/page_source.h"

#include "common/gbk.h"

namespace qv::reviews {

namespace {

std::string_view up_to_zero(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

} // namespace

PageSource PageSource::from_utf8(std::string_view utf8)
{
    PageSource page;
    page.unicode = std::string(up_to_zero(utf8));
    page.gbk = utf8_to_gbk(page.unicode);
    return page;
}

PageSource PageSource::from_gbk(std::string_view gbk)
{
    PageSource page;
    page.gbk = GbkText(up_to_zero(gbk));
    page.unicode = gbk_to_utf8(page.gbk);
    return page;
}

} // namespace qv::reviews

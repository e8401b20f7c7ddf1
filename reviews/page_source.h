#pragma once
// The source of one page as the browser control handed it over: its Unicode text, and
// the GBK form that the markers, the boxes and the working file C:\p.txt use. The review
// stage works on this value, never on the working file, which is only written for the
// user: a page whose file could not be written must still yield its own reviews.

#include "common/text.h"

#include <string>
#include <string_view>

namespace qv::reviews {

struct PageSource
{
    std::string unicode; // UTF-8
    GbkText gbk;         // the same text in GBK; characters GBK cannot hold are "?"

    // The page's text ends at its first zero character, as the working file's text does.
    static PageSource from_utf8(std::string_view utf8);
    static PageSource from_gbk(std::string_view gbk);
};

} // namespace qv::reviews

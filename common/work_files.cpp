/*
 * Builds the program's fixed working paths as GBK text, from literals on drive C or the work
 * folder plus a name.
 */
#include "common/work_files.h"

#include "common/gbk.h"

namespace qv::work {

GbkText work_folder()
{
    return "C:\\Quorvix\\";
}
GbkText photo_folder()
{
    // Chinese names go through utf8_to_gbk; ASCII parts are appended as they stand.
    return work_folder() + utf8_to_gbk("原图\\");
}
GbkText photo_file(int n)
{
    return photo_folder() + format_integer(n) + ".jpg";
}
GbkText coupon_picture()
{
    return work_folder() + utf8_to_gbk("优惠券.jpg");
}
GbkText hidden_picture()
{
    return work_folder() + utf8_to_gbk("隐藏图.jpg");
}
GbkText main_picture()
{
    return work_folder() + "zt.jpg";
}
GbkText logo_picture()
{
    return work_folder() + "logo.jpg";
}
GbkText product_page_file()
{
    return "C:\\t.txt";
}
GbkText working_file()
{
    return "C:\\p.txt";
}

} // namespace qv::work

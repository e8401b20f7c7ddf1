#pragma once
// The program's fixed working files and folders, as program paths (see paths.h).

#include "common/text.h"

namespace qv::work {

GbkText work_folder();       // "C:\\Quorvix\\"
GbkText photo_folder();      // "C:\\Quorvix\\原图\\": the collected review photos
GbkText photo_file(int n);   // "C:\\Quorvix\\原图\\<n>.jpg"
GbkText coupon_picture();    // "C:\\Quorvix\\优惠券.jpg": the saved card (BMP content)
GbkText hidden_picture();    // "C:\\Quorvix\\隐藏图.jpg": the user's own last frame
GbkText main_picture();      // "C:\\Quorvix\\zt.jpg": the product's main picture
GbkText logo_picture();      // "C:\\Quorvix\\logo.jpg": the shop logo
GbkText product_page_file(); // "C:\\t.txt": the fetched product page
GbkText working_file();      // "C:\\p.txt": the last page of the browser window

} // namespace qv::work

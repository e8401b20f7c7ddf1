#pragma once
// The other buttons of the picture tab: 更换路径 (choose the save folder), 全选 (tick
// every photo), 查看原图 (open the photo folder) and the box 选中为使用隐藏图 (the
// composites end on a picture of the user's own choosing instead of the coupon card).

namespace qv::ui {
class MainWindow;
}

namespace qv::compose {

void install_picture_tab(ui::MainWindow& main);

} // namespace qv::compose

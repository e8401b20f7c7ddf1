#pragma once
// The other buttons of the picture tab: 更换路径 (choose the save folder), 全选 (tick
// every photo), 查看原图 (open the photo folder), the box 选中为使用隐藏图 (the
// composites end on a picture of the user's own choosing instead of the coupon card),
// 复制合成图1..3 (the last click's composites onto the clipboard, or dragged out of the
// program by the same buttons) and 打开文件夹 (the save folder that holds them).

#include "ui/clipboard.h"

#include <QObject>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace qv {
class TransferRunner;
}

class QCheckBox;

namespace qv::ui {
class FileJobs;
class MainWindow;
class StatusBar;
} // namespace qv::ui

namespace qv::compose {

class Desktop;

// The handlers of those buttons, owned by the main window; the desktop answers for the
// dialogs and the file manager and must outlive the window. Their file reads, decodes and
// writes run on the window's file worker.
class PictureTab final : public QObject
{
    Q_OBJECT
public:
    PictureTab(ui::MainWindow& main, Desktop& desktop);
    ~PictureTab() override;

signals:
    // 复制合成图n has put the composite on the clipboard.
    void compositeCopied(int n);
    // The ticked hidden picture is in the work folder and the preview.
    void hiddenPictureShown();

private:
    void copyComposite(int n);
    void chooseHiddenPicture(QCheckBox* box);
    void readForDrags();

    ui::MainWindow& main_;
    Desktop& desktop_;
    ui::FileJobs& jobs_;
    ui::StatusBar* statusBar_;          // owned by the window, as this is
    std::array<QString, 3> composites_; // native paths of the last click's saved composites
    // The same composites read for a drag, which cannot wait for a read when it starts.
    std::array<std::optional<ui::PictureFile>, 3> dragged_;
    std::unique_ptr<TransferRunner> reader_; // made with the first composites
};

// Attaches the handlers once; a second call answers the ones installed.
PictureTab& install_picture_tab(ui::MainWindow& main, Desktop& desktop);

} // namespace qv::compose

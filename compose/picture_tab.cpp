#include "compose/picture_tab.h"

#include "common/files.h"
#include "common/folders.h"
#include "common/paths.h"
#include "common/transfer_runner.h"
#include "common/work_files.h"
#include "compose/composer.h"
#include "compose/desktop.h"
#include "ui/clipboard.h"
#include "ui/controls.h"
#include "ui/drag_out.h"
#include "ui/install_once.h"
#include "ui/main_window.h"
#include "ui/notice.h"
#include "ui/qtext.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

namespace qv::compose {

namespace {

using namespace Qt::StringLiterals;

// A hidden picture is a photo or a screenshot: no usable one comes near this.
constexpr std::uintmax_t kMaxPictureFileBytes = std::uintmax_t{64} * 1024 * 1024;

QString native_folder(std::string_view path)
{
    return QString::fromStdString(native_path(path).string());
}

void choose_save_folder(ui::MainWindow& main, Desktop& desktop)
{
    QLineEdit* box = main.controls().saveFolder;
    const QString chosen = desktop.chooseFolder(&main, native_folder(ui::editTextGbk(box)));
    if (chosen.isEmpty()) {
        return;
    }
    // The program keeps its texts in GBK: a folder whose name GBK cannot spell would be
    // saved into, and emptied, under another name.
    if (to_qstring(from_qstring(chosen)) != chosen) {
        ui::show_notice(u"所选文件夹的名称中有本软件无法保存的字符，请换一个文件夹！"_s, {}, {}, nullptr, 0);
        return;
    }
    {
        // The box's own binding stores the new folder in the settings file.
        ui::setEditText(box, QDir::toNativeSeparators(chosen));
    }
}

void select_all(const std::array<QCheckBox*, 3>& boxes)
{
    const bool allTicked =
        std::all_of(boxes.begin(), boxes.end(), [](QCheckBox* b) { return b->isChecked(); });
    for (QCheckBox* box : boxes) {
        box->setChecked(!allTicked);
    }
}

void open_photo_folder(Desktop& desktop)
{
    ensure_folder(work::photo_folder());
    desktop.openFolder(native_folder(work::photo_folder()));
}

void open_save_folder(ui::MainWindow& main, Desktop& desktop)
{
    const GbkText folder = ui::editTextGbk(main.controls().saveFolder);
    std::error_code error;
    if (!std::filesystem::is_directory(native_path(folder), error)) {
        ui::show_notice(u"保存路径不存在，请先合成图片或更换路径！"_s, {}, {}, nullptr, 0);
        return;
    }
    desktop.openFolder(native_folder(folder));
}

// Ticking the box asks for the picture and keeps a copy in the work folder; without a
// usable picture the box goes back to unticked.
void choose_hidden_picture(ui::MainWindow& main, Desktop& desktop, QCheckBox* box)
{
    if (!box->isChecked()) {
        return;
    }
    const QString chosen = desktop.choosePicture(&main);
    if (chosen.isEmpty()) {
        box->setChecked(false);
        return;
    }
    // A file past any picture's size is no usable picture either, and is not read.
    const std::string read =
        read_native_file(std::filesystem::path(chosen.toStdU16String()), kMaxPictureFileBytes)
            .value_or(std::string());
    const QByteArray bytes(read.data(), static_cast<qsizetype>(read.size()));
    if (ui::PictureBox::decode(bytes).isNull()) {
        box->setChecked(false);
        ui::show_notice(u"所选文件不是可用的图片，请重新选择！"_s, {}, {}, nullptr, 0);
        return;
    }
    ensure_folder(work::work_folder());
    if (!write_file(work::hidden_picture(), Bytes(bytes.begin(), bytes.end()))) {
        box->setChecked(false);
        ui::show_notice(u"隐藏图保存失败，请检查文件夹权限！"_s, {}, {}, nullptr, 0);
        return;
    }
    main.controls().preview->setPicture(bytes);
}

} // namespace

PictureTab::PictureTab(ui::MainWindow& main, Desktop& desktop)
    : QObject(&main), desktop_(desktop), statusBar_(main.controls().statusBar)
{
    const ui::MainControls& c = main.controls();
    connect(c.chooseFolderButton, &QPushButton::clicked, this,
            [this, &main] { choose_save_folder(main, desktop_); });
    const std::array<QCheckBox*, 3> boxes = c.photoTicks();
    connect(c.selectAllButton, &QPushButton::clicked, this, [boxes] { select_all(boxes); });
    connect(c.openPhotoFolderButton, &QPushButton::clicked, this, [this] { open_photo_folder(desktop_); });
    QCheckBox* hidden = c.useHiddenPicture;
    connect(hidden, &QCheckBox::clicked, this,
            [this, &main, hidden] { choose_hidden_picture(main, desktop_, hidden); });
    connect(c.openSaveFolderButton, &QPushButton::clicked, this,
            [this, &main] { open_save_folder(main, desktop_); });
    const std::array<QPushButton*, 3> copies = c.compositeCopies();
    for (int n = 1; n <= 3; ++n) {
        connect(copies[n - 1], &QPushButton::clicked, this, [this, n] { copyComposite(n); });
    }
    // Each click's composites replace the last ones: a button copies what that click saved.
    connect(&install_composer(main), &Composer::compositesMade, this,
            [this, copies](const GbkText&, const std::vector<Composer::Composite>& made) {
                composites_ = {};
                for (const Composer::Composite& composite : made) {
                    if (composite.saved && composite.photo >= 1 && composite.photo <= 3) {
                        composites_[composite.photo - 1] = native_folder(composite.path);
                    }
                }
                for (std::size_t i = 0; i < copies.size(); ++i) {
                    copies[i]->setEnabled(!composites_[i].isEmpty());
                }
                readForDrags();
            });
    for (std::size_t i = 0; i < copies.size(); ++i) {
        copies[i]->setToolTip(copies[i]->text() + u"：点击复制，或直接拖到聊天窗口"_s);
        new ui::DragOut(copies[i], [this, i]() -> std::unique_ptr<QMimeData> {
            if (!dragged_[i]) {
                return nullptr;
            }
            return ui::picture_mime_data(*dragged_[i]);
        });
    }
}

PictureTab::~PictureTab() = default;

void PictureTab::readForDrags()
{
    dragged_ = {};
    if (!reader_) {
        reader_ = std::make_unique<TransferRunner>([this](std::function<void()> delivery) {
            QMetaObject::invokeMethod(this, std::move(delivery), Qt::QueuedConnection);
        });
    }
    reader_->cancel_all();
    reader_->submit(
        [paths = composites_](const StopToken&) {
            std::array<std::optional<ui::PictureFile>, 3> read;
            for (std::size_t i = 0; i < paths.size(); ++i) {
                if (!paths[i].isEmpty()) {
                    read[i] = ui::read_picture_file(paths[i]);
                }
            }
            return read;
        },
        [this](std::array<std::optional<ui::PictureFile>, 3> read) { dragged_ = std::move(read); });
}

void PictureTab::copyComposite(int n)
{
    const QString& path = composites_[static_cast<std::size_t>(n - 1)];
    if (path.isEmpty() || !ui::copy_picture_file(path)) {
        ui::show_notice(u"合成图片"_s + QString::number(n) + u"无法读取，请重新合成！"_s, {}, {}, nullptr, 0);
        return;
    }
    ui::showStatus(statusBar_, u"合成图片"_s + QString::number(n) + u"已复制，可直接粘贴到聊天窗口"_s, 500);
}

PictureTab& install_picture_tab(ui::MainWindow& main, Desktop& desktop)
{
    return ui::installOnce<PictureTab>(main, main, desktop);
}

} // namespace qv::compose

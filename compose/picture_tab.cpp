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
#include "ui/file_jobs.h"
#include "ui/install_once.h"
#include "ui/main_window.h"
#include "ui/notice.h"
#include "ui/qtext.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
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

// The user's picture as the tick reads it on the file worker: checked, copied into the
// work folder and decoded at the preview's size.
struct HiddenPicture
{
    enum class Outcome { Usable, Unusable, Unsaved };
    Outcome outcome = Outcome::Unusable;
    QByteArray bytes;
    QImage preview;
};

HiddenPicture load_hidden_picture(const std::filesystem::path& chosen, const std::filesystem::path& copy,
                                  QSize previewSize)
{
    HiddenPicture picture;
    // A file past any picture's size is no usable picture either, and is not read.
    const std::string read = read_native_file(chosen, kMaxPictureFileBytes).value_or(std::string());
    picture.bytes = QByteArray(read.data(), static_cast<qsizetype>(read.size()));
    // One decode, at the size the preview shows: it also tells a picture from anything else.
    picture.preview = ui::PictureBox::decode(picture.bytes, previewSize);
    if (picture.preview.isNull()) {
        return picture;
    }
    std::error_code ignored;
    std::filesystem::create_directories(copy.parent_path(), ignored);
    const WriteResult written = write_native_file(copy, read);
    picture.outcome = written ? HiddenPicture::Outcome::Usable : HiddenPicture::Outcome::Unsaved;
    return picture;
}

} // namespace

// Ticking the box asks for the picture and keeps a copy in the work folder; without a
// usable picture the box goes back to unticked. The file is read, decoded and copied on
// the file worker; the box stays ticked meanwhile.
void PictureTab::chooseHiddenPicture(QCheckBox* box)
{
    if (!box->isChecked()) {
        return;
    }
    const QString chosen = desktop_.choosePicture(&main_);
    if (chosen.isEmpty()) {
        box->setChecked(false);
        return;
    }
    ui::PictureBox* preview = main_.controls().preview;
    jobs_.run(
        this,
        [chosen = std::filesystem::path(chosen.toStdU16String()), copy = native_path(work::hidden_picture()),
         size = preview->size()] { return load_hidden_picture(chosen, copy, size); },
        [this, box, preview](const HiddenPicture& picture) {
            switch (picture.outcome) {
            case HiddenPicture::Outcome::Unusable:
                box->setChecked(false);
                ui::show_notice(u"所选文件不是可用的图片，请重新选择！"_s, {}, {}, nullptr, 0);
                return;
            case HiddenPicture::Outcome::Unsaved:
                box->setChecked(false);
                ui::show_notice(u"隐藏图保存失败，请检查文件夹权限！"_s, {}, {}, nullptr, 0);
                return;
            case HiddenPicture::Outcome::Usable:
                preview->setDecodedPicture(picture.bytes, picture.preview);
                emit hiddenPictureShown();
                return;
            }
        });
}

PictureTab::PictureTab(ui::MainWindow& main, Desktop& desktop)
    : QObject(&main), main_(main), desktop_(desktop), jobs_(ui::file_jobs(main)),
      statusBar_(main.controls().statusBar)
{
    const ui::MainControls& c = main.controls();
    connect(c.chooseFolderButton, &QPushButton::clicked, this,
            [this, &main] { choose_save_folder(main, desktop_); });
    const std::array<QCheckBox*, 3> boxes = c.photoTicks();
    connect(c.selectAllButton, &QPushButton::clicked, this, [boxes] { select_all(boxes); });
    connect(c.openPhotoFolderButton, &QPushButton::clicked, this, [this] { open_photo_folder(desktop_); });
    QCheckBox* hidden = c.useHiddenPicture;
    connect(hidden, &QCheckBox::clicked, this, [this, hidden] { chooseHiddenPicture(hidden); });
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
                    read[i] = ui::read_picture_file(paths[i], kMaxPictureFileBytes);
                }
            }
            return read;
        },
        [this](std::array<std::optional<ui::PictureFile>, 3> read) { dragged_ = std::move(read); });
}

void PictureTab::copyComposite(int n)
{
    const QString path = composites_[static_cast<std::size_t>(n - 1)];
    const auto unreadable = [n] {
        ui::show_notice(u"合成图片"_s + QString::number(n) + u"无法读取，请重新合成！"_s, {}, {}, nullptr, 0);
    };
    if (path.isEmpty()) {
        unreadable();
        return;
    }
    // A composite is a few MB; a file swapped in under its name is read no further than
    // any picture the program takes.
    jobs_.run(
        this, [path] { return ui::read_picture_file(path, kMaxPictureFileBytes); },
        [this, n, unreadable](const std::optional<ui::PictureFile>& picture) {
            if (!picture) {
                unreadable();
                return;
            }
            ui::copy_picture_file(*picture);
            ui::showStatus(statusBar_, u"合成图片"_s + QString::number(n) + u"已复制，可直接粘贴到聊天窗口"_s,
                           500);
            emit compositeCopied(n);
        });
}

PictureTab& install_picture_tab(ui::MainWindow& main, Desktop& desktop)
{
    return ui::installOnce<PictureTab>(main, main, desktop);
}

} // namespace qv::compose

/*
 * Connects the main window's share controls to the card. The QR code is redrawn whenever the link,
 * the product address or the 显示二维码 box changes. modulePixels_ holds the size that 缩小/放大 step
 * through, and every redraw reads it. qrSettingsChanged is emitted only for user actions: a click
 * on the box or a size button, or releasing a dragged code. It is not emitted for text edits or
 * for changes made in code. The copy buttons and dragging the card itself hand out the rendered
 * picture and the post text.
 */
#include "coupon/share.h"

#include "common/files.h"
#include "common/gbk.h"
#include "common/paths.h"
#include "common/platform.h"
#include "common/work_files.h"
#include "coupon/card.h"
#include "coupon/drag_clip.h"
#include "coupon/qr_code.h"
#include "ui/clipboard.h"
#include "ui/controls.h"
#include "ui/drag_out.h"
#include "ui/install_once.h"
#include "ui/main_window.h"
#include "ui/qtext.h"

#include <QBuffer>
#include <QCheckBox>
#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThreadPool>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qv::coupon {

namespace fs = std::filesystem;

namespace {

using namespace Qt::StringLiterals;

// The width given to ui::showStatus with every message in this file.
constexpr int kStatusWidth = 500;

} // namespace

Share::Share(ui::MainWindow& main, const ui::MainControls& controls)
    : QObject(&main), controls_(controls), card_(install_card(main))
{
    const ui::MainControls& c = controls_;
    ui::setEditTextGbk(c.postTemplate, default_post_template());
    connect(c.promotionLink, &QLineEdit::textChanged, this, &Share::updateQrCode);
    // The product page address stands in for an empty link.
    connect(c.productAddress, &QLineEdit::textChanged, this, &Share::updateQrCode);
    // toggled fires for changes made in code as well, so the code is always redrawn. clicked fires
    // only for user clicks, so only those report a settings change.
    connect(c.showQrCode, &QCheckBox::toggled, this, &Share::updateQrCode);
    connect(c.showQrCode, &QCheckBox::clicked, this, &Share::qrSettingsChanged);
    connect(c.qrSmaller, &QPushButton::clicked, this, [this] {
        // At a limit the size stays clamped, but the settings change is still emitted.
        setQrModulePixels(modulePixels_ - 1);
        emit qrSettingsChanged();
    });
    connect(c.qrLarger, &QPushButton::clicked, this, [this] {
        setQrModulePixels(modulePixels_ + 1);
        emit qrSettingsChanged();
    });
    connect(c.copyCardButton, &QPushButton::clicked, this, &Share::copyCardPicture);
    // Pressed anywhere but on an element (which moves on the card), the card itself is
    // dragged out, into a chat window or a folder.
    new ui::DragOut(c.card, [this] { return cardDragData(); });
    connect(c.copyPostButton, &QPushButton::clicked, this, &Share::copyPostText);
    // The card drags the code like its other elements; the drop is a place to keep.
    c.cardQrCode->installEventFilter(this);
}

bool Share::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release on the code counts as a possibly new place to keep.
    if (watched == controls_.cardQrCode && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        emit qrSettingsChanged();
    }
    // Returning false leaves the event to the code's own handling, so dragging still works.
    return false;
}

QString Share::promotionLink() const
{
    const QString own = ui::editText(controls_.promotionLink).trimmed();
    // A link of only spaces trims to empty and falls back to the product address.
    return own.isEmpty() ? ui::editText(controls_.productAddress).trimmed() : own;
}

void Share::setQrModulePixels(int pixels)
{
    // For example, 8 + 1 stays at 8 and 2 − 1 stays at 2. The code is redrawn even when the value
    // did not change.
    modulePixels_ = std::clamp(pixels, kQrSmallest, kQrLargest);
    updateQrCode();
}

QPoint Share::qrPlace() const
{
    return controls_.cardQrCode->pos();
}

void Share::setQrPlace(QPoint place)
{
    ui::PictureBox* code = controls_.cardQrCode;
    const QWidget* card = controls_.card;
    // Each axis is clipped separately against the code's current size, so any resize must come
    // before this call.
    code->move(clip_to_card(place.x(), code->width(), card->width()),
               clip_to_card(place.y(), code->height(), card->height()));
}

void Share::updateQrCode()
{
    ui::PictureBox* code = controls_.cardQrCode;
    if (!controls_.showQrCode->isChecked()) {
        code->hide();
        return;
    }
    const QString link = promotionLink();
    const QWidget* card = controls_.card;
    const std::optional<QrPicture> qr =
        qr_picture(link, modulePixels_, std::min(card->width(), card->height()));
    if (!qr) {
        code->hide();
        // With no link at all, the code is simply hidden and no message is shown.
        if (!link.isEmpty()) {
            ui::showStatus(controls_.statusBar, u"推广链接太长，无法生成二维码"_s, kStatusWidth);
        }
        return;
    }
    // The picture is set, then the code is resized, then its place is re-clipped for the new size,
    // and only then is it shown.
    code->setPicture(qr->png);
    code->resize(qr->side, qr->side);
    setQrPlace(code->pos()); // a larger code stays on the card
    code->show();
}

collect::CardContent Share::content() const
{
    collect::CardContent content = card_.content();
    // The link is replaced so that {推广链接} matches the link the QR code encodes.
    content.link = from_qstring(promotionLink());
    return content;
}

QString Share::postText() const
{
    return to_qstring(post_text(ui::editTextGbk(controls_.postTemplate), content()));
}

void Share::copyCardPicture()
{
    ui::copy_image(card_.render());
    ui::showStatus(controls_.statusBar, u"优惠券图片已复制，可直接粘贴到聊天窗口"_s, kStatusWidth);
}

std::unique_ptr<QMimeData> Share::cardDragData() const
{
    // The card is rendered on the window thread. The lambda captures the image and both paths by
    // value, so they outlive this call.
    const QImage card = render_card(controls_.card);
    const fs::path folder = native_path(work::work_folder());
    const fs::path file = folder / platform::from_utf8(kCardDragFileName);
    // The receiver reads the file once the drop is over, long after this write: the
    // window thread neither encodes nor writes it.
    QThreadPool::globalInstance()->start([card, folder, file] {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        card.save(&buffer, "PNG");
        std::error_code ec;
        // If creating the folder or writing the file fails, nothing is reported, and the drag
        // still carries the picture.
        std::filesystem::create_directories(folder, ec);
        (void)write_native_file(file,
                                std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
    });
    // The path goes through UTF-16 so the non-ASCII file name survives into the QString.
    return ui::picture_mime_data(QString::fromStdU16String(file.u16string()), card);
}

void Share::copyPostText()
{
    ui::copy_text(postText());
    ui::showStatus(controls_.statusBar, u"文案已复制，可直接粘贴到聊天窗口"_s, kStatusWidth);
}

Share& install_share(ui::MainWindow& main)
{
    return ui::installOnce<Share>(main, main, main.controls());
}

} // namespace qv::coupon

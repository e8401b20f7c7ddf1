#include "coupon/card.h"

#include "common/files.h"
#include "common/folders.h"
#include "common/gbk.h"
#include "common/work_files.h"
#include "coupon/bmp32.h"
#include "coupon/drag_clip.h"
#include "coupon/width_rule.h"
#include "ui/controls.h"
#include "ui/install_once.h"
#include "ui/main_window.h"
#include "ui/notice.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <vector>

namespace qv::coupon {

namespace {

using ui::TransparentLabel;

// The messenger icon sits left of the watermark: 20 px of icon and a 7 px gap.
constexpr int kIconOffset = 27;

int character_height(const QWidget* widget)
{
    const int pixels = widget->font().pixelSize();
    return pixels > 0 ? pixels : QFontInfo(widget->font()).pixelSize();
}

// Calls `slot` on every change of a one-line or multi-line edit box, program writes
// included.
void on_text_changed(QWidget* edit, QObject* context, const std::function<void()>& slot)
{
    if (auto* line = qobject_cast<QLineEdit*>(edit)) {
        QObject::connect(line, &QLineEdit::textChanged, context, [slot](const QString&) { slot(); });
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(edit)) {
        QObject::connect(plain, &QPlainTextEdit::textChanged, context, slot);
    }
}

} // namespace

// How a label follows its edit box.
enum class Card::Fit {
    Width,         // width from the caption
    WidthCentred,  // width from the caption, then centred across the card
    KeepSize,      // caption only
    PricePrefixed, // "现价：" before the text, width from the whole caption
};

Card::Card(ui::MainWindow& main, const ui::MainControls& controls) : QObject(&main), controls_(controls)
{
    const ui::MainControls& c = controls_;
    bindEditBoxes();
    bindHiding(c.hideShopTitle, c.cardShopName);
    bindHiding(c.hideShopLogo, c.cardShopLogo);
    const std::initializer_list<QWidget*> draggable = {
        c.cardShopLogo,         c.cardShopName,  c.cardCouponYuan, c.cardCouponValue,
        c.cardClaimButton,      c.cardValidity,  c.cardTitle,      c.cardPriceAfterYuan,
        c.cardPriceAfterCoupon, c.cardWatermark, c.cardQrCode};
    for (QWidget* element : draggable) {
        if (auto* label = qobject_cast<TransparentLabel*>(element)) {
            label->setDraggable(true);
        } else if (auto* picture = qobject_cast<ui::PictureBox*>(element)) {
            picture->setDraggable(true);
        }
        element->installEventFilter(this);
    }
    connect(c.saveCardButton, &QPushButton::clicked, this, &Card::saveCouponPicture);
    connect(c.resetCardButton, &QPushButton::clicked, this,
            [] { ui::show_notice(utf8_to_gbk("重新打开本软件即可！"), {}, {}, nullptr, 0); });
}

bool Card::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        startDrag(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseMove:
        if (watched == dragged_) {
            followMouse(static_cast<QMouseEvent*>(event));
        }
        break;
    case QEvent::MouseButtonRelease:
        if (watched == dragged_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            endDrag();
        }
        break;
    case QEvent::Hide:
        if (watched == dragged_) {
            endDrag();
        }
        break;
    default:
        break;
    }
    // The element still gets its events: accepting the press keeps the mouse grab on it,
    // so the moves keep coming here when the pointer runs ahead of it.
    return false;
}

void Card::bindEditBoxes()
{
    const ui::MainControls& c = controls_;
    const struct
    {
        QWidget* edit;
        TransparentLabel* label;
        Fit fit;
    } bindings[] = {
        {c.claimCaption, c.cardClaimButton, Fit::Width},
        {c.shopTitle, c.cardShopName, Fit::WidthCentred},
        {c.currentPrice, c.cardCurrentPrice, Fit::PricePrefixed},
        {c.watermarkText, c.cardWatermark, Fit::Width},
        {c.productTitle, c.cardTitle, Fit::KeepSize},
        {c.validityPeriod, c.cardValidity, Fit::Width},
        {c.couponValue, c.cardCouponValue, Fit::Width},
        {c.priceAfterCoupon, c.cardPriceAfterCoupon, Fit::Width},
    };
    for (const auto& [edit, label, fit] : bindings) {
        on_text_changed(edit, this,
                        [this, edit = edit, label = label, fit = fit] { follow(edit, label, fit); });
    }
}

void Card::follow(const QWidget* edit, TransparentLabel* label, Fit fit)
{
    const GbkText text = ui::editTextGbk(edit);
    switch (fit) {
    case Fit::KeepSize:
        label->setCaptionGbk(text);
        break;
    case Fit::PricePrefixed:
        // The prefix counts: the width comes from the caption the label now holds.
        label->setCaptionGbk(utf8_to_gbk("现价：") + text);
        label->resize(width_for(label, label->captionGbk().size()), label->height());
        break;
    case Fit::Width:
    case Fit::WidthCentred:
        set_caption_and_width(label, text);
        if (fit == Fit::WidthCentred) {
            label->move(centred_left(controls_.card->width(), label->width()), label->y());
        }
        break;
    }
}

void Card::bindHiding(QCheckBox* check, QWidget* element)
{
    connect(check, &QCheckBox::clicked, this, [check, element] { element->setVisible(!check->isChecked()); });
}

void Card::startDrag(QWidget* element, const QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    dragged_ = element;
    grip_ = event->position().toPoint();
}

void Card::followMouse(const QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (another window took the mouse): the move is over.
        endDrag();
        return;
    }
    QWidget* element = dragged_;
    const ui::PictureBox* card = controls_.card;
    const QPoint wanted = element->mapToParent(event->position().toPoint()) - grip_;
    element->move(clip_to_card(wanted.x(), element->width(), card->width()),
                  clip_to_card(wanted.y(), element->height(), card->height()));
}

void Card::endDrag()
{
    QWidget* element = dragged_;
    dragged_ = nullptr;
    QWidget* watermark = controls_.cardWatermark;
    if (element == watermark) {
        controls_.cardMessengerIcon->move(watermark->x() - kIconOffset, watermark->y());
    }
}

CouponPicture Card::writeCouponPicture()
{
    CouponPicture saved;
    saved.bytes = bmp_from_image(render_card(controls_.card));
    ensure_folder(work::work_folder());
    saved.written = write_file(work::coupon_picture(), saved.bytes);
    // The preview shows what the file holds: the new card, or the old one when the write
    // failed.
    controls_.preview->setPicture(read_file(work::coupon_picture()));
    return saved;
}

void Card::saveCouponPicture()
{
    const CouponPicture saved = writeCouponPicture();
    if (!saved) {
        ui::show_notice(utf8_to_gbk("优惠券图片没有保存：") + saved.written.reason() +
                            utf8_to_gbk("（C:\\Quorvix\\优惠券.jpg）"),
                        {}, {}, nullptr, 0);
        return;
    }
    ui::show_notice(utf8_to_gbk("优惠券图片，保存在【C:\\Quorvix\\优惠券.jpg】"), {}, {}, nullptr, 0);
}

Card& install_card(ui::MainWindow& main)
{
    return ui::installOnce<Card>(main, main, main.controls());
}

int label_point_size(const TransparentLabel* label)
{
    return point_size(character_height(label), label->logicalDpiY());
}

int width_for(const TransparentLabel* label, std::size_t caption_bytes)
{
    return label_width(caption_bytes, label_point_size(label));
}

void set_caption_and_width(TransparentLabel* label, std::string_view gbk_caption)
{
    label->setCaptionGbk(gbk_caption);
    label->resize(width_for(label, gbk_caption.size()), label->height());
}

QImage render_card(QWidget* card)
{
    QImage image(card->size(), QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    image.fill(card->palette().color(card->backgroundRole()));
    card->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

Bytes bmp_from_image(const QImage& image)
{
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    const int width = pixels.width();
    const int height = pixels.height();
    std::vector<std::uint32_t> rows;
    rows.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(pixels.constScanLine(y));
        rows.insert(rows.end(), line, line + width);
    }
    return bmp32_file(width, height, rows);
}

} // namespace qv::coupon

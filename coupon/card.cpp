/*
 * Drives the coupon card. A table of bindings ties each designer edit box to its card label and to
 * a field of a CardContent, so every change of a box updates content_ and re-fits the label.
 * Presses on the draggable elements are filtered here to move them within the card, and the
 * watermark takes the messenger icon along when it is dropped. layout copies the card's widget
 * tree, so renderProduct can fill that copy with a product's content and draw it while the
 * window's card stays as it is. Saving draws the window's card, turns it into BMP bytes and writes
 * them to the work folder.
 */
#include "coupon/card.h"

#include "common/files.h"
#include "common/folders.h"
#include "common/gbk.h"
#include "common/work_files.h"
#include "coupon/bmp32.h"
#include "coupon/drag_clip.h"
#include "coupon/qr_code.h"
#include "coupon/width_rule.h"
#include "ui/controls.h"
#include "ui/install_once.h"
#include "ui/main_window.h"
#include "ui/notice.h"
#include "ui/qtext.h"

#include <QBuffer>
#include <QCheckBox>
#include <QEvent>
#include <QFontInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <climits>
#include <functional>
#include <vector>

namespace qv::coupon {

namespace {

using ui::TransparentLabel;

// The messenger icon sits left of the watermark: 20 px of icon and a 7 px gap.
constexpr int kIconOffset = 27;

int character_height(const QWidget* widget)
{
    // pixelSize() is −1 for a font sized in points, and QFontInfo then gives the pixel size the
    // font actually resolved to.
    const int pixels = widget->font().pixelSize();
    return pixels > 0 ? pixels : QFontInfo(widget->font()).pixelSize();
}

// Calls `slot` on every change of a one-line or multi-line edit box, program writes
// included.
void on_text_changed(QWidget* edit, QObject* context, const std::function<void()>& slot)
{
    // A widget of any other kind gets no connection, so its slot never runs.
    if (auto* line = qobject_cast<QLineEdit*>(edit)) {
        QObject::connect(line, &QLineEdit::textChanged, context, [slot](const QString&) { slot(); });
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(edit)) {
        QObject::connect(plain, &QPlainTextEdit::textChanged, context, slot);
    }
}

// How a label follows its edit box.
enum class Fit {
    Width,         // width from the caption
    WidthCentred,  // width from the caption, then centred across the card
    KeepSize,      // caption only
    PricePrefixed, // "现价：" before the text, width from the whole caption
};

// The price label is wider than its binding makes it once the prices are shown, so the
// price never touches the label's edge.
constexpr int kPriceLabelMargin = 30;

// Where a collection puts the watermark and its icon back.
constexpr QPoint kWatermarkPlace(78, 454);
constexpr QPoint kMessengerIconPlace(51, 454);

// An edit box of the designer, the card label it drives and the field of the card's
// content it holds.
struct Binding
{
    QWidget* edit;
    TransparentLabel* label;
    Fit fit;
    // A pointer to member: the same binding writes the window's content_ and reads whatever
    // CardContent renderProduct is given.
    GbkText collect::CardContent::*field;
};

// Built anew on each call from the given controls. bindEditBoxes and renderProduct walk the same
// table, so a label added here is both kept in content_ and filled on product cards.
std::vector<Binding> bindings(const ui::MainControls& c)
{
    using collect::CardContent;
    return {
        {c.claimCaption, c.cardClaimButton, Fit::Width, &CardContent::claim},
        {c.shopTitle, c.cardShopName, Fit::WidthCentred, &CardContent::shop},
        {c.currentPrice, c.cardCurrentPrice, Fit::PricePrefixed, &CardContent::price},
        {c.watermarkText, c.cardWatermark, Fit::Width, &CardContent::watermark},
        {c.productTitle, c.cardTitle, Fit::KeepSize, &CardContent::title},
        {c.validityPeriod, c.cardValidity, Fit::Width, &CardContent::validity},
        {c.couponValue, c.cardCouponValue, Fit::Width, &CardContent::coupon},
        {c.priceAfterCoupon, c.cardPriceAfterCoupon, Fit::Width, &CardContent::after_coupon},
    };
}

// A label's new caption, sized and placed as its binding does it.
void follow(TransparentLabel* label, std::string_view text, Fit fit, int cardWidth)
{
    switch (fit) {
    case Fit::KeepSize:
        label->setCaptionGbk(text);
        break;
    case Fit::PricePrefixed:
        // The prefix counts: the width comes from the caption the label now holds.
        label->setCaptionGbk(utf8_to_gbk("现价：") + GbkText(text));
        label->resize(width_for(label, label->captionGbk().size()), label->height());
        break;
    case Fit::Width:
    case Fit::WidthCentred:
        set_caption_and_width(label, text);
        if (fit == Fit::WidthCentred) {
            // Only the left edge is recomputed, from the card width passed in; the label keeps its
            // y.
            label->move(centred_left(cardWidth, label->width()), label->y());
        }
        break;
    }
}

void widen_price(TransparentLabel* label)
{
    // The width is recomputed from the caption each time, so a second call still gives caption
    // width + 30 rather than adding another 30. Capping at INT_MAX − 30 keeps the addition from
    // overflowing.
    const int width = width_for(label, label->captionGbk().size());
    label->resize(std::min(width, INT_MAX - kPriceLabelMargin) + kPriceLabelMargin, label->height());
}

// The widget state both kinds of element share.
void copy_widget(const QWidget* from, QWidget* to)
{
    // The object name is what lets renderProduct find each twin. Only hiding is carried over: a
    // twin of a visible element is left as it was created.
    to->setObjectName(from->objectName());
    to->setGeometry(from->geometry());
    to->setFont(from->font());
    to->setPalette(from->palette());
    to->setAutoFillBackground(from->autoFillBackground());
    if (from->isHidden()) {
        to->hide();
    }
}

void copy_picture_box(const ui::PictureBox* from, ui::PictureBox* to)
{
    copy_widget(from, to);
    to->setFit(from->fit());
    to->setBackgroundColor(from->backgroundColor());
    to->setPicture(from->picture());
}

// A copy of the card and its elements, in their stacking order.
std::shared_ptr<ui::PictureBox> copy_card(const ui::PictureBox* card)
{
    // The copy has no parent and is owned by the shared pointer; its elements are its children and
    // go with it. Children are walked in the card's own order and each twin is created in that
    // order, which keeps their stacking. Children of any other kind are not copied.
    auto copy = std::make_shared<ui::PictureBox>();
    copy_picture_box(card, copy.get());
    for (QObject* object : card->children()) {
        if (const auto* label = qobject_cast<const TransparentLabel*>(object)) {
            auto* twin = new TransparentLabel(copy.get());
            copy_widget(label, twin);
            twin->setTextColor(label->textColor());
            twin->setAlignment(label->alignment());
            twin->setWordWrap(label->wordWrap());
            twin->setCaption(label->caption());
        } else if (const auto* picture = qobject_cast<const ui::PictureBox*>(object)) {
            copy_picture_box(picture, new ui::PictureBox(copy.get()));
        }
    }
    return copy;
}

// The code as a PNG for the card's picture box, which draws it at its own size, pixel
// for pixel, so the modules stay sharp.
QByteArray qr_png(const QrRaster& raster)
{
    // One image pixel per raster pixel: raster.side already includes the module size, so a
    // 25-module code at 3 pixels gives a 75-pixel square.
    QImage image(raster.side, raster.side, QImage::Format_RGB32);
    for (int y = 0; y < raster.side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < raster.side; ++x) {
            line[x] = raster.isDark(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

std::optional<QrPicture> qr_picture(const QString& link, int modulePixels, int room)
{
    // The link goes to the encoder as UTF-8. A link that fits no code gives no picture at all.
    const std::optional<QrModules> modules = encode_qr(link.toUtf8().toStdString());
    if (!modules) {
        return std::nullopt;
    }
    // The requested module size and the room both go to fitting_module_pixels, and the code is
    // rasterised at the size it returns.
    const QrRaster raster = raster_qr(*modules, fitting_module_pixels(*modules, modulePixels, room));
    return QrPicture{qr_png(raster), raster.side};
}

Card::Card(ui::MainWindow& main, const ui::MainControls& controls) : QObject(&main), controls_(controls)
{
    const ui::MainControls& c = controls_;
    // This runs first, so content_ starts from the texts the boxes hold before anything else
    // writes them.
    bindEditBoxes();
    bindHiding(c.hideShopTitle, c.cardShopName);
    bindHiding(c.hideShopLogo, c.cardShopLogo);
    // The product picture and the messenger icon are not in this list; the icon moves only with
    // the watermark, in endDrag.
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
        // Sends each element's mouse and hide events through eventFilter before the element sees
        // them.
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
        // dragged_ is a QPointer: it turns null if the element is destroyed, and moves over any
        // element that is not being dragged are ignored.
        if (watched == dragged_) {
            followMouse(static_cast<QMouseEvent*>(event));
        }
        break;
    case QEvent::MouseButtonRelease:
        if (watched == dragged_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            endDrag();
        }
        break;
    // An element hidden mid-drag, for instance by a hiding box, ends the drag, so no later move
    // can act on it.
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
    for (const Binding& b : bindings(c)) {
        // What the box holds now (the layout's initial texts) is the content's start.
        content_.*b.field = ui::editTextGbk(b.edit);
        // b is captured by value, so each slot keeps its own edit, label, fit and field.
        on_text_changed(b.edit, this, [this, b] {
            content_.*b.field = ui::editTextGbk(b.edit);
            if (b.fit == Fit::PricePrefixed) {
                // Re-fitting the price drops the margin widenPrice added, so the flag is cleared
                // to match and later product cards are not widened.
                content_.wide_price = false;
            }
            follow(b.label, content_.*b.field, b.fit, controls_.card->width());
        });
    }
    // The review text has no label on the card; it is only kept in content_.
    content_.comment = ui::editTextGbk(c.reviewEditor);
    on_text_changed(c.reviewEditor, this,
                    [this] { content_.comment = ui::editTextGbk(controls_.reviewEditor); });
}

void Card::showPictures(const Bytes& logo, const Bytes& mainPicture)
{
    // Kept in content_ as well, so content() carries the pictures to cards drawn later.
    content_.logo = logo;
    content_.main_picture = mainPicture;
    controls_.cardShopLogo->setPicture(logo);
    controls_.cardProductPicture->setPicture(mainPicture);
}

void Card::widenPrice()
{
    // The flag lets renderProduct add the same margin on a copied card.
    content_.wide_price = true;
    widen_price(controls_.cardCurrentPrice);
}

CardLayout Card::layout(int qrModulePixels) const
{
    CardLayout layout;
    // Copies of the returned layout share this one widget tree.
    layout.card = copy_card(controls_.card);
    layout.showQrCode = controls_.showQrCode->isChecked();
    layout.qrModulePixels = qrModulePixels;
    return layout;
}

QImage Card::render() const
{
    return render_card(controls_.card);
}

QImage Card::renderProduct(const CardLayout& layout, const collect::CardContent& content) const
{
    ui::PictureBox* card = layout.card.get();
    const auto twin = [card](const QWidget* element) {
        // Only direct children of the copy are searched, by the name copy_widget gave them. An
        // element with no twin of that name is skipped below.
        return card->findChild<QWidget*>(element->objectName(), Qt::FindDirectChildrenOnly);
    };
    for (const Binding& b : bindings(controls_)) {
        if (auto* label = qobject_cast<TransparentLabel*>(twin(b.label))) {
            follow(label, content.*b.field, b.fit, card->width());
            // The margin is added after follow has set the width from the caption, as on the
            // window's card.
            if (b.fit == Fit::PricePrefixed && content.wide_price) {
                widen_price(label);
            }
        }
    }
    if (QWidget* watermark = twin(controls_.cardWatermark)) {
        // Fixed places, whatever the user dragged on the window's card. The two x values differ by
        // 27, the kIconOffset that endDrag keeps.
        watermark->move(kWatermarkPlace);
    }
    if (QWidget* icon = twin(controls_.cardMessengerIcon)) {
        icon->move(kMessengerIconPlace);
    }
    if (auto* logo = qobject_cast<ui::PictureBox*>(twin(controls_.cardShopLogo))) {
        logo->setPicture(content.logo);
    }
    if (auto* picture = qobject_cast<ui::PictureBox*>(twin(controls_.cardProductPicture))) {
        picture->setPicture(content.main_picture);
    }
    if (auto* code = qobject_cast<ui::PictureBox*>(twin(controls_.cardQrCode))) {
        // The room is the card's shorter side: a 400 × 500 card gives 400.
        const std::optional<QrPicture> qr = layout.showQrCode
                                                ? qr_picture(to_qstring(content.link), layout.qrModulePixels,
                                                             std::min(card->width(), card->height()))
                                                : std::nullopt;
        if (qr) {
            code->setPicture(qr->png);
            code->resize(qr->side, qr->side);
            // The resized code is clipped into the card the same way a dragged element is.
            code->move(clip_to_card(code->x(), code->width(), card->width()),
                       clip_to_card(code->y(), code->height(), card->height()));
            code->show();
        } else {
            // Hidden both when 显示二维码 is unticked and when the link fits no code.
            code->hide();
        }
    }
    return render_card(card);
}

void Card::bindHiding(QCheckBox* check, QWidget* element)
{
    // clicked is not emitted by setChecked, so only the user's clicks change what is shown.
    connect(check, &QCheckBox::clicked, this, [check, element] { element->setVisible(!check->isChecked()); });
}

void Card::startDrag(QWidget* element, const QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    dragged_ = element;
    // The press point in the element's own coordinates, kept for followMouse.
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
    // Mapped into card coordinates, minus the grip, so the same point stays under the pointer.
    // With grip (5, 3) and the pointer at (105, 43) on the card, the element's corner goes to
    // (100, 40), then is clipped.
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
        // The icon follows only on the drop. A watermark dropped at (200, 300) puts the icon at
        // (173, 300).
        controls_.cardMessengerIcon->move(watermark->x() - kIconOffset, watermark->y());
    }
}

CouponPicture Card::writeCouponPicture()
{
    CouponPicture saved;
    // The window's card as shown now, in the BMP layout of bmp32_file.
    saved.bytes = bmp_from_image(render());
    ensure_folder(work::work_folder());
    saved.written = write_file(work::coupon_picture(), saved.bytes);
    // The test uses the write result: saved_ and the preview change only when the file was
    // written.
    if (saved) {
        saved_ = saved.bytes;
        controls_.preview->setPicture(saved_);
    } else {
        // The preview shows what the file holds: the old card, from an earlier save.
        controls_.preview->setPicture(read_file(work::coupon_picture()));
    }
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
    // The window's own controls are passed, so the card always drives the window it is installed
    // on.
    return ui::installOnce<Card>(main, main, main.controls());
}

int label_point_size(const TransparentLabel* label)
{
    // Uses the pixel height found by character_height, together with the screen's logical vertical
    // DPI.
    return point_size(character_height(label), label->logicalDpiY());
}

int width_for(const TransparentLabel* label, std::size_t caption_bytes)
{
    return label_width(caption_bytes, label_point_size(label));
}

void set_caption_and_width(TransparentLabel* label, std::string_view gbk_caption)
{
    // The width comes from the bytes passed in, not from the caption as the label then reads it.
    label->setCaptionGbk(gbk_caption);
    label->resize(width_for(label, gbk_caption.size()), label->height());
}

QImage render_card(QWidget* card)
{
    QImage image(card->size(), QImage::Format_RGB32);
    // One image pixel per widget pixel, whatever the display's scaling.
    image.setDevicePixelRatio(1.0);
    // Filled with the card's background colour first, so any area the widgets leave unpainted
    // shows that colour.
    image.fill(card->palette().color(card->backgroundRole()));
    card->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

Bytes bmp_from_image(const QImage& image)
{
    // After conversion every pixel is a 0xffRRGGBB value. A null image gives a width of 0, which
    // bmp32_file answers with empty bytes.
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    const int width = pixels.width();
    const int height = pixels.height();
    std::vector<std::uint32_t> rows;
    rows.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Copied one line at a time, width pixels each, so the span passed on holds exactly width ×
    // height values, top row first.
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(pixels.constScanLine(y));
        rows.insert(rows.end(), line, line + width);
    }
    return bmp32_file(width, height, rows);
}

} // namespace qv::coupon

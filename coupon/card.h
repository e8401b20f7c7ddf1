#pragma once
// The coupon card on the main window's first page (图片框1 and its elements): the edit
// boxes beside it rewrite its labels, the two check boxes hide the shop name and logo,
// most elements can be dragged about the card, and bcto saves the card as the coupon
// picture.

#include "collect/product.h"
#include "common/files.h"
#include "common/text.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

class QCheckBox;
class QEvent;
class QMouseEvent;
class QWidget;

namespace qv::ui {
class MainWindow;
class PictureBox;
class TransparentLabel;
struct MainControls;
} // namespace qv::ui

namespace qv::coupon {

// The card's behaviour, owned by the main window. While it exists, every write into a
// designer box (a user's typing, the collection's results, the start-up's validity
// period) reaches the card's label; whatever writes those boxes takes a Card to show
// that it comes after.
// The card as 保存图片 writes it: the picture's bytes and how their write ended.
struct CouponPicture
{
    Bytes bytes;
    WriteResult written;

    explicit operator bool() const { return static_cast<bool>(written); }
};

// The card as laid out at one moment: a copy of 图片框1 and its elements (places, sizes,
// fonts, colours, what is hidden, the pictures), shown nowhere, so that a product's card
// can be drawn from its own content while the user goes on with the window's card.
struct CardLayout
{
    std::shared_ptr<ui::PictureBox> card;
    bool showQrCode = false; // 显示二维码
    int qrModulePixels = 3;  // the size 缩小/放大 chose
};

// The QR code of a link as the card shows it: a PNG of whole-pixel modules and its side.
// Empty for a link that fits no code.
struct QrPicture
{
    QByteArray png;
    int side = 0;
};
std::optional<QrPicture> qr_picture(const QString& link, int modulePixels, int room);

class Card final : public QObject
{
    Q_OBJECT
public:
    Card(ui::MainWindow& main, const ui::MainControls& controls);

    // What the window's card and the post text show: the designer's boxes write it, the
    // collection fills it through them.
    const collect::CardContent& content() const { return content_; }
    // The product's pictures on the card (店标, lqspt).
    void showPictures(const Bytes& logo, const Bytes& mainPicture);
    // The price label's margin once the prices are shown (the collection's price step).
    void widenPrice();

    // The card as laid out now, for a product drawn later.
    CardLayout layout(int qrModulePixels) const;
    // The window's card as shown.
    QImage render() const;
    // A product's card: the layout's copy filled with the content as a collection fills
    // the window's card (captions and their widths, the shop name centred, the price
    // label widened, the watermark back at its place, the pictures, the QR code of
    // content.link while 显示二维码 is ticked). The window's card is not touched.
    QImage renderProduct(const CardLayout& layout, const collect::CardContent& content) const;

    // bcto: the card as the coupon picture, shown in the preview, and a notice saying
    // where it went.
    void saveCouponPicture();
    // The same picture written and shown without the notice.
    CouponPicture writeCouponPicture();
    // The coupon picture 保存图片 wrote in this run (empty before one was written): the
    // composites take it from here, not from the file.
    const Bytes& savedCouponPicture() const { return saved_; }
    // A coupon picture written by another part (the batch's product card), which the
    // file now holds.
    void setSavedCouponPicture(const Bytes& bytes) { saved_ = bytes; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bindEditBoxes();
    void bindHiding(QCheckBox* check, QWidget* element);
    void startDrag(QWidget* element, const QMouseEvent* event);
    void followMouse(const QMouseEvent* event);
    void endDrag();

    const ui::MainControls& controls_;
    collect::CardContent content_;
    Bytes saved_;
    QPointer<QWidget> dragged_;
    QPoint grip_;
};

// Attaches the card's behaviour to the window's controls, once: a second call answers the
// card already installed.
Card& install_card(ui::MainWindow& main);

// The label's font size in points: its character height in pixels at the logical DPI
// of the label's screen, rounded like Windows' MulDiv.
int label_point_size(const ui::TransparentLabel* label);

// The width a caption of `caption_bytes` GBK bytes gives the label: bytes x points.
int width_for(const ui::TransparentLabel* label, std::size_t caption_bytes);

// Sets the caption and the width that it gives the label; the height and place stay.
void set_caption_and_width(ui::TransparentLabel* label, std::string_view gbk_caption);

// The card as it is shown: drawn by its own paint code into an image of the card's
// size, at one image pixel per widget pixel whatever the display's scaling.
QImage render_card(QWidget* card);

// The BMP file bytes of a picture (32 bits per pixel, bottom-up rows).
Bytes bmp_from_image(const QImage& image);

} // namespace qv::coupon

#pragma once
// The coupon card on the main window's first page (图片框1 and its elements): the edit
// boxes beside it rewrite its labels, the two check boxes hide the shop name and logo,
// most elements can be dragged about the card, and bcto saves the card as the coupon
// picture.

#include "common/files.h"
#include "common/text.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <cstddef>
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

class Card final : public QObject
{
    Q_OBJECT
public:
    Card(ui::MainWindow& main, const ui::MainControls& controls);

    // bcto: the card as the coupon picture, shown in the preview, and a notice saying
    // where it went.
    void saveCouponPicture();
    // The same picture written and shown without the notice (the batch's step).
    CouponPicture writeCouponPicture();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Fit;
    void bindEditBoxes();
    void follow(const QWidget* edit, ui::TransparentLabel* label, Fit fit);
    void bindHiding(QCheckBox* check, QWidget* element);
    void startDrag(QWidget* element, const QMouseEvent* event);
    void followMouse(const QMouseEvent* event);
    void endDrag();

    const ui::MainControls& controls_;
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

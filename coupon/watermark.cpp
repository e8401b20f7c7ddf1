/*
 * Connects the watermark buttons beside the card to the watermark label. Every size, face and
 * style change goes through change_font, which applies the edited font and then refits the label's
 * width. The colour buttons set only the text colour, because colour leaves the width alone. The
 * size buttons read the label's current font each time, so repeated clicks step from wherever the
 * last one left it. A separate box shows or hides the messenger icon.
 */
#include "coupon/watermark.h"

#include "coupon/card.h"
#include "ui/controls.h"
#include "ui/install_once.h"
#include "ui/main_window.h"

#include <QCheckBox>
#include <QPushButton>

#include <algorithm>
#include <functional>

namespace qv::coupon {

namespace {

using namespace Qt::StringLiterals;
using ui::TransparentLabel;

// Every change of the font keeps the label as wide as its caption at the new size.
void change_font(TransparentLabel* label, const std::function<void(QFont&)>& change)
{
    QFont font = label->font();
    change(font);
    label->setFont(font);
    // This must come after setFont so the width is worked out with the changed font.
    set_caption_and_width(label, label->captionGbk());
}

void on_click(QObject* context, QPushButton* button, TransparentLabel* label,
              const std::function<void(QFont&)>& change)
{
    // Passing `this` as the context drops the connection when the Watermark goes away. The label
    // is held as a plain pointer.
    QObject::connect(button, &QPushButton::clicked, context, [label, change] { change_font(label, change); });
}

void on_colour(QObject* context, QPushButton* button, TransparentLabel* label, QColor colour)
{
    QObject::connect(button, &QPushButton::clicked, context,
                     [label, colour] { label->setTextColor(colour); });
}

void on_toggle(QObject* context, QCheckBox* check, TransparentLabel* label,
               std::function<void(QFont&, bool)> change)
{
    QObject::connect(check, &QCheckBox::toggled, context, [label, change](bool on) {
        // `on` is captured by reference. That is valid because change_font calls the lambda before
        // returning.
        change_font(label, [&](QFont& font) { change(font, on); });
    });
}

int pixel_height(const QFont& font)
{
    // A font sized in points reports pixelSize() as -1, so steps then start from 16. For example,
    // 放大 on such a font gives 18 pixels.
    return font.pixelSize() > 0 ? font.pixelSize() : 16;
}

} // namespace

Watermark::Watermark(ui::MainWindow& main, const ui::MainControls& c) : QObject(&main)
{
    TransparentLabel* mark = c.cardWatermark;
    QWidget* icon = c.cardMessengerIcon;

    on_click(this, c.watermarkSmaller, mark, [](QFont& f) {
        // For example, 9 pixels becomes max(8, 7) = 8. The larger button stops the same way at 72.
        f.setPixelSize(std::max(kWatermarkMinPixels, pixel_height(f) - kWatermarkStep));
    });
    on_click(this, c.watermarkLarger, mark, [](QFont& f) {
        f.setPixelSize(std::min(kWatermarkMaxPixels, pixel_height(f) + kWatermarkStep));
    });
    // Both the Chinese and the English family names are listed, so either spelling can match an
    // installed font.
    on_click(this, c.watermarkSong, mark, [](QFont& f) { f.setFamilies({u"宋体"_s, u"SimSun"_s}); });
    on_click(this, c.watermarkHei, mark, [](QFont& f) { f.setFamilies({u"黑体"_s, u"SimHei"_s}); });

    on_colour(this, c.watermarkRed, mark, QColor(255, 0, 0));
    on_colour(this, c.watermarkYellow, mark, QColor(255, 204, 0));
    on_colour(this, c.watermarkBlue, mark, QColor(0, 102, 255));
    on_colour(this, c.watermarkGreen, mark, QColor(0, 153, 51));

    // Each box applies its ticked state directly, so unticking it turns the style off again.
    on_toggle(this, c.watermarkBold, mark, [](QFont& f, bool on) { f.setBold(on); });
    on_toggle(this, c.watermarkItalic, mark, [](QFont& f, bool on) { f.setItalic(on); });
    on_toggle(this, c.watermarkStrikeOut, mark, [](QFont& f, bool on) { f.setStrikeOut(on); });

    // A ticked box hides the icon, and unticking it shows the icon again.
    connect(c.hideMessengerIcon, &QCheckBox::toggled, this, [icon](bool hide) { icon->setVisible(!hide); });
}

Watermark& install_watermark(ui::MainWindow& main)
{
    return ui::installOnce<Watermark>(main, main, main.controls());
}

} // namespace qv::coupon

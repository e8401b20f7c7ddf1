#include "coupon/watermark.h"

#include "coupon/card.h"
#include "ui/controls.h"
#include "ui/main_window.h"

#include <QCheckBox>
#include <QPushButton>

#include <algorithm>
#include <functional>

namespace qv::coupon {

namespace {

using namespace Qt::StringLiterals;
using ui::child;
using ui::TransparentLabel;

// Every change of the font keeps the label as wide as its caption at the new size.
void change_font(TransparentLabel* label, const std::function<void(QFont&)>& change)
{
    QFont font = label->font();
    change(font);
    label->setFont(font);
    set_caption_and_width(label, label->captionGbk());
}

void on_click(ui::MainWindow& main, const char* button, TransparentLabel* label,
              std::function<void(QFont&)> change)
{
    QObject::connect(child<QPushButton>(&main, button), &QPushButton::clicked, label,
                     [label, change] { change_font(label, change); });
}

void on_colour(ui::MainWindow& main, const char* button, TransparentLabel* label, QColor colour)
{
    QObject::connect(child<QPushButton>(&main, button), &QPushButton::clicked, label,
                     [label, colour] { label->setTextColor(colour); });
}

void on_toggle(ui::MainWindow& main, const char* box, TransparentLabel* label,
               std::function<void(QFont&, bool)> change)
{
    auto* check = child<QCheckBox>(&main, box);
    QObject::connect(check, &QCheckBox::toggled, label, [label, change](bool on) {
        change_font(label, [&](QFont& font) { change(font, on); });
    });
}

int pixel_height(const QFont& font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : 16;
}

} // namespace

void install_watermark(ui::MainWindow& main)
{
    auto* mark = child<TransparentLabel>(&main, "syz");
    auto* icon = child<QWidget>(&main, "wxt");

    on_click(main, "dxx", mark, [](QFont& f) {
        f.setPixelSize(std::max(kWatermarkMinPixels, pixel_height(f) - kWatermarkStep));
    });
    on_click(main, "dxd", mark, [](QFont& f) {
        f.setPixelSize(std::min(kWatermarkMaxPixels, pixel_height(f) + kWatermarkStep));
    });
    on_click(main, "syst", mark, [](QFont& f) { f.setFamilies({u"宋体"_s, u"SimSun"_s}); });
    on_click(main, "syht", mark, [](QFont& f) { f.setFamilies({u"黑体"_s, u"SimHei"_s}); });

    on_colour(main, "syhs", mark, QColor(255, 0, 0));
    on_colour(main, "syshs", mark, QColor(255, 204, 0));
    on_colour(main, "syls", mark, QColor(0, 102, 255));
    on_colour(main, "sylvs", mark, QColor(0, 153, 51));

    on_toggle(main, "syjc", mark, [](QFont& f, bool on) { f.setBold(on); });
    on_toggle(main, "syqx", mark, [](QFont& f, bool on) { f.setItalic(on); });
    on_toggle(main, "ycwxtb3", mark, [](QFont& f, bool on) { f.setStrikeOut(on); });

    QObject::connect(child<QCheckBox>(&main, "ycwxtb"), &QCheckBox::toggled, icon,
                     [icon](bool hide) { icon->setVisible(!hide); });
}

} // namespace qv::coupon

#include "coupon/card.h"

#include "common/files.h"
#include "common/folders.h"
#include "common/gbk.h"
#include "common/work_files.h"
#include "coupon/bmp32.h"
#include "coupon/drag_clip.h"
#include "coupon/width_rule.h"
#include "ui/controls.h"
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

using ui::child;
using ui::TransparentLabel;

const char kControllerName[] = "couponCard";

// How a label follows its edit box.
enum class Fit {
    Width,         // width from the caption
    WidthCentred,  // width from the caption, then centred across the card
    KeepSize,      // caption only
    PricePrefixed, // "现价：" before the text, width from the whole caption
};

struct Binding
{
    const char* edit;
    const char* label;
    Fit fit;
};

const Binding kBindings[] = {
    {"glq", "lqlq", Fit::Width}, {"gbt", "店名", Fit::WidthCentred}, {"gxj", "lqxj", Fit::PricePrefixed},
    {"gwz", "syz", Fit::Width},  {"gspbt", "lqspbt", Fit::KeepSize}, {"gqx", "lqqx", Fit::Width},
    {"gjg", "lqq", Fit::Width},  {"gqj", "lqqhj", Fit::Width},
};

const char* const kDraggable[] = {"店标", "店名",   "lqqb",   "lqq",   "lqlq",
                                  "lqqx", "lqspbt", "lqqhqb", "lqqhj", "syz"};

// The messenger icon sits left of the watermark: 20 px of icon and a 7 px gap.
constexpr int kIconOffset = 27;

int character_height(const QWidget* widget)
{
    const int pixels = widget->font().pixelSize();
    return pixels > 0 ? pixels : QFontInfo(widget->font()).pixelSize();
}

// Calls `slot` on every change of a one-line or multi-line edit box, program writes
// included.
void on_text_changed(QWidget* edit, QObject* context, std::function<void()> slot)
{
    if (auto* line = qobject_cast<QLineEdit*>(edit)) {
        QObject::connect(line, &QLineEdit::textChanged, context, [slot](const QString&) { slot(); });
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(edit)) {
        QObject::connect(plain, &QPlainTextEdit::textChanged, context, slot);
    }
}

class CardController final : public QObject
{
public:
    explicit CardController(ui::MainWindow& main) : QObject(&main), main_(main)
    {
        setObjectName(QString::fromUtf8(kControllerName));
        card_ = child<ui::PictureBox>(&main, "图片框1");
        bindEditBoxes();
        bindHiding("ycdm", "店名");
        bindHiding("ycdb", "店标");
        for (const char* name : kDraggable) {
            QWidget* element = child<QWidget>(card_, name);
            if (auto* label = qobject_cast<TransparentLabel*>(element)) {
                label->setDraggable(true);
            } else if (auto* picture = qobject_cast<ui::PictureBox*>(element)) {
                picture->setDraggable(true);
            }
            element->installEventFilter(this);
        }
        syz_ = child<QWidget>(card_, "syz");
        wxt_ = child<QWidget>(card_, "wxt");
        connect(child<QPushButton>(&main, "bcto"), &QPushButton::clicked, this,
                [this] { saveCouponPicture(); });
        connect(child<QPushButton>(&main, "szsy1"), &QPushButton::clicked, this,
                [] { ui::show_notice(utf8_to_gbk("重新打开本软件即可！"), {}, {}, nullptr, 0); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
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
        // The element still gets its events: accepting the press keeps the mouse grab
        // on it, so the moves keep coming here when the pointer runs ahead of it.
        return false;
    }

private:
    void bindEditBoxes()
    {
        for (const Binding& binding : kBindings) {
            QWidget* edit = child<QWidget>(&main_, binding.edit);
            auto* label = child<TransparentLabel>(card_, binding.label);
            const Fit fit = binding.fit;
            on_text_changed(edit, this, [this, edit, label, fit] { follow(edit, label, fit); });
        }
    }

    void follow(const QWidget* edit, TransparentLabel* label, Fit fit)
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
                label->move(centred_left(card_->width(), label->width()), label->y());
            }
            break;
        }
    }

    void bindHiding(const char* checkName, const char* elementName)
    {
        auto* check = child<QCheckBox>(&main_, checkName);
        QWidget* element = child<QWidget>(card_, elementName);
        connect(check, &QCheckBox::clicked, this,
                [check, element] { element->setVisible(!check->isChecked()); });
    }

    void startDrag(QWidget* element, const QMouseEvent* event)
    {
        if (event->button() != Qt::LeftButton) {
            return;
        }
        dragged_ = element;
        grip_ = event->position().toPoint();
    }

    void followMouse(const QMouseEvent* event)
    {
        if (!(event->buttons() & Qt::LeftButton)) {
            // The release went elsewhere (another window took the mouse): the move is over.
            endDrag();
            return;
        }
        QWidget* element = dragged_;
        const QPoint wanted = element->mapToParent(event->position().toPoint()) - grip_;
        element->move(clip_to_card(wanted.x(), element->width(), card_->width()),
                      clip_to_card(wanted.y(), element->height(), card_->height()));
    }

    void endDrag()
    {
        QWidget* element = dragged_;
        dragged_ = nullptr;
        if (element == syz_) {
            wxt_->move(syz_->x() - kIconOffset, syz_->y());
        }
    }

    void saveCouponPicture()
    {
        const Bytes picture = bmp_from_image(render_card(card_));
        const GbkText path = work::coupon_picture();
        ensure_folder(work::work_folder());
        // A failed write is not reported here: the preview then shows what the file
        // holds (nothing), and the notice below tells where the picture was meant to go.
        write_file(path, picture);
        child<ui::PictureBox>(&main_, "hcylt")->setPicture(read_file(path));
        ui::show_notice(utf8_to_gbk("优惠券图片，保存在【C:\\Quorvix\\优惠券.jpg】"), {}, {}, nullptr, 0);
    }

    ui::MainWindow& main_;
    ui::PictureBox* card_ = nullptr;
    QWidget* syz_ = nullptr;
    QWidget* wxt_ = nullptr;
    QPointer<QWidget> dragged_;
    QPoint grip_;
};

} // namespace

void install_card(ui::MainWindow& main)
{
    if (main.findChild<QObject*>(QString::fromUtf8(kControllerName), Qt::FindDirectChildrenOnly) != nullptr) {
        return;
    }
    new CardController(main); // owned by the window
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

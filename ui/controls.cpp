/*
 * Custom widgets and helpers that stand in for the layout's controls: a transparent caption label,
 * a picture box that decodes lazily, a status bar of panes docked at the bottom, a period timer, a
 * hidden canvas, a tab container with a low tab strip, and hidden parameter text holders. The
 * edit-box helpers read, write and append text on QLineEdit, QPlainTextEdit and ParameterText
 * alike, and their GBK variants convert through to_qstring and from_qstring. onLeftPressed
 * attaches a callback to a control's left presses through an event filter owned by a context
 * object.
 */
#include "ui/controls.h"

#include "common/mul_div.h"
#include "ui/qtext.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QEvent>
#include <QImageReader>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTextCursor>
#include <QTextLayout>

#include <cstdlib>
#include <utility>

namespace qv::ui {

// ---------------------------------------------------------------------------------
// Fonts

QFont makeFont(const QString& face, int pixelHeight, int weight)
{
    // Starts from the application font, so anything not set here follows it. An empty face keeps
    // the application's font family.
    QFont font = QApplication::font();
    if (!face.isEmpty())
        font.setFamilies({face});
    font.setPixelSize(pixelHeight);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

namespace {

// The font's character height in pixels, also for a font given in points.
int pixelHeightOf(const QFont& font, int dpi)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    // Converts points to pixels. At 96 dpi a 9 pt font gives qRound(9 * 96 / 72) = 12 px.
    return qRound(font.pointSizeF() * dpi / 72.0);
}

} // namespace

// ---------------------------------------------------------------------------------
// TransparentLabel

TransparentLabel::TransparentLabel(QWidget* parent) : QWidget(parent)
{
    // Nothing is filled: the parent (the card picture) shows through.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

void TransparentLabel::setCaption(const QString& caption)
{
    // Setting an equal caption skips the repaint.
    if (caption == caption_)
        return;
    caption_ = caption;
    update();
}

GbkText TransparentLabel::captionGbk() const
{
    return from_qstring(caption_);
}

void TransparentLabel::setCaptionGbk(std::string_view gbk)
{
    setCaption(to_qstring(gbk));
}

void TransparentLabel::setTextColor(const QColor& color)
{
    color_ = color;
    update();
}

void TransparentLabel::setAlignment(Qt::Alignment alignment)
{
    // Vertical flags are dropped. paintEvent always centres a single line vertically, and
    // paintWrapped lays its lines from the top.
    alignment_ = alignment & Qt::AlignHorizontal_Mask;
    update();
}

void TransparentLabel::setWordWrap(bool wrap)
{
    wordWrap_ = wrap;
    update();
}

int TransparentLabel::pointSize() const
{
    const int dpi = logicalDpiY();
    // Points are derived from the pixel height at the widget's logical vertical dpi, so a font set
    // in pixels still reports a point size.
    return point_size(pixelHeightOf(font(), dpi), dpi);
}

void TransparentLabel::paintEvent(QPaintEvent*)
{
    // An empty caption paints nothing, so the parent shows through entirely.
    if (caption_.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(color_);
    if (wordWrap_) {
        paintWrapped(painter);
        return;
    }
    // An unwrapped caption stays on one line, centred vertically, with the stored horizontal
    // alignment.
    const int flags = static_cast<int>(alignment_) | Qt::AlignVCenter | Qt::TextSingleLine;
    painter.drawText(rect(), flags, caption_);
}

// Wrapped lines follow each other at the character height, as the Windows text
// drawing does, rather than at the font's full line spacing: the fallback CJK fonts
// have tall line spacings that would push the second line of a two-line label out.
void TransparentLabel::paintWrapped(QPainter& painter)
{
    const QFontMetricsF metrics(font());
    // For a pixel-sized font the pitch is its pixel size, raised to the ascent when that is
    // taller. For example, 12 px with an ascent of 11 gives 12 px per line. Point-sized fonts use
    // the metrics' full height.
    const qreal pitch =
        font().pixelSize() > 0 ? qMax<qreal>(font().pixelSize(), metrics.ascent()) : metrics.height();
    QTextLayout layout(caption_, font());
    QTextOption option(alignment_ & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Each line gets the whole label width, so wrapping happens at the label's edge.
        line.setLineWidth(width());
        // This puts each baseline at y + min(ascent, 0.88 × pitch). With a pitch of 12 and an
        // ascent of 13, the line is moved up by 13 − 10.56 = 2.44 px.
        line.setPosition(QPointF(0, y - (line.ascent() - qMin(line.ascent(), pitch * 0.88))));
        y += pitch;
    }
    layout.endLayout();
    layout.draw(&painter, QPointF(0, 0));
}

void TransparentLabel::mousePressEvent(QMouseEvent* event)
{
    // A left press is accepted and becomes leftPressed. Other buttons get QWidget's default
    // handling.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        emit leftPressed();
        return;
    }
    QWidget::mousePressEvent(event);
}

// ---------------------------------------------------------------------------------
// PictureBox

namespace {

// Larger pictures are refused before anything is allocated: no picture the program
// shows comes near this, and a forged header must not take the memory.
constexpr qint64 kMaxPixels = 40'000'000;

} // namespace

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

// Picks the format from the content and returns a null image for empty input, unknown data,
// pictures over kMaxPixels or a failed read. A valid fitInto only ever shrinks the decode, with
// the aspect ratio kept.
QImage PictureBox::decode(const QByteArray& bytes, QSize fitInto)
{
    if (bytes.isEmpty())
        return {};
    QByteArray copy = bytes; // QBuffer needs a non-const array
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    // Qt's own limit (128 MB of decoded pixels) lies below ours: 40 megapixels take up
    // to 8 bytes each (16-bit PNG). The limit is the process's, shared with the GIF maker.
    constexpr int kMegabytes = int((kMaxPixels * 8 + (1 << 20) - 1) >> 20);
    // A limit of 0 means no limit and is kept. Only a smaller limit is raised to kMegabytes.
    if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < kMegabytes)
        QImageReader::setAllocationLimit(kMegabytes);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return {};
    const QSize size = reader.size();
    // The size comes from the header before any pixels are read. When the size is unknown
    // (invalid), this check is skipped.
    if (size.isValid() && static_cast<qint64>(size.width()) * size.height() > kMaxPixels)
        return {};
    if (fitInto.isValid() && size.isValid() &&
        (size.width() > fitInto.width() || size.height() > fitInto.height()))
        reader.setScaledSize(size.scaled(fitInto, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {};
    return image;
}

void PictureBox::setPicture(const QByteArray& bytes)
{
    bytes_ = bytes;
    image_ = QImage();
    // Decoding waits until image() is first called. Empty bytes count as already decoded, to a
    // null image.
    decoded_ = bytes.isEmpty();
    update();
}

void PictureBox::setDecodedPicture(const QByteArray& bytes, const QImage& image)
{
    // The given image is stored as it is, without checking it against the bytes or decoding them
    // again.
    bytes_ = bytes;
    image_ = image;
    decoded_ = true;
    update();
}

const QImage& PictureBox::image() const
{
    // The first call pays for the decode, even through a const reference. Later calls return the
    // cached image until setPicture changes the bytes.
    if (!decoded_) {
        image_ = decode(bytes_);
        decoded_ = true;
    }
    return image_;
}

void PictureBox::setPicture(const Bytes& bytes)
{
    setPicture(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

void PictureBox::setFit(Fit fit)
{
    fit_ = fit;
    update();
}

QRect PictureBox::displayRect() const
{
    const QImage& picture = image();
    if (picture.isNull())
        return {};
    // Natural draws the picture at its own size from the top left, cropped by the widget.
    // Otherwise the picture is scaled with its aspect kept and centred: 400x200 in a 100x100 box
    // draws at 100x50 from (0, 25).
    if (fit_ == Fit::Natural)
        return QRect(QPoint(0, 0), picture.size());
    const QSize scaled = picture.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
}

void PictureBox::setBackgroundColor(const QColor& color)
{
    background_ = color;
    update();
}

void PictureBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // An invalid colour, such as a default-constructed one, leaves the background unfilled.
    if (background_.isValid())
        painter.fillRect(rect(), background_);
    const QImage& picture = image();
    if (picture.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(displayRect(), picture);
}

void PictureBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        emit leftPressed();
        return;
    }
    QWidget::mousePressEvent(event);
}

// ---------------------------------------------------------------------------------
// StatusBar

StatusBar::StatusBar(QWidget* parent) : QWidget(parent)
{
    // Watching the parent's resizes keeps the bar on the parent's bottom edge at its full width.
    if (parent != nullptr)
        parent->installEventFilter(this);
    dock();
}

QSize StatusBar::sizeHint() const
{
    return {200, 20};
}

void StatusBar::dock()
{
    QWidget* parent = parentWidget();
    if (parent == nullptr)
        return;
    const int h = sizeHint().height();
    // A 430x448 parent puts the bar at 0,428 with a size of 430x20.
    setGeometry(0, parent->height() - h, parent->width(), h);
}

bool StatusBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        dock();
    return QWidget::eventFilter(watched, event);
}

void StatusBar::addPane(const QString& text, int width)
{
    panes_.push_back({text, width});
    update();
}

void StatusBar::deletePane(int index)
{
    // An index out of range is ignored, so deleting pane 0 of an empty bar does nothing.
    if (index < 0 || index >= paneCount())
        return;
    panes_.erase(panes_.begin() + index);
    update();
}

QStringList StatusBar::paneTexts() const
{
    QStringList texts;
    for (const Pane& pane : panes_)
        texts << pane.text;
    return texts;
}

QList<int> StatusBar::paneWidths() const
{
    QList<int> widths;
    for (const Pane& pane : panes_)
        widths << pane.width;
    return widths;
}

void StatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    painter.fillRect(rect(), pal.window());
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(0, 0, width(), 0);
    int x = 0;
    for (const Pane& pane : panes_) {
        // Panes run left to right at their given widths. Each one is drawn 2 px narrower and inset
        // below the top line, with a sunken edge: dark on the top and left, light on the bottom
        // and right.
        const QRect paneRect(x, 2, qMax(0, pane.width - 2), height() - 3);
        painter.setPen(pal.color(QPalette::Mid));
        painter.drawLine(paneRect.topLeft(), paneRect.topRight());
        painter.drawLine(paneRect.topLeft(), paneRect.bottomLeft());
        painter.setPen(pal.color(QPalette::Light));
        painter.drawLine(paneRect.bottomLeft(), paneRect.bottomRight());
        painter.drawLine(paneRect.topRight(), paneRect.bottomRight());
        painter.setPen(pal.color(QPalette::WindowText));
        painter.drawText(paneRect.adjusted(3, 0, -2, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, pane.text);
        x += pane.width;
    }
}

void showStatus(StatusBar* bar, const QString& text, int width)
{
    // The first pane is removed and the new one is appended at the end. On a bar with a single
    // pane, this replaces that pane's text.
    bar->deletePane(0);
    bar->addPane(text, width);
}

void showStatusGbk(StatusBar* bar, std::string_view gbk, int width)
{
    showStatus(bar, to_qstring(gbk), width);
}

// ---------------------------------------------------------------------------------
// PeriodTimer

PeriodTimer::PeriodTimer(QObject* parent) : QObject(parent)
{
    connect(&timer_, &QTimer::timeout, this, &PeriodTimer::tick);
}

void PeriodTimer::setPeriod(int ms)
{
    // A negative period counts as 0. Repeating the current period returns early, so a running
    // timer keeps its phase.
    if (ms < 0)
        ms = 0;
    if (ms == period_)
        return;
    period_ = ms;
    // A period of 0 stops the timer. Any other value restarts the repeating timer from now.
    if (ms == 0)
        timer_.stop();
    else
        timer_.start(ms);
}

// ---------------------------------------------------------------------------------
// Canvas

Canvas::Canvas(QWidget* parent) : QWidget(parent)
{
    // The canvas is never shown. It only holds a white RGB32 image, sized to the widget, to draw
    // on.
    hide();
    image_ = QImage(size(), QImage::Format_RGB32);
    image_.fill(Qt::white);
}

void Canvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

QImage& Canvas::image()
{
    // The image is first refitted to the widget's current size, so callers always draw on a
    // picture that matches it.
    fitImageToSize();
    return image_;
}

const QImage& Canvas::image() const
{
    fitImageToSize();
    return image_;
}

void Canvas::resizeEvent(QResizeEvent*)
{
    fitImageToSize();
}

void Canvas::fitImageToSize() const
{
    if (image_.size() == size())
        return;
    // The old content stays at the top left on white. Growing from 100x30 to 200x30 leaves the new
    // right half white, and shrinking crops the content.
    QImage resized(size(), QImage::Format_RGB32);
    resized.fill(Qt::white);
    QPainter painter(&resized);
    painter.drawImage(0, 0, image_);
    painter.end();
    image_ = std::move(resized);
}

// ---------------------------------------------------------------------------------
// TabContainer

namespace {

// The Windows tab control's tabs are about 20 px high; the layout puts page children
// from y = 26 on, so the strip must stay lower than that whatever the style prefers.
class CompactTabBar final : public QTabBar
{
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override
    {
        QSize hint = QTabBar::tabSizeHint(index);
        // Every tab is forced to 22 px high and at least 56 px wide, keeping the strip above y =
        // 26, where page children start.
        hint.setHeight(kHeight);
        hint.setWidth(qMax(hint.width(), 56));
        return hint;
    }
    // The minimum equals the hint, so tabs cannot be squeezed below these sizes.
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

public:
    static constexpr int kHeight = 22;
};

} // namespace

TabContainer::TabContainer(QWidget* parent) : QWidget(parent)
{
    tabBar_ = new CompactTabBar(this);
    tabBar_->setObjectName(QStringLiteral("tabBar"));
    // The bar draws no base line. paintEvent draws the frame beneath the strip instead.
    tabBar_->setDrawBase(false);
    tabBar_->setExpanding(false);
    tabBar_->move(2, 0);
    // The visible page changes before listeners hear of the new index.
    connect(tabBar_, &QTabBar::currentChanged, this, [this](int index) {
        showCurrent();
        emit currentChanged(index);
    });
}

QWidget* TabContainer::addPage(const QString& caption)
{
    auto* page = new QWidget(this);
    // Pages cover the whole container, tab strip included, so children's coordinates are measured
    // from the container's top left.
    page->setGeometry(rect());
    pages_.push_back(page);
    tabBar_->addTab(caption);
    tabBar_->resize(tabBar_->sizeHint());
    // Raising the strip keeps it above the new page, which would otherwise cover it.
    tabBar_->raise();
    showCurrent();
    return page;
}

QWidget* TabContainer::page(int index) const
{
    // An index out of range gives nullptr.
    if (index < 0 || index >= count())
        return nullptr;
    return pages_[static_cast<std::size_t>(index)];
}

QString TabContainer::pageCaption(int index) const
{
    return tabBar_->tabText(index);
}

int TabContainer::currentIndex() const
{
    return tabBar_->currentIndex();
}

void TabContainer::setCurrentIndex(int index)
{
    tabBar_->setCurrentIndex(index);
}

int TabContainer::stripHeight() const
{
    return tabBar_->height();
}

void TabContainer::showCurrent()
{
    const int current = tabBar_->currentIndex();
    // Only the current page is visible. With no current tab (index −1), every page is hidden.
    for (int i = 0; i < count(); ++i)
        pages_[static_cast<std::size_t>(i)]->setVisible(i == current);
    tabBar_->raise();
}

void TabContainer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionTabWidgetFrame option;
    option.initFrom(this);
    option.shape = QTabBar::RoundedNorth;
    option.tabBarSize = tabBar_->size();
    option.tabBarRect = tabBar_->geometry();
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
    // The frame starts where the strip ends, less the style's overlap, so the tabs join the frame
    // line.
    option.rect = rect().adjusted(0, tabBar_->height() - overlap, 0, 0);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
}

void TabContainer::resizeEvent(QResizeEvent*)
{
    // Pages follow the container's size, just as addPage gives new pages its full rect.
    for (QWidget* page : pages_)
        page->setGeometry(rect());
}

// ---------------------------------------------------------------------------------
// Edit boxes

QString editText(const QWidget* edit)
{
    // Dispatches on the widget's real type. Any other widget trips the assertion in debug builds
    // and otherwise reads as empty text.
    if (const auto* line = qobject_cast<const QLineEdit*>(edit))
        return line->text();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(edit))
        return plain->toPlainText();
    if (const auto* holder = qobject_cast<const ParameterText*>(edit))
        return holder->text();
    Q_ASSERT_X(false, "qv::ui::editText", "not an edit box");
    return {};
}

void setEditText(QWidget* edit, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(edit)) {
        // QLineEdit stays silent when the text is the same; the program's bindings expect
        // every write to count as a change.
        if (line->text() == text)
            emit line->textChanged(text);
        else
            line->setText(text);
        return;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(edit)) {
        plain->setPlainText(text);
        return;
    }
    if (auto* holder = qobject_cast<ParameterText*>(edit)) {
        holder->setText(text);
        return;
    }
    Q_ASSERT_X(false, "qv::ui::setEditText", "not an edit box");
}

void appendEditText(QWidget* edit, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(edit)) {
        // Appending to a QLineEdit rewrites the whole text and then moves the cursor to the end
        // without selecting.
        line->setText(line->text() + text);
        line->end(false);
        return;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(edit)) {
        // Appending to a plain text edit inserts at the end through a cursor, then scrolls so the
        // new text is visible.
        QTextCursor cursor = plain->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        plain->setTextCursor(cursor);
        plain->ensureCursorVisible();
        return;
    }
    if (auto* holder = qobject_cast<ParameterText*>(edit)) {
        // ParameterText emits textChanged on every append, just as on every set.
        holder->setText(holder->text() + text);
        return;
    }
    Q_ASSERT_X(false, "qv::ui::appendEditText", "not an edit box");
}

GbkText editTextGbk(const QWidget* edit)
{
    return from_qstring(editText(edit));
}

void setEditTextGbk(QWidget* edit, std::string_view gbk)
{
    setEditText(edit, to_qstring(gbk));
}

void appendEditTextGbk(QWidget* edit, std::string_view gbk)
{
    appendEditText(edit, to_qstring(gbk));
}

namespace {

class LeftPressWatcher final : public QObject
{
public:
    LeftPressWatcher(QObject* target, QObject* context, std::function<void()> slot)
        : QObject(context), target_(target), slot_(std::move(slot))
    {
        // The watcher is a child of `context` and dies with it. Because target_ is a QPointer, a
        // destroyed target never matches again.
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == target_ && event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            slot_();
        // Always returns false, so the press still reaches the control and its own handlers.
        return false;
    }

private:
    QPointer<QObject> target_;
    std::function<void()> slot_;
};

} // namespace

void onLeftPressed(QWidget* control, QObject* context, std::function<void()> slot)
{
    QObject* target = control;
    // A scroll area gets its mouse presses on the viewport, so the filter goes there.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
        target = area->viewport();
    new LeftPressWatcher(target, context, std::move(slot));
}

ParameterText::ParameterText(QWidget* parent) : QWidget(parent)
{
    // The holder is never shown. It only keeps text for the program's bindings.
    hide();
}

void ParameterText::setText(const QString& text)
{
    text_ = text;
    // textChanged is emitted even when the text does not change.
    emit textChanged();
}

QWidget* makeParameterBox(QWidget* parent, const QString& name, QRect geometry, const QString& text,
                          bool multiLine)
{
    QWidget* box = nullptr;
    // Multi-line boxes become ParameterText holders, and single-line boxes become QLineEdits.
    if (multiLine) {
        auto* holder = new ParameterText(parent);
        holder->setText(text);
        box = holder;
    } else {
        auto* line = new QLineEdit(parent);
        // Page sources and marker texts may be long; the box must hold them whole.
        line->setMaxLength(std::numeric_limits<int>::max());
        line->setText(text);
        box = line;
    }
    box->setObjectName(name);
    box->setGeometry(geometry);
    // Parameter boxes are hidden and take no focus. Their geometry only records where the layout
    // places them.
    box->setFocusPolicy(Qt::NoFocus);
    box->hide();
    return box;
}

} // namespace qv::ui

#pragma once
// The control kinds that the windows are built from, where Qt has no exact match.
//
// Every control carries its layout name as objectName ("cjdz", "店名", "时钟3"), and
// the other parts of the program reach controls only by that name (see child<T>()).
// Kinds and the Qt class that stands for each:
//
//   edit box, one line        QLineEdit          (editText/setEditText below)
//   edit box, multi-line      QPlainTextEdit     (editText/setEditText below)
//   button                    QPushButton        (setEnabled: the "disabled" property)
//   check box                 QCheckBox          (setChecked does not raise clicked)
//   label                     QLabel
//   group box                 QGroupBox
//   transparent label         TransparentLabel
//   picture box               PictureBox
//   status bar                StatusBar
//   timer                     PeriodTimer        (a QObject child of its window)
//   canvas                    Canvas
//   tab container             TabContainer
//   parameter box             QLineEdit (or QPlainTextEdit), hidden, Qt::NoFocus

#include "common/text.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string_view>
#include <vector>

class QPainter;
class QTabBar;

namespace qv::ui {

// ---------------------------------------------------------------------------------
// Finding controls

// The control named `utf8Name` anywhere below `root` (children of children included).
// A missing control is a programming error: asserted in debug builds, nullptr otherwise.
template <class T> T* child(QObject* root, const char* utf8Name)
{
    T* found = root->findChild<T*>(QString::fromUtf8(utf8Name));
    Q_ASSERT_X(found != nullptr, "qv::ui::child", utf8Name);
    return found;
}

// ---------------------------------------------------------------------------------
// Fonts

// A font given as the layout gives it: face ("" = the default user-interface face),
// character height in pixels (the em height) and weight (400 normal, 700 bold).
QFont makeFont(const QString& face, int pixelHeight, int weight = 400);

// ---------------------------------------------------------------------------------
// Transparent label: draws only its caption, in its font and colour, over whatever lies
// behind it. Single-line captions are vertically centred; word-wrapped ones start at the
// top. The font is the widget's font (QWidget::setFont); give it with makeFont().
class TransparentLabel final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(bool draggable READ draggable WRITE setDraggable)
public:
    explicit TransparentLabel(QWidget* parent = nullptr);

    QString caption() const { return caption_; }
    void setCaption(const QString& caption); // repaints; never changes the size
    GbkText captionGbk() const;
    void setCaptionGbk(std::string_view gbk);

    QColor textColor() const { return color_; }
    void setTextColor(const QColor& color);

    // Qt::AlignLeft or Qt::AlignHCenter; the vertical part is ignored (centred, or top
    // when word-wrapping).
    Qt::Alignment alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment alignment);
    bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool wrap);

    // The font size in points as the layout reads it: the font's character height in
    // pixels converted at this widget's logical DPI with qv::point_size().
    int pointSize() const;

    // Only a flag: the card's drag controller reads it and does the moving.
    bool draggable() const { return draggable_; }
    void setDraggable(bool on) { draggable_ = on; }

signals:
    // Left mouse button pressed on the label. The press is accepted, so the following
    // mouse moves and the release go to this label, where an event filter installed by
    // a controller can follow them.
    void leftPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void paintWrapped(QPainter& painter);

    QString caption_;
    QColor color_{0, 0, 0};
    Qt::Alignment alignment_ = Qt::AlignLeft;
    bool wordWrap_ = false;
    bool draggable_ = false;
};

// ---------------------------------------------------------------------------------
// Picture box: shows the picture given as the complete bytes of an image file. The format
// is found from the content (BMP, JPEG, PNG, GIF: the first frame); empty, unknown,
// damaged or absurdly large pictures show nothing. Child widgets are allowed.
class PictureBox final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool draggable READ draggable WRITE setDraggable)
public:
    enum class Fit {
        ScaleToFit, // the whole picture, scaled to the box keeping proportions, centred
        Natural,    // drawn at its own size from the top-left corner, clipped by the box
    };

    explicit PictureBox(QWidget* parent = nullptr);

    void setPicture(const QByteArray& bytes);
    void setPicture(const Bytes& bytes);
    void clearPicture() { setPicture(QByteArray()); }
    QByteArray picture() const { return bytes_; } // the bytes last set, decodable or not
    bool hasImage() const { return !image().isNull(); }
    // The decoded picture (null if none). The bytes are decoded when the picture is
    // first asked for or painted: a box on a page not shown costs nothing at start-up.
    const QImage& image() const;

    Fit fit() const { return fit_; }
    void setFit(Fit fit);
    // Where the picture is drawn, in the box's coordinates (empty without a picture).
    QRect displayRect() const;

    // Filled behind the picture; an invalid colour (the default) leaves the box
    // transparent.
    QColor backgroundColor() const { return background_; }
    void setBackgroundColor(const QColor& color);

    bool draggable() const { return draggable_; }
    void setDraggable(bool on) { draggable_ = on; }

    // Decodes picture bytes the way the box does: null for anything undecodable. With a
    // size, a larger picture is decoded at the size that fits it (keeping proportions),
    // which a JPEG decoder does in a fraction of the time. Any thread.
    static QImage decode(const QByteArray& bytes, QSize fitInto = QSize());
    // The bytes and the picture decoded from them already (off the window thread).
    void setDecodedPicture(const QByteArray& bytes, const QImage& image);

signals:
    void leftPressed(); // as TransparentLabel::leftPressed

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QByteArray bytes_;
    mutable QImage image_;
    mutable bool decoded_ = true; // image_ is what bytes_ decode to
    QColor background_;
    Fit fit_ = Fit::ScaleToFit;
    bool draggable_ = false;
};

// ---------------------------------------------------------------------------------
// Status bar with panes. Like the Windows status bar it keeps itself docked at the bottom
// edge of its parent, across the parent's whole width, whatever place it was given.
class StatusBar final : public QWidget
{
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    void addPane(const QString& text, int width); // appended at the end
    void deletePane(int index);                   // nothing happens out of range
    int paneCount() const { return static_cast<int>(panes_.size()); }
    QStringList paneTexts() const;
    QList<int> paneWidths() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dock();

    struct Pane
    {
        QString text;
        int width = 0;
    };
    std::vector<Pane> panes_;
};

// The program's status message: deletes pane 0 and adds one pane with the text, so
// the bar shows one message.
void showStatus(StatusBar* bar, const QString& text, int width);
void showStatusGbk(StatusBar* bar, std::string_view gbk, int width);

// ---------------------------------------------------------------------------------
// Timer with a period: 0 stops it; any other value (re)starts it with that period, except
// that writing the period it already has changes nothing and the running countdown goes
// on. A QObject child of its window, found by objectName like the controls.
class PeriodTimer final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int period READ period WRITE setPeriod)
public:
    explicit PeriodTimer(QObject* parent = nullptr);

    int period() const { return period_; }
    void setPeriod(int ms);
    bool isRunning() const { return timer_.isActive(); }
    // Milliseconds until the next tick, -1 when stopped.
    int remainingTime() const { return timer_.remainingTime(); }

signals:
    void tick();

private:
    QTimer timer_;
    int period_ = 0;
};

// ---------------------------------------------------------------------------------
// Canvas: an invisible control that keeps an off-screen drawing of its own size
// (QImage::Format_RGB32, white at first). The drawing operations live with the
// composer; this only owns the surface.
class Canvas final : public QWidget
{
    Q_OBJECT
public:
    explicit Canvas(QWidget* parent = nullptr);

    // The drawing, always of the canvas's current size (a hidden widget gets no resize
    // events, so the size is checked here).
    QImage& image();
    const QImage& image() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitImageToSize() const;

    mutable QImage image_;
};

// ---------------------------------------------------------------------------------
// Tab container. Unlike QTabWidget, every page covers the whole container, so a page's
// children are placed relative to the container's top-left corner, as the layout gives
// them; the tab strip is drawn over the pages' top strip.
class TabContainer final : public QWidget
{
    Q_OBJECT
public:
    explicit TabContainer(QWidget* parent = nullptr);

    QWidget* addPage(const QString& caption); // the new page, a child of the container
    int count() const { return static_cast<int>(pages_.size()); }
    QWidget* page(int index) const;
    QString pageCaption(int index) const;
    int currentIndex() const;
    void setCurrentIndex(int index);
    QTabBar* tabBar() const { return tabBar_; }
    // Height of the tab strip: children above this line are covered by the tabs.
    int stripHeight() const;

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCurrent();

    QTabBar* tabBar_ = nullptr;
    std::vector<QWidget*> pages_;
};

// ---------------------------------------------------------------------------------
// Edit boxes: QLineEdit (one line) or QPlainTextEdit (multi-line). These work on both.

QString editText(const QWidget* edit);
// Raises textChanged, also when the text does not change (as the Windows edit box
// does on every program write).
void setEditText(QWidget* edit, const QString& text);
// Appends at the very end (no line break added) and scrolls to it; raises textChanged.
void appendEditText(QWidget* edit, const QString& text);

GbkText editTextGbk(const QWidget* edit);
void setEditTextGbk(QWidget* edit, std::string_view gbk);
void appendEditTextGbk(QWidget* edit, std::string_view gbk);

// Runs `slot` when the left mouse button is pressed on `control` (for a multi-line edit
// box: on its text area). The press goes on to the control as usual. The watch ends
// with `context`.
void onLeftPressed(QWidget* control, QObject* context, std::function<void()> slot);

// The multi-line parameter box: a hidden edit box that only ever holds a text (a whole
// page source). It keeps the text without laying it out, which a text editor would do
// even while hidden, at about a second per megabyte of a page on one line.
class ParameterText final : public QWidget
{
    Q_OBJECT
public:
    explicit ParameterText(QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text); // always raises textChanged

signals:
    void textChanged();

private:
    QString text_;
};

// A parameter box: a hidden edit box that never takes focus, holding `text` (a
// QLineEdit, or a ParameterText when multi-line).
QWidget* makeParameterBox(QWidget* parent, const QString& name, QRect geometry, const QString& text,
                          bool multiLine = false);

} // namespace qv::ui

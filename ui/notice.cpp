/*
 * Picks an owner for the program's notice box and shows the box. A startup function installs an
 * application-wide event filter that numbers top-level windows as they are shown or activated.
 * find_process_window prefers the active window and otherwise takes the highest number.
 * show_notice fills in defaults, then either records the notice in the newest NoticeHook or runs a
 * modal QMessageBox that a timer may close.
 */
#include "ui/notice.h"

#include "ui/qtext.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace qv::ui {

using namespace Qt::Literals::StringLiterals;

namespace {

// The newest live NoticeHook; each hook keeps the one it replaced, so nested hooks form a stack.
NoticeHook* currentHook = nullptr;

// Remembers the order in which top-level windows were shown, the stand-in for the
// system's window order when no window of the program is active.
class ShowOrder final : public QObject
{
public:
    using QObject::QObject;

    quint64 rank(QWidget* window) const { return ranks_.value(window, 0); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Each show or activation gives the window a number above every earlier one, so the
        // highest number marks the window raised last.
        if ((event->type() == QEvent::Show || event->type() == QEvent::WindowActivate) &&
            watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow())
                ranks_.insert(widget, ++counter_);
        } else if (event->type() == QEvent::Hide && watched->isWidgetType()) {
            ranks_.remove(static_cast<QWidget*>(watched)); // also keeps dead windows out
        }
        return false;
    }

private:
    QHash<QWidget*, quint64> ranks_;
    quint64 counter_ = 0;
};

ShowOrder* showOrder = nullptr;

void installShowOrder()
{
    // Runs once per application object; with no application object there is nothing to filter yet,
    // so a later call tries again.
    if (showOrder != nullptr || QCoreApplication::instance() == nullptr)
        return;
    showOrder = new ShowOrder(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(showOrder);
    // The filter is the application's child; clearing the pointer when it goes lets a later
    // application object get a new one.
    QObject::connect(showOrder, &QObject::destroyed, [] { showOrder = nullptr; });
}

Q_COREAPP_STARTUP_FUNCTION(installShowOrder)

bool isCandidate(QWidget* window)
{
    if (window == nullptr || !window->isWindow() || !window->isVisible())
        return false;
    const Qt::WindowType type = window->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop && type != Qt::SplashScreen;
}

QMessageBox::Icon iconForStyle(int style)
{
    // Only the high nibble of the style counts: 0x34 gives Warning, and 0x05 gives no icon.
    switch (style & 0xF0) {
    case 0x10:
        return QMessageBox::Critical;
    case 0x20:
        return QMessageBox::Question;
    case 0x30:
        return QMessageBox::Warning;
    case 0x40:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

QWidget* find_process_window()
{
    // The Windows original searches until a window turns up, for hours if need be;
    // a box without owner is better than a program that hangs.
    installShowOrder();
    QWidget* active = QApplication::activeWindow();
    if (isCandidate(active))
        return active;
    QWidget* best = nullptr;
    quint64 bestRank = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!isCandidate(window))
            continue;
        const quint64 rank = showOrder != nullptr ? showOrder->rank(window) : 0;
        // With >= a tie goes to the later window in the list, so when no ranks exist the last
        // candidate wins; ranks 3 and 5 pick the window ranked 5.
        if (best == nullptr || rank >= bestRank) {
            best = window;
            bestRank = rank;
        }
    }
    return best;
}

NoticeHook::NoticeHook() : previous_(currentHook)
{
    currentHook = this;
}

NoticeHook::~NoticeHook()
{
    currentHook = previous_;
}

int show_notice(const QString& message, std::optional<int> style, const std::optional<QString>& title,
                QWidget* owner, std::optional<int> timeoutMs)
{
    if (owner == nullptr)
        owner = find_process_window();
    const QString caption = title.value_or(u"友情提醒"_s);
    const int styleBits = style.value_or(0);
    const int timeout = timeoutMs.value_or(5000);

    // While hooked, the notice is only recorded, with its resolved owner, caption and time-out,
    // and the hook's set answer is returned.
    if (currentHook != nullptr) {
        currentHook->notices_.append(Notice{message, caption, styleBits, timeout, owner});
        return currentHook->answer_;
    }

    QMessageBox box(iconForStyle(styleBits), caption, message, QMessageBox::Ok, owner);
    box.setObjectName(u"notice"_s);
    box.setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    bool timedOut = false;
    // A time-out of 0 or less sets no timer. The box is the timer's context, so a timer still
    // pending when exec returns goes away with the box.
    if (timeout > 0) {
        QTimer::singleShot(timeout, &box, [&box, &timedOut] {
            timedOut = true;
            box.done(QMessageBox::Ok);
        });
    }
    box.exec();
    return timedOut ? kNoticeTimedOut : kNoticeOk;
}

int show_notice(std::string_view gbkMessage, std::optional<int> style, std::optional<GbkText> gbkTitle,
                QWidget* owner, std::optional<int> timeoutMs)
{
    std::optional<QString> title;
    if (gbkTitle)
        title = to_qstring(*gbkTitle);
    return show_notice(to_qstring(gbkMessage), style, title, owner, timeoutMs);
}

} // namespace qv::ui

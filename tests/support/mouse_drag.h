#pragma once
// A press, a move past the drag distance and a release on a widget, as a user's drag
// sends them (QTest's own mouse moves carry no pressed button).

#include <QApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

namespace qv::test {

inline void mouse_drag(QWidget* widget, QPoint from, QPoint by)
{
    const auto send = [widget](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent event(type, at, widget->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, from + by / 2, Qt::LeftButton);
    send(QEvent::MouseMove, from + by, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + by, Qt::NoButton);
}

} // namespace qv::test

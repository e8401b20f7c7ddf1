#pragma once
// Driving a page of the real web engine as a user would: waiting for a page to be ready,
// finding an element, clicking it and dragging the slider check's knob with the mouse.

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QString>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace qv::test {

// Runs a script in the page and waits for its answer; an invalid value when none comes.
inline QVariant evaluate(QWebEngineView* view, const QString& script)
{
    QVariant result;
    bool answered = false;
    view->page()->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        answered = true;
    });
    if (!QTest::qWaitFor([&] { return answered; }, 60000)) {
        return {};
    }
    return result;
}

// The page at `path` has loaded and holds the element `id`.
inline bool page_ready(QWebEngineView* view, const QString& path, const QString& id)
{
    return view && view->url().path().startsWith(path) &&
           evaluate(
               view,
               QStringLiteral("document.readyState == 'complete' && !!document.getElementById('%1')").arg(id))
               .toBool();
}

// The centre of the element `id` in the view's coordinates; a null point when there is none.
inline QPoint element_center(QWebEngineView* view, const QString& id)
{
    const QVariantList box = evaluate(view, QStringLiteral("(function(){var r=document.getElementById('%1')"
                                                           ".getBoundingClientRect();"
                                                           "return [r.left+r.width/2, r.top+r.height/2];})()")
                                                .arg(id))
                                 .toList();
    return box.size() == 2 ? QPoint(qRound(box[0].toDouble()), qRound(box[1].toDouble())) : QPoint();
}

// A left click on the element `id`; false when it is not there.
inline bool click_element(QWebEngineView* view, const QString& id)
{
    const QPoint at = element_center(view, id);
    if (at.isNull() || !view->focusProxy()) {
        return false;
    }
    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

// Drags the slider check's knob past the right end of its track with the mouse, in
// steps, as the user would; false when the slider is not there.
inline bool drag_knob_to_the_end(QWebEngineView* view)
{
    const QPoint start = element_center(view, QStringLiteral("nc-knob"));
    const QPoint track = element_center(view, QStringLiteral("nc-track"));
    QWidget* target = view->focusProxy();
    if (start.isNull() || track.isNull() || !target) {
        return false;
    }
    const int end = track.x() * 2 + 40; // twice the centre lies past the right end
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, start);
    for (int x = start.x(); x <= end; x += 20) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, start.y()), target->mapToGlobal(QPointF(x, start.y())),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
        QTest::qWait(10);
    }
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, QPoint(end, start.y()));
    return true;
}

} // namespace qv::test

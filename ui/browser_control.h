#pragma once
// The embedded web browser behind a small interface, so that the browser window's logic
// can be tested with a fake (tests/mock/fake_browser.h) and the web engine starts only
// when it is first needed.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace qv::ui {

class BrowserControl : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~BrowserControl() override = default;

    // Starts loading the address and returns at once; loadFinished follows.
    virtual void navigate(const QString& address) = 0;
    // The inner HTML of the current document's root element, handed to `done` later
    // (never from inside this call). An empty text when there is no page.
    virtual void requestSource(std::function<void(const QString& html)> done) = 0;
    // Ends the load under way, closing its request; the page shown so far stays. A
    // loadFinished for the stopped load may still follow.
    virtual void stop() = 0;
    // The address of the current page (empty before the first navigation).
    virtual QString address() const = 0;
    // False once it is known that no page can ever load (the web engine is missing).
    virtual bool usable() const { return true; }

    // Makes the control's widget as a child of `parent`, which owns it from then on.
    // Called once, by the window that shows the control.
    virtual QWidget* createWidget(QWidget* parent) = 0;
    QWidget* widget() const { return widget_; }

signals:
    // A page finished loading (ok) or failed or was cancelled (not ok).
    void loadFinished(bool ok);

protected:
    QPointer<QWidget> widget_; // set by createWidget()
};

} // namespace qv::ui

#pragma once
// A browser control for tests: records the addresses it is sent to, answers source
// requests with a text the test sets, and finishes loads when the test says so.
//
//     auto fake = std::make_unique<qv::test::FakeBrowser>();
//     qv::test::FakeBrowser* browser = fake.get();
//     qv::ui::BrowserWindow window(std::move(fake));
//     browser->setSource(u"<head></head><body>...</body>"_s);
//     browser->finishLoad();                       // emits loadFinished(true)
//     QCOMPARE(browser->navigations().last(), expectedAddress);

#include "ui/browser_control.h"

#include <QStringList>
#include <QTimer>

#include <utility>

namespace qv::test {

class FakeBrowser final : public qv::ui::BrowserControl
{
public:
    using BrowserControl::BrowserControl;

    void navigate(const QString& address) override
    {
        navigations_.append(address);
        address_ = address;
        loading_ = true;
    }

    void stop() override { loading_ = false; }

    // Answers on the next turn of the event loop, as the real control does.
    void requestSource(std::function<void(const QString& html)> done) override
    {
        ++sourceRequests_;
        QTimer::singleShot(0, this, [this, done = std::move(done)] { done(source_); });
    }

    QString address() const override { return address_; }

    QWidget* createWidget(QWidget* parent) override
    {
        auto* widget = new QWidget(parent);
        widget->setObjectName(QStringLiteral("browser"));
        widget_ = widget;
        return widget;
    }

    // --- test side
    const QStringList& navigations() const { return navigations_; }
    void clearNavigations() { navigations_.clear(); }
    int sourceRequests() const { return sourceRequests_; }
    void setSource(const QString& html) { source_ = html; }
    void setAddress(const QString& address) { address_ = address; }
    void finishLoad(bool ok = true)
    {
        loading_ = false;
        emit loadFinished(ok);
    }
    // A navigation whose load has neither finished nor been stopped: its request is open.
    bool loading() const { return loading_; }

private:
    QStringList navigations_;
    QString source_;
    QString address_;
    int sourceRequests_ = 0;
    bool loading_ = false;
};

} // namespace qv::test

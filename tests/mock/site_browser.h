#pragma once
// A browser control for tests that really loads pages, from the sample shop site or any
// address the program's fetcher reaches, without the web engine: each page is read on a
// worker and shown as the engine shows a text answer (the text inside <pre>), so the
// review stage runs on it as it does in the browser window.
//
//     qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());

#include "common/http.h"
#include "common/transfer_runner.h"
#include "ui/browser_control.h"
#include "ui/qtext.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace qv::test {

class SiteBrowser final : public qv::ui::BrowserControl
{
public:
    SiteBrowser()
        : transfers_([this](std::function<void()> delivery) {
              QMetaObject::invokeMethod(this, std::move(delivery), Qt::QueuedConnection);
          })
    {
    }

    void navigate(const QString& address) override
    {
        navigations_.append(address);
        address_ = address;
        transfers_.cancel_all();
        qv::fetch_page_later(transfers_, qv::from_qstring(address), [this](const qv::PageOutcome& outcome) {
            source_ = QStringLiteral("<head></head><body><pre>") + qv::to_qstring(outcome.text) +
                      QStringLiteral("</pre></body>");
            emit loadFinished(outcome.ok());
        });
    }

    // The read under way is dropped: no page comes of it.
    void stop() override { transfers_.cancel_all(); }

    // Answers on the next turn of the event loop, as the engine does.
    void requestSource(std::function<void(const QString&)> done) override
    {
        QTimer::singleShot(0, this, [this, done = std::move(done)] { done(source_); });
    }

    QString address() const override { return address_; }

    QWidget* createWidget(QWidget* parent) override
    {
        widget_ = new QWidget(parent);
        return widget_;
    }

    // --- test side
    const QStringList& navigations() const { return navigations_; }

private:
    QString source_;
    QString address_;
    QStringList navigations_;
    qv::TransferRunner transfers_;
};

} // namespace qv::test

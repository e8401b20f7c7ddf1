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

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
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
        transfers_.submit(
            [address = qv::from_qstring(address), settings = qv::current_transfer_settings(),
             reading = reading_](const qv::StopToken& stop) {
                reading->fetch_add(1);
                qv::PageOutcome outcome = qv::fetch_page_outcome(address, qv::FetchControl{settings, stop});
                reading->fetch_sub(1);
                return outcome;
            },
            [this](const qv::PageOutcome& outcome) {
                source_ = QStringLiteral("<head></head><body><pre>") + qv::to_qstring(outcome.text) +
                          QStringLiteral("</pre></body>");
                emit loadFinished(outcome.ok());
            });
    }

    // The read under way is dropped, no page comes of it, and its request is closed
    // when this returns, as the engine closes a stopped load's.
    void stop() override
    {
        transfers_.cancel_all();
        // A cancelled read ends within the fetcher's stop check; the bound only keeps a
        // broken fetcher from hanging the test.
        for (int waited = 0; reading_->load() > 0 && waited < 5000; waited += 5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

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
    // Reads in progress on the worker; shared with them, which may outlive the control.
    std::shared_ptr<std::atomic<int>> reading_ = std::make_shared<std::atomic<int>>(0);
    qv::TransferRunner transfers_;
};

} // namespace qv::test

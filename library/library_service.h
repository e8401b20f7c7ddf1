#pragma once
// The window half's door to the library: it owns the library's thread, runs reads and
// writes there and brings their results back to the window thread. It is also where
// every finished collection is recorded (the observation sink).

#include "library/worker.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <type_traits>

namespace qv::library {

class LibraryService final : public QObject
{
    Q_OBJECT
public:
    // Opens the library in `folder` on its thread and, from now on, records every
    // observation handed to record_observation there.
    explicit LibraryService(std::filesystem::path folder, QObject* parent = nullptr);
    ~LibraryService() override;

    // Whether the library has opened, and what its opening found (valid once opened()).
    bool isOpen() const { return open_; }
    const OpenReport& openReport() const { return report_; }
    const QString& openError() const { return openError_; }

    // Runs `job` on the library's thread and `done` with its result on this one (not at
    // all when the service is gone by then).
    template <class Job, class Done> void run(Job job, Done done)
    {
        using Result = std::invoke_result_t<Job, Library&>;
        QPointer<LibraryService> self(this);
        worker_->post([self, job = std::move(job), done = std::move(done)](Library* library) mutable {
            if (library == nullptr) {
                return;
            }
            auto result = std::make_shared<Result>(job(*library));
            QMetaObject::invokeMethod(
                self.data(), [result, done = std::move(done)]() mutable { done(std::move(*result)); },
                Qt::QueuedConnection);
        });
    }

    // Adds one observation on the library's thread; recorded() follows.
    void record(Observation observation);

signals:
    // The library opened (or could not be opened: openError() says why).
    void opened();
    // An observation was written (ok) or could not be (error: why, in Chinese).
    void recorded(const QString& itemId, bool ok, const QString& error);

private:
    bool open_ = false;
    OpenReport report_;
    QString openError_;
    // Last: its thread is joined (every posted observation written) before the rest goes.
    std::unique_ptr<LibraryWorker> worker_;
};

} // namespace qv::library

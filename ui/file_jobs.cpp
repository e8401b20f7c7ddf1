#include "ui/file_jobs.h"

#include "ui/install_once.h"

#include <future>

namespace qv::ui {

FileJobs::FileJobs(QObject* parent)
    : QObject(parent), runner_(std::make_unique<TransferRunner>([this](std::function<void()> delivery) {
          QMetaObject::invokeMethod(this, std::move(delivery), Qt::QueuedConnection);
      }))
{
}

FileJobs::~FileJobs()
{
    // Jobs asked for are writes the user expects to find (settings, working files): they
    // all run; only their results are dropped.
    waitUntilDone();
}

void FileJobs::waitUntilDone()
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> over = done->get_future();
    runner_->submit(TransferRunner::Job([done](const StopToken&) -> std::function<void()> {
        done->set_value();
        return {};
    }));
    over.wait();
}

FileJobs& file_jobs(QObject& window)
{
    return installOnce<FileJobs>(window, &window);
}

} // namespace qv::ui

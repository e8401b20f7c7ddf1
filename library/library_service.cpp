/*
 * Owns the worker that opens the library on its own thread and passes its results to the window
 * thread. The open result is posted back as a queued call that stores whether it opened, the
 * report and the error text, then emits opened. Observations given to the sink are recorded
 * through the worker, each followed by a backup check, and recorded is emitted with the outcome.
 */
#include "library/library_service.h"
#include "library/utf8_text.h"

namespace qv::library {

LibraryService::LibraryService(std::filesystem::path folder, QObject* parent) : QObject(parent)
{
    QPointer<LibraryService> self(this);
    worker_ = std::make_unique<LibraryWorker>(std::move(folder), [self](const DbResult<>& result,
                                                                        const OpenReport& report) {
        const QString error =
            result ? QString() : to_qstring_utf8(result.error().reason() + "：" + result.error().message());
        QMetaObject::invokeMethod(
            self.data(),
            [self, ok = bool(result), report, error] {
                self->open_ = ok;
                self->report_ = report;
                self->openError_ = error;
                emit self->opened();
            },
            Qt::QueuedConnection);
    });
    // The sink holds a QPointer, so an observation arriving after the service is gone is dropped.
    set_observation_sink([self](Observation observation) {
        if (self) {
            self->record(std::move(observation));
        }
    });
}

LibraryService::~LibraryService()
{
    // Clears the sink so nothing is routed to this service once it is destroyed.
    set_observation_sink({});
}

void LibraryService::record(Observation observation)
{
    const QString item = to_qstring_utf8(observation.item_id);
    run(
        [observation = std::move(observation)](Library& library) {
            auto done = library.record(observation);
            // The daily copy rides on a recording: one look at the backup's time.
            if (done) {
                (void)library.backup_if_due();
            }
            return done ? QString() : to_qstring_utf8(done.error().reason() + "：" + done.error().message());
        },
        [this, item](const QString& error) { emit recorded(item, error.isEmpty(), error); });
}

} // namespace qv::library

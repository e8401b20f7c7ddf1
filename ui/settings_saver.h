#pragma once
// The settings changed from the window (typed boxes, ticked boxes, the 评论 menu, the QR
// code's controls) wait together for a short pause and are then written to config.ini
// in one rewrite, on the file worker; what still waits when the window goes is written
// before it goes. A write that fails is told once per run.

#include "common/profile.h"
#include "common/text.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <vector>

namespace qv::ui {

class FileJobs;

class SettingsSaver final : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPause{500};

    // A child of `window`, whose file worker writes.
    explicit SettingsSaver(QObject& window);
    // Writes what still waits, and waits for it.
    ~SettingsSaver() override;
    SettingsSaver(const SettingsSaver&) = delete;
    SettingsSaver& operator=(const SettingsSaver&) = delete;

    // The setting is to be written after the next pause; a later change of the same key
    // replaces this one.
    void change(const GbkText& key, const GbkText& value);
    void change(const ProfileEntry& entry);
    void change(const std::vector<ProfileEntry>& entries);
    // Every change waiting goes to the worker now.
    void writeNow();
    // writeNow() and waits for the write (the end of the program).
    void writeAndWait();

    bool pending() const { return !waiting_.empty(); }

signals:
    // A write has ended (ok: the file holds the keys), on the window thread.
    void written(bool ok);

private:
    // The changes waiting, taken out for a write.
    std::vector<ProfileEntry> take();
    ProfileWrite writeWaiting();
    void report(const ProfileWrite& result, const QString& file);

    QPointer<FileJobs> jobs_; // the window's; it may go first when the window does
    QTimer pause_;
    std::vector<ProfileEntry> waiting_; // in the order first changed
    bool toldUnsaved_ = false;
};

// The saver of the window, made the first time it is asked for; the window owns it.
SettingsSaver& settings_saver(QObject& window);

// Why a settings write failed, in a few words for the notice.
QString settings_failure_reason(const ProfileWrite& result);

} // namespace qv::ui

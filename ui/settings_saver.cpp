#include "ui/settings_saver.h"

#include "common/settings.h"
#include "ui/file_jobs.h"
#include "ui/install_once.h"
#include "ui/notice.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace qv::ui {

using namespace Qt::StringLiterals;

QString settings_failure_reason(const ProfileWrite& result)
{
    switch (result.failure) {
    case ProfileWrite::Failure::Unreadable:
        return u"文件无法读取，为免丢失其中的其他设置，不再写入"_s;
    case ProfileWrite::Failure::Folder:
        return u"这是一个文件夹"_s;
    default:
        return result.error == ENOSPC ? u"磁盘已满"_s : QString::fromLocal8Bit(std::strerror(result.error));
    }
}

SettingsSaver::SettingsSaver(QObject& window) : QObject(&window), jobs_(&file_jobs(window))
{
    pause_.setSingleShot(true);
    pause_.setInterval(kPause);
    connect(&pause_, &QTimer::timeout, this, &SettingsSaver::writeNow);
}

SettingsSaver::~SettingsSaver()
{
    (void)writeWaiting();
}

void SettingsSaver::change(const GbkText& key, const GbkText& value)
{
    change(ProfileEntry{key, value});
}

void SettingsSaver::change(const ProfileEntry& entry)
{
    const auto same = std::find_if(waiting_.begin(), waiting_.end(),
                                   [&entry](const ProfileEntry& e) { return e.key == entry.key; });
    if (same != waiting_.end()) {
        *same = entry;
    } else {
        waiting_.push_back(entry);
    }
    pause_.start();
}

void SettingsSaver::change(const std::vector<ProfileEntry>& entries)
{
    for (const ProfileEntry& entry : entries) {
        change(entry);
    }
}

std::vector<ProfileEntry> SettingsSaver::take()
{
    pause_.stop();
    return std::exchange(waiting_, {});
}

void SettingsSaver::writeNow()
{
    if (waiting_.empty() || !jobs_) {
        return;
    }
    // The file is the one named at start; the worker never looks it up itself.
    std::filesystem::path file = settings_file();
    jobs_->run(
        this, [file, entries = take()] { return write_settings(file, entries); },
        [this, file](const ProfileWrite& result) {
            report(result, QString::fromStdString(file.string()));
            emit written(static_cast<bool>(result));
        });
}

void SettingsSaver::writeAndWait()
{
    if (waiting_.empty()) {
        return;
    }
    emit written(static_cast<bool>(writeWaiting()));
}

ProfileWrite SettingsSaver::writeWaiting()
{
    if (waiting_.empty()) {
        return {};
    }
    const std::filesystem::path file = settings_file();
    auto result = std::make_shared<ProfileWrite>();
    if (jobs_) {
        // In the queue behind the writes asked for before, so that the last change wins.
        jobs_->run(
            this, [file, entries = take(), result] { return *result = write_settings(file, entries); },
            [](const ProfileWrite&) {});
        jobs_->waitUntilDone();
    } else {
        // The worker has gone with the window, and every write it had with it.
        *result = write_settings(file, take());
    }
    if (!*result) {
        // The window is going: the terminal is the one place left to say it.
        std::fprintf(stderr, "quorvix: 设置无法保存：%s: %s\n", file.string().c_str(),
                     settings_failure_reason(*result).toLocal8Bit().constData());
    }
    return *result;
}

void SettingsSaver::report(const ProfileWrite& result, const QString& file)
{
    // Writes come with every pause: one notice per run is enough. The window keeps what
    // the user chose for the rest of the run.
    if (result || std::exchange(toldUnsaved_, true)) {
        return;
    }
    show_notice(u"设置无法保存："_s + file + u"\n"_s + settings_failure_reason(result), {}, {}, nullptr, 0);
}

SettingsSaver& settings_saver(QObject& window)
{
    return installOnce<SettingsSaver>(window, window);
}

} // namespace qv::ui

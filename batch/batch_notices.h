#pragma once
// What a batch tells a user who works in another window: a desktop notification when it
// ends, when it waits for a sign-in or a slider check, and when it stops on an error
// (turned off with a box of the batch window, kept in config.ini); and its progress in
// the batch window's title while it runs ("批量采集 37/120").

#include "batch/batch_runner.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace qv::ui {
class BatchWindow;
class DesktopNotifier;
class MainWindow;
} // namespace qv::ui

namespace qv::batch {

class BatchPanel;

// The config.ini key of the box (UTF-8): 1 or 0, on when absent.
inline constexpr const char* kNotifySettingKey = "批量桌面通知";

class BatchNotices final : public QObject
{
    Q_OBJECT
public:
    BatchNotices(ui::MainWindow& main, BatchRunner& runner, BatchPanel& panel,
                 std::unique_ptr<ui::DesktopNotifier> notifier);
    ~BatchNotices() override;

private:
    void attach(ui::BatchWindow& window);
    void phaseChanged();
    void ended(bool complete);
    void showTitle();
    void send(const QString& summary, const QString& body);

    QPointer<BatchRunner> runner_;
    QPointer<ui::BatchWindow> window_;
    std::unique_ptr<ui::DesktopNotifier> notifier_;
    bool enabled_ = true;
    BatchRunner::Phase lastPhase_ = BatchRunner::Phase::Idle;
};

// Attaches the notices to the batch engine and its window, once.
BatchNotices& install_batch_notices(ui::MainWindow& main, BatchRunner& runner, BatchPanel& panel);

// The batch window's title: "批量采集", or "批量采集 37/120" (products finished of all)
// while a batch runs.
QString batch_window_title(bool running, int finished, int total);

} // namespace qv::batch

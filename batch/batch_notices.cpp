/*
 * Turns the batch runner's signals into desktop notifications and a count in the batch window's
 * title. The constructor connects to the panel's windowMade and the runner's phaseChanged,
 * productChanged and ended. Until attach receives the window, showTitle does nothing, and the
 * notify box's saved choice is only read at that point. phaseChanged remembers the last phase, so
 * entering the wait for the user sends one notification however often the signal repeats. ended
 * sends a notification only when the batch completed or stopped on an error.
 */
#include "batch/batch_notices.h"

#include "batch/batch_panel.h"
#include "common/gbk.h"
#include "common/settings.h"
#include "ui/batch_window.h"
#include "ui/desktop_notifier.h"
#include "ui/install_once.h"
#include "ui/main_window.h"
#include "ui/qtext.h"

#include <QCheckBox>

namespace qv::batch {

using namespace Qt::StringLiterals;

QString batch_window_title(bool running, int finished, int total)
{
    if (!running) {
        return u"批量采集"_s;
    }
    return u"批量采集 %1/%2"_s.arg(finished).arg(total);
}

BatchNotices::BatchNotices(ui::MainWindow& main, BatchRunner& runner, BatchPanel& panel,
                           std::unique_ptr<ui::DesktopNotifier> notifier)
    : QObject(&main), runner_(&runner), notifier_(std::move(notifier))
{
    connect(&panel, &BatchPanel::windowMade, this, &BatchNotices::attach);
    connect(&runner, &BatchRunner::phaseChanged, this, &BatchNotices::phaseChanged);
    connect(&runner, &BatchRunner::productChanged, this, &BatchNotices::showTitle);
    connect(&runner, &BatchRunner::ended, this, &BatchNotices::ended);
}

BatchNotices::~BatchNotices() = default;

void BatchNotices::attach(ui::BatchWindow& window)
{
    window_ = &window;
    QCheckBox* box = window.controls().notify;
    // Read with the window's other choices, when it is first opened.
    enabled_ = switch_value(read_setting(utf8_to_gbk(kNotifySettingKey))).value_or(true);
    box->setChecked(enabled_);
    // Each toggle is written to config.ini at once, so the choice holds for later runs.
    connect(box, &QCheckBox::toggled, this, [this](bool on) {
        enabled_ = on;
        write_setting(utf8_to_gbk(kNotifySettingKey), switch_text(on));
    });
    showTitle();
}

void BatchNotices::phaseChanged()
{
    const BatchRunner::Phase phase = runner_->phase();
    // Only the change into WaitingForUser notifies; further phaseChanged signals while still
    // waiting send nothing.
    if (phase == BatchRunner::Phase::WaitingForUser && lastPhase_ != phase) {
        // The status says what the site asks for: a sign-in or a slider check.
        send(u"批量采集已暂停，等待您操作"_s,
             runner_->statusText() + u"（在浏览器窗口中完成后会自动继续）"_s);
    }
    lastPhase_ = phase;
    showTitle();
}

void BatchNotices::ended(bool complete)
{
    // The phase is taken here too, so that a later wait in a new batch counts as a change again.
    lastPhase_ = runner_->phase();
    showTitle();
    const Batch* batch = runner_->batch();
    if (!batch) {
        return;
    }
    // A zero pause is passed because only the counts are used, not the time left.
    const BatchProgress p = batch->progress(runner_->now(), std::chrono::seconds(0));
    const QString counts = u"完成 %1 个，失败 %2 个，剩余 %3 个"_s.arg(p.done).arg(p.failed).arg(p.left);
    if (complete) {
        send(u"批量采集已结束"_s, counts);
    } else if (!runner_->error().empty()) {
        send(u"批量采集出错停止"_s, to_qstring(runner_->error()) + u"\n"_s + counts);
    }
    // A stop the user asked for needs no word: they are at the window.
}

void BatchNotices::showTitle()
{
    if (!window_ || !runner_) {
        return;
    }
    const Batch* batch = runner_->batch();
    // An idle runner or one with no batch gives the plain title.
    if (!runner_->active() || !batch) {
        window_->setWindowTitle(batch_window_title(false, 0, 0));
        return;
    }
    const BatchProgress p = batch->progress(runner_->now(), std::chrono::seconds(0));
    // Failed products count as finished: 30 done and 7 failed of 120 gives "批量采集 37/120".
    window_->setWindowTitle(batch_window_title(true, p.done + p.failed, p.total));
}

void BatchNotices::send(const QString& summary, const QString& body)
{
    // Nothing is sent while the box is off or when there is no notifier.
    if (enabled_ && notifier_) {
        notifier_->notify(summary, body);
    }
}

BatchNotices& install_batch_notices(ui::MainWindow& main, BatchRunner& runner, BatchPanel& panel)
{
    return ui::installOnce<BatchNotices>(main, main, runner, panel, ui::make_desktop_notifier());
}

} // namespace qv::batch

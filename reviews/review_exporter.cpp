/*
 * Runs 导出评论… on the window thread. exportReviews asks for a folder and, if needed, whether to
 * overwrite. exportTo builds the plan, prepares the folder and submits one job per photo to the
 * TransferRunner, whose results come back queued to this object. photoArrived tallies each result
 * and removes it from pending_. When pending_ empties, finish copies the tallies into report_,
 * writes the table naming only the written photos, reports and emits finished(). cancel and finish
 * both clear the tallies, and running() reads them, so running() is true only between a submit and
 * the last arrival.
 */
#include "reviews/review_exporter.h"

#include "common/files.h"
#include "common/gbk.h"
#include "reviews/browser_logic.h"
#include "ui/controls.h"
#include "ui/install_once.h"
#include "ui/main_window.h"
#include "ui/notice.h"
#include "ui/qtext.h"

#include <QAction>
#include <QFileDialog>
#include <QMessageBox>

namespace qv::reviews {

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

// Converted through UTF-16 so a Chinese folder name reaches the notice without passing through a
// narrow encoding.
QString shown(const fs::path& folder)
{
    return QString::fromStdU16String(folder.u16string());
}

} // namespace

ReviewExporter::ReviewExporter(ui::MainWindow& main, ReviewsController& reviews)
    : QObject(&main), window_(main), main_(main.controls()), reviews_(&reviews)
{
    // A cancelled dialog returns an empty string, which becomes an empty path; exportReviews
    // treats that as "do nothing".
    askFolder_ = [this]() -> fs::path {
        const QString chosen = QFileDialog::getExistingDirectory(&window_, u"选择导出评论的文件夹"_s);
        return chosen.isEmpty() ? fs::path() : fs::path(chosen.toStdU16String());
    };
    askOverwrite_ = [this](const fs::path& folder) {
        return QMessageBox::question(&window_, u"导出评论"_s,
                                     u"【%1】中已有导出的评论，要覆盖吗？"_s.arg(shown(folder))) ==
               QMessageBox::Yes;
    };
    // Each job's completion is posted to this object with a queued call, so photoArrived and
    // finish only ever run on this object's thread.
    runner_ = std::make_unique<TransferRunner>([this](std::function<void()> delivery) {
        QMetaObject::invokeMethod(this, std::move(delivery), Qt::QueuedConnection);
    });
    connect(main_.exportReviews, &QAction::triggered, this, &ReviewExporter::exportReviews);
}

ReviewExporter::~ReviewExporter() = default;

// A null asker leaves the current one in place, so a test can replace just one of the two.
void ReviewExporter::setAskers(FolderAsker folder, OverwriteAsker overwrite)
{
    if (folder) {
        askFolder_ = std::move(folder);
    }
    if (overwrite) {
        askOverwrite_ = std::move(overwrite);
    }
}

void ReviewExporter::exportReviews()
{
    // A second request while an export runs is refused with a status message; the running export
    // is not cancelled.
    if (running()) {
        ui::showStatus(main_.statusBar, u"正在导出评论，请稍等！"_s, kStatusWidth);
        return;
    }
    // reviews_ is a QPointer, null once the controller is gone, which counts as nothing to export.
    if (!reviews_ || reviews_->collected().records.empty()) {
        ui::show_notice(u"没有可导出的评论，请先一键采集！"_s, {}, {}, nullptr, 0);
        return;
    }
    const fs::path folder = askFolder_();
    if (folder.empty()) {
        return;
    }
    // The overwrite question is asked only when 评论.csv or the 图片 folder is already there.
    if (export_exists(folder) && !askOverwrite_(folder)) {
        return;
    }
    exportTo(folder, ui::Reporting::Notices);
}

void ReviewExporter::exportTo(const fs::path& folder, ui::Reporting reporting)
{
    // Any earlier export is stopped and its tallies cleared before report_ is reset, so the new
    // export counts from zero.
    cancel();
    reporting_ = reporting;
    report_ = {};
    report_.folder = folder;
    const bool notices = reporting == ui::Reporting::Notices;
    plan_ = reviews_ ? plan_export(reviews_->collected()) : ExportPlan{};
    // The table comes last, when it is known which photos were written.
    if (plan_.rows.empty() || !prepare_export_folder(folder)) {
        if (notices) {
            ui::show_notice(u"评论导出失败：无法写入【%1】，请检查文件夹权限！"_s.arg(shown(folder)), {}, {},
                            nullptr, 0);
        }
        emit finished();
        return;
    }
    // Minus the header row.
    report_.reviews = plan_.rows.size() - 1;
    report_.off_site = plan_.off_site;
    report_.over_limit = plan_.over_limit;
    total_ = plan_.photos.size();
    written_ = 0;
    failed_.clear();
    unwritten_.clear();
    // Arrivals are matched by file name, which is unique within a plan because each (序号, k) pair
    // occurs once.
    pending_ = plan_.photos;
    if (pending_.empty()) {
        // With no photos to read, the table is written straight away.
        finish();
        return;
    }
    if (notices) {
        ui::showStatus(main_.statusBar, u"正在导出评论图片（共 %1 张）…"_s.arg(total_), kStatusWidth);
    }
    // Each photo is read and written on the runner's worker: the window thread only counts
    // them, so hundreds of photos that arrive together never hold it up.
    const fs::path photoFolder =
        report_.folder / fs::path(std::u8string(reinterpret_cast<const char8_t*>(kExportPhotoFolder)));
    for (const ExportPhoto& photo : plan_.photos) {
        // The job captures the address, full target path and transfer settings by value, so the
        // worker touches no member. The stop token lets cancel_all end a read in progress.
        runner_->submit(
            [address = photo.address, file = photoFolder / photo.file_name,
             settings = current_transfer_settings()](const StopToken& stop) {
                PhotoSaved saved;
                const PictureOutcome outcome = read_picture_outcome(address, FetchControl{settings, stop});
                // Writing is tried only after a successful read; a failed read leaves written at
                // its default.
                saved.read = outcome.ok();
                if (saved.read) {
                    saved.written = write_native_file(
                        file, std::string_view(reinterpret_cast<const char*>(outcome.bytes.data()),
                                               outcome.bytes.size()));
                }
                return saved;
            },
            [this, photo](const PhotoSaved& saved) { photoArrived(photo, saved); });
    }
}

void ReviewExporter::cancel()
{
    // No finished() follows, and report_ keeps whatever the cancelled export had filled in.
    runner_->cancel_all();
    pending_.clear();
    total_ = 0;
    written_ = 0;
    failed_.clear();
    unwritten_.clear();
}

void ReviewExporter::photoArrived(const ExportPhoto& photo, const PhotoSaved& saved)
{
    // Removes this photo's entry so the export can tell when the last one has arrived.
    std::erase_if(pending_, [&](const ExportPhoto& p) { return p.file_name == photo.file_name; });
    if (!saved.read) {
        failed_.push_back(photo.file_name + " (" + photo.address + ")");
    } else if (!saved.written) {
        unwritten_.push_back(photo.file_name + "（" + gbk_to_utf8(saved.written.reason()) + "）");
    } else {
        ++written_;
        report_.files.push_back(photo.file_name);
    }
    // Whichever result comes last, success or failure, triggers the single call to finish().
    if (pending_.empty()) {
        finish();
    }
}

void ReviewExporter::finish()
{
    // The tallies move into report_ and are reset before the table is written and finished() is
    // emitted, so running() is already false for any listener.
    report_.photos = written_;
    report_.failed = failed_;
    report_.unwritten = unwritten_;
    // The export is over: running() is false from here on.
    total_ = 0;
    written_ = 0;
    failed_.clear();
    unwritten_.clear();
    report_.table_written =
        static_cast<bool>(write_export_csv(report_.folder, rows_with_photos(plan_, report_.files)));
    // Photos already written stay in the folder; only a notice is shown, and only when reporting
    // with notices.
    if (!report_.table_written) {
        if (reporting_ == ui::Reporting::Notices) {
            ui::show_notice(u"评论导出失败：无法写入【%1】，请检查文件夹权限！"_s.arg(shown(report_.folder)),
                            {}, {}, nullptr, 0);
        }
        emit finished();
        return;
    }
    if (reporting_ == ui::Reporting::Notices) {
        // The notice names every photo that could not be read or written, then gives the off-site
        // and over-limit counts.
        QString text = u"已导出 %1 条评论、%2 张图片，保存在【%3】"_s.arg(report_.reviews)
                           .arg(report_.photos)
                           .arg(shown(report_.folder));
        if (!report_.failed.empty()) {
            text += u"\n以下 %1 张图片未能读取："_s.arg(report_.failed.size());
            for (const std::string& name : report_.failed) {
                text += u'\n' + QString::fromStdString(name);
            }
        }
        if (report_.off_site > 0) {
            text += u"\n另有 %1 张图片不在网站的图片服务器上，没有读取"_s.arg(report_.off_site);
        }
        if (report_.over_limit > 0) {
            text += u"\n一次最多导出 %1 张图片，其余 %2 张没有读取"_s.arg(kMaxExportPhotos)
                        .arg(report_.over_limit);
        }
        if (!report_.unwritten.empty()) {
            text += u"\n以下 %1 张图片未能写入："_s.arg(report_.unwritten.size());
            for (const std::string& name : report_.unwritten) {
                text += u'\n' + QString::fromStdString(name);
            }
        }
        ui::showStatus(main_.statusBar, u"评论导出完成！"_s, kStatusWidth);
        ui::show_notice(text, {}, {}, nullptr, 0);
    }
    emit finished();
}

ReviewExporter& install_review_exporter(ui::MainWindow& main, ReviewsController& reviews)
{
    return ui::installOnce<ReviewExporter>(main, main, reviews);
}

} // namespace qv::reviews

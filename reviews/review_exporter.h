#pragma once
// 导出评论…: the reviews of the last collection into a folder the user picks, as
// 评论.csv and a 图片 folder with their photos, read at export time on the transfer
// worker. A notice says what was written and names every photo that could not be read
// or written; the table names only the photo files that are there.

#include "common/files.h"
#include "common/transfer_runner.h"
#include "reviews/review_export.h"
#include "ui/notice.h"

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace qv::ui {
class MainWindow;
struct MainControls;
} // namespace qv::ui

namespace qv::reviews {

class ReviewsController;

// What the last export wrote.
struct ExportReport
{
    std::filesystem::path folder;
    bool table_written = false; // 评论.csv (naming only the photos written) and the photo folder
    std::size_t reviews = 0;
    std::size_t photos = 0;             // photos written
    std::vector<std::string> failed;    // "<file> (<address>)" for each photo not read
    std::vector<std::string> unwritten; // "<file>（<why>）" for each photo read but not written
    std::vector<std::string> files;     // photo file names written, inside the photo folder
    std::size_t off_site = 0;           // photos on other servers than the site's, not read
    std::size_t over_limit = 0;         // photos past kMaxExportPhotos, not read
};

class ReviewExporter final : public QObject
{
    Q_OBJECT
public:
    // A folder chosen by the user; empty when cancelled.
    using FolderAsker = std::function<std::filesystem::path()>;
    // Whether an earlier export in that folder may be overwritten.
    using OverwriteAsker = std::function<bool(const std::filesystem::path& folder)>;

    ReviewExporter(ui::MainWindow& main, ReviewsController& reviews);
    ~ReviewExporter() override;

    // Dialogs unless a test puts others here.
    void setAskers(FolderAsker folder, OverwriteAsker overwrite);

    // 导出评论…: asks for a folder (and whether to overwrite an earlier export there).
    void exportReviews();
    // Writes the last collection's reviews into `folder`, asking nothing; an earlier
    // export there is replaced. finished() follows, also when there is nothing to write
    // or the table could not be written; report() then says what was written. Quiet
    // reporting shows no notice or status.
    void exportTo(const std::filesystem::path& folder, ui::Reporting reporting);
    const ExportReport& report() const { return report_; }
    // Ends an export at once: photos not read yet are left out, and finished() does not
    // follow.
    void cancel();

    bool running() const
    {
        return !pending_.empty() || written_ + failed_.size() + unwritten_.size() < total_;
    }

signals:
    // An export has ended (its notice shown).
    void finished();

private:
    // How one photo of the export ended, on the worker that read and wrote it.
    struct PhotoSaved
    {
        bool read = false;
        WriteResult written;
    };
    void photoArrived(const ExportPhoto& photo, const PhotoSaved& saved);
    void finish();

    ui::MainWindow& window_;
    const ui::MainControls& main_;
    QPointer<ReviewsController> reviews_;
    FolderAsker askFolder_;
    OverwriteAsker askOverwrite_;
    std::unique_ptr<TransferRunner> runner_;

    ui::Reporting reporting_ = ui::Reporting::Notices;
    ExportReport report_;
    std::size_t total_ = 0;
    std::size_t written_ = 0;
    std::vector<std::string> failed_;
    std::vector<std::string> unwritten_;
    std::vector<ExportPhoto> pending_;
    ExportPlan plan_;
};

// Attaches 导出评论… once; a second call answers the one installed.
ReviewExporter& install_review_exporter(ui::MainWindow& main, ReviewsController& reviews);

} // namespace qv::reviews

#pragma once
// 导出评论…: the reviews of the last collection into a folder the user picks, as
// 评论.csv and a 图片 folder with their photos, read at export time on the transfer
// worker. A notice says what was written and names every photo that could not be read.

#include "common/transfer_runner.h"
#include "reviews/review_export.h"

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

    void exportReviews();
    bool running() const { return !pending_.empty() || written_ + failed_.size() < total_; }

signals:
    // An export has ended (its notice shown).
    void finished();

private:
    void photoArrived(const ExportPhoto& photo, const PictureOutcome& outcome);
    void finish();

    ui::MainWindow& window_;
    const ui::MainControls& main_;
    QPointer<ReviewsController> reviews_;
    FolderAsker askFolder_;
    OverwriteAsker askOverwrite_;
    std::unique_ptr<TransferRunner> runner_;

    std::filesystem::path folder_;
    std::size_t reviewCount_ = 0;
    std::size_t total_ = 0;
    std::size_t written_ = 0;
    std::vector<std::string> failed_;
    std::vector<ExportPhoto> pending_;
};

// Attaches 导出评论… once; a second call answers the one installed.
ReviewExporter& install_review_exporter(ui::MainWindow& main, ReviewsController& reviews);

} // namespace qv::reviews

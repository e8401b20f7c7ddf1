#pragma once
// 批量 → 批量采集…: the batch window's behaviour. It keeps the list of products the user
// gathers (pasted, loaded from a .txt or .csv file, dropped), the output folder and what
// to make (kept in config.ini), and shows the batch engine's progress: a row per
// product with its state, the counts and the time left.

#include "batch/batch.h"
#include "batch/batch_runner.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <vector>

namespace qv::ui {
class BatchWindow;
class MainWindow;
struct BatchControls;
} // namespace qv::ui

namespace qv::batch {

class BatchPanel final : public QObject
{
    Q_OBJECT
public:
    // Whether the running batch may be stopped to close its window.
    using StopAsker = std::function<bool()>;

    BatchPanel(ui::MainWindow& main, BatchRunner& runner);
    ~BatchPanel() override;

    // The window, made on first use.
    ui::BatchWindow& window();
    // Shows the window in front.
    void open();

    // Adds the products of a pasted text or of files (.txt, .csv) to the list; products
    // already there are left out. The status line says what was added and skipped.
    void addText(const QString& text);
    void addFiles(const QStringList& paths);
    // The list as it stands (before a start; afterwards the batch's own order).
    const std::vector<batch::BatchEntry>& entries() const { return entries_; }

    // 开始 / 继续.
    void startOrResume();

    // A dialog unless a test puts another here.
    void setStopAsker(StopAsker asker) { askStop_ = std::move(asker); }

private:
    void build();
    void addList(const batch::AddressList& list, const QString& source);
    void showFolderState();
    void showProducts();
    void showRow(int row, const batch::ProductRecord& product);
    void appendEntryRow(const batch::BatchEntry& entry);
    void updateRunning();
    void updateCounts();
    void showProgress(int finished, int total);
    void saveSettings();
    void setStatus(const QString& text);
    BatchSteps steps() const;
    std::filesystem::path folder() const;

    ui::MainWindow& main_;
    QPointer<BatchRunner> runner_;
    QPointer<ui::BatchWindow> window_; // made on first use; a child window of the main window
    std::vector<batch::BatchEntry> entries_;
    int folderFinished_ = 0; // products finished in the chosen folder's batch, before a start
    QTimer clock_;           // refreshes the time left while a batch runs
    StopAsker askStop_;
};

// Attaches 批量采集… to the main window's menu, once.
BatchPanel& install_batch_panel(ui::MainWindow& main, BatchRunner& runner);

// The time left as the window shows it: "约 40 秒", "约 2 分 5 秒", "约 1 小时 3 分".
QString time_left_text(std::chrono::milliseconds left);

} // namespace qv::batch

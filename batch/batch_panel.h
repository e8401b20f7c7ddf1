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

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace qv {
class TransferRunner;
}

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
    // already there are left out. They are read off the window thread and added when
    // read, in the order given; the status line then says what was added and skipped.
    void addText(const QString& text);
    void addFiles(const QStringList& paths);
    // Whether lists or the chosen folder's state are still being read.
    bool reading() const { return reading_ > 0; }
    // The list as it stands (before a start; afterwards the batch's own order).
    const std::vector<batch::BatchEntry>& entries() const { return entries_; }

    // 开始 / 继续. Pressed while lists are being read, it starts once they are in.
    void startOrResume();

    // A dialog unless a test puts another here.
    void setStopAsker(StopAsker asker) { askStop_ = std::move(asker); }

signals:
    // The window was made (on first use), its controls in place.
    void windowMade(ui::BatchWindow& window);

private:
    struct ReadList;
    struct FolderLook;
    struct OpenedBatch;

    void build();
    void readList(std::function<batch::AddressList()> read, const QString& source);
    void addList(ReadList read, const QString& source);
    void startOpened(OpenedBatch opened);
    void showFolderState();
    void showFolder(FolderLook look);
    void showProducts();
    void showRow(int row, const batch::ProductRecord& product);
    void readDone();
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
    std::unordered_set<std::string> listed_;    // the item ids in entries_
    std::unordered_set<std::string> folderIds_; // the item ids of the folder's batch the table shows
    int folderFinished_ = 0;       // products finished in the chosen folder's batch, before a start
    int reading_ = 0;              // reads submitted and not yet applied
    bool startAsked_ = false;      // 开始 was pressed while reading: start when the reads are in
    bool opening_ = false;         // 开始 opens the folder's batch off the window thread
    std::uint64_t folderLook_ = 0; // the latest look at the folder; older ones are not shown
    QTimer clock_;                 // refreshes the time left while a batch runs
    QString notice_;               // what opening the folder's damaged state recovered
    StopAsker askStop_;
    // Reads lists and the folder's state off the window thread. Last, so that it is
    // gone (and delivers nothing) before the rest of the panel.
    std::unique_ptr<TransferRunner> reader_;
};

// Attaches 批量采集… to the main window's menu, once.
BatchPanel& install_batch_panel(ui::MainWindow& main, BatchRunner& runner);

// The time left as the window shows it: "约 40 秒", "约 2 分 5 秒", "约 1 小时 3 分".
QString time_left_text(std::chrono::milliseconds left);

} // namespace qv::batch

#pragma once
// The batch window (批量采集): the list of products to collect, where their files go,
// what to make for each, the buttons that start, pause and stop the batch, and its
// progress. It only lays out and passes on what is dropped on it; the batch's behaviour
// attaches to its controls through controls().

#include "ui/batch_table.h"

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableView;

namespace qv::ui {

struct BatchControls
{
    // --- The list
    QPlainTextEdit* addressInput = nullptr; // 商品地址: addresses or item ids, one a line
    QPushButton* addButton = nullptr;       // "添加到列表"
    QPushButton* loadFileButton = nullptr;  // "从文件导入…" (.txt or .csv)
    QPushButton* clearButton = nullptr;     // "清空列表"
    QTableView* table = nullptr;            // a row per product: see BatchColumn
    BatchTableModel* rows = nullptr;        // what the table shows

    // --- Where and what
    QLineEdit* outputFolder = nullptr;         // 输出文件夹
    QPushButton* chooseFolderButton = nullptr; // "选择…"
    QCheckBox* makeCard = nullptr;             // "优惠券图片"
    QCheckBox* makeReviews = nullptr;          // "评论"
    QCheckBox* makeGifs = nullptr;             // "合成图片"
    QSpinBox* gifCount = nullptr;              // how many photos to compose, 1-3
    QSpinBox* pauseSeconds = nullptr;          // the pause between products, in seconds
    QCheckBox* notify = nullptr;               // desktop notifications of the batch's end and pauses

    // --- Running
    QPushButton* startButton = nullptr; // "开始" (also "继续" after a pause)
    QPushButton* pauseButton = nullptr; // "暂停"
    QPushButton* stopButton = nullptr;  // "停止"
    QProgressBar* progress = nullptr;   // products finished of all
    QLabel* counts = nullptr;           // done, failed, left and the time left
    QLabel* status = nullptr;           // what the batch is doing now
};

class BatchWindow final : public QWidget
{
    Q_OBJECT
public:
    // A window of its own, closed with `owner` (the main window).
    explicit BatchWindow(QWidget* owner = nullptr);
    ~BatchWindow() override;

    const BatchControls& controls() const { return controls_; }

signals:
    // Files (local paths) or text dropped anywhere on the window.
    void filesDropped(const QStringList& paths);
    void textDropped(const QString& text);
    // A close was asked for; the handler accepts it with `accept = true` (the default).
    void closeRequested(bool& accept);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    BatchControls controls_;
};

} // namespace qv::ui

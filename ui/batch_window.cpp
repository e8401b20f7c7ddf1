/*
 * Builds the batch window from three parts that fill one BatchControls, kept as controls_, with
 * pointers to every widget so that other code can connect and read them. The helpers create the
 * widgets, place them in layouts and return the part, which the window's layout then owns. The
 * window itself only turns dropped files or text into signals and asks through closeRequested
 * whether it may close.
 */
#include "ui/batch_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace qv::ui {

using namespace Qt::StringLiterals;

namespace {

// The object name is set apart from the caption: for the file import and folder choice buttons the
// caption carries an ellipsis that the name does not.
QPushButton* button(const QString& text, const QString& name)
{
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    return b;
}

QWidget* listPart(BatchControls& c)
{
    auto* box = new QGroupBox(u"商品列表"_s);
    auto* layout = new QVBoxLayout(box);

    c.addressInput = new QPlainTextEdit;
    c.addressInput->setObjectName(u"批量地址"_s);
    c.addressInput->setPlaceholderText(u"每行一个商品地址或商品ID，也可以把 .txt / .csv 文件拖到本窗口"_s);
    c.addressInput->setMaximumHeight(90);
    c.addressInput->setAcceptDrops(false); // drops go to the window, which adds them to the list
    layout->addWidget(c.addressInput);

    auto* row = new QHBoxLayout;
    c.addButton = button(u"添加到列表"_s, u"添加到列表"_s);
    c.loadFileButton = button(u"从文件导入…"_s, u"从文件导入"_s);
    c.clearButton = button(u"清空列表"_s, u"清空列表"_s);
    row->addWidget(c.addButton);
    row->addWidget(c.loadFileButton);
    row->addStretch();
    row->addWidget(c.clearButton);
    layout->addLayout(row);

    c.table = new QTableView;
    c.table->setObjectName(u"批量商品"_s);
    // The model is parented to the table, so it is deleted with the table.
    c.rows = new BatchTableModel(c.table);
    c.table->setModel(c.rows);
    c.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    c.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Like the address input, the table refuses drops, so they reach the window's dropEvent.
    c.table->setAcceptDrops(false);
    // A fixed row height keeps the vertical header from sizing rows by their contents, so a long
    // list costs no per-row measuring.
    c.table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    c.table->verticalHeader()->setDefaultSectionSize(22);
    QHeaderView* header = c.table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Only the first four columns get a width; the reason column takes the rest.
    header->setStretchLastSection(true);
    c.table->setColumnWidth(kAddressColumn, 220);
    c.table->setColumnWidth(kItemIdColumn, 110);
    c.table->setColumnWidth(kTitleColumn, 220);
    c.table->setColumnWidth(kStateColumn, 60);
    layout->addWidget(c.table, 1);
    return box;
}

QWidget* settingsPart(BatchControls& c)
{
    auto* box = new QGroupBox(u"输出"_s);
    auto* form = new QFormLayout(box);

    auto* folderRow = new QHBoxLayout;
    c.outputFolder = new QLineEdit;
    c.outputFolder->setObjectName(u"输出文件夹"_s);
    c.outputFolder->setPlaceholderText(u"每个商品一个文件夹，放在这里"_s);
    c.chooseFolderButton = button(u"选择…"_s, u"选择输出文件夹"_s);
    folderRow->addWidget(c.outputFolder, 1);
    folderRow->addWidget(c.chooseFolderButton);
    form->addRow(u"输出文件夹："_s, folderRow);

    auto* makeRow = new QHBoxLayout;
    c.makeCard = new QCheckBox(u"优惠券图片"_s);
    c.makeCard->setObjectName(u"批量优惠券图片"_s);
    c.makeReviews = new QCheckBox(u"评论"_s);
    c.makeReviews->setObjectName(u"批量评论"_s);
    c.makeGifs = new QCheckBox(u"合成图片，前"_s);
    c.makeGifs->setObjectName(u"批量合成图片"_s);
    c.gifCount = new QSpinBox;
    c.gifCount->setObjectName(u"合成张数"_s);
    c.gifCount->setRange(1, 3);
    c.gifCount->setSuffix(u" 张"_s);
    makeRow->addWidget(c.makeCard);
    makeRow->addWidget(c.makeReviews);
    makeRow->addWidget(c.makeGifs);
    makeRow->addWidget(c.gifCount);
    makeRow->addStretch();
    form->addRow(u"每个商品制作："_s, makeRow);

    c.pauseSeconds = new QSpinBox;
    c.pauseSeconds->setObjectName(u"商品间隔"_s);
    // Zero is allowed and means no pause between products.
    c.pauseSeconds->setRange(0, 600);
    c.pauseSeconds->setSuffix(u" 秒（随机浮动）"_s);
    c.pauseSeconds->setMaximumWidth(180);
    form->addRow(u"商品之间停顿："_s, c.pauseSeconds);

    c.notify = new QCheckBox(u"结束、需要登录或验证、出错停止时发送桌面通知"_s);
    c.notify->setObjectName(u"批量桌面通知"_s);
    form->addRow(u"提醒："_s, c.notify);
    return box;
}

QWidget* runPart(BatchControls& c)
{
    auto* part = new QWidget;
    auto* layout = new QVBoxLayout(part);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* row = new QHBoxLayout;
    c.startButton = button(u"开始"_s, u"开始"_s);
    c.pauseButton = button(u"暂停"_s, u"暂停"_s);
    c.stopButton = button(u"停止"_s, u"停止"_s);
    c.progress = new QProgressBar;
    c.progress->setObjectName(u"批量进度"_s);
    // Range 0 to 1 with value 0 shows "0 / 1", since the format prints the value over the maximum.
    c.progress->setRange(0, 1);
    c.progress->setValue(0);
    c.progress->setFormat(u"%v / %m"_s);
    row->addWidget(c.startButton);
    row->addWidget(c.pauseButton);
    row->addWidget(c.stopButton);
    row->addWidget(c.progress, 1);
    layout->addLayout(row);

    c.counts = new QLabel;
    c.counts->setObjectName(u"批量统计"_s);
    c.status = new QLabel;
    c.status->setObjectName(u"批量状态"_s);
    c.status->setWordWrap(true);
    layout->addWidget(c.counts);
    layout->addWidget(c.status);
    return part;
}

} // namespace

// Qt::Window makes this a separate top-level window even though it has an owner.
BatchWindow::BatchWindow(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName(u"批量采集"_s);
    setWindowTitle(u"批量采集"_s);
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    // Stretch 1 gives the product list all the extra height.
    layout->addWidget(listPart(controls_), 1);
    layout->addWidget(settingsPart(controls_));
    layout->addWidget(runPart(controls_));
    resize(780, 620);
}

BatchWindow::~BatchWindow() = default;

void BatchWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* mime = event->mimeData();
    // Anything other than links or text is not accepted, so no drop is offered.
    if (mime->hasUrls() || mime->hasText()) {
        event->acceptProposedAction();
    }
}

void BatchWindow::dropEvent(QDropEvent* event)
{
    const QMimeData* mime = event->mimeData();
    QStringList files;
    // Only local files are collected; other links are left out.
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) {
            files << url.toLocalFile();
        }
    }
    // Files win over text; links that are all non-local fall through to the text, if any.
    if (!files.isEmpty()) {
        emit filesDropped(files);
    } else if (mime->hasText()) {
        // Addresses dragged from a browser's address bar come as links and as text.
        emit textDropped(mime->text());
    } else {
        // Nothing usable was dropped, so the drop is left unaccepted.
        return;
    }
    event->acceptProposedAction();
}

void BatchWindow::closeEvent(QCloseEvent* event)
{
    bool accept = true;
    // accept is passed by reference: a slot that runs before emit returns can set it to false to
    // keep the window open; with no such slot the window closes.
    emit closeRequested(accept);
    if (accept) {
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace qv::ui

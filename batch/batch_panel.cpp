/*
 * Drives the batch window: it builds the window on first use, reads lists and folder states on a
 * worker, and hands an opened Batch to the BatchRunner. Lists pasted, dropped or loaded are merged
 * into entries_, with repeats dropped against listed_. A look at the output folder fills
 * folderIds_, so a gathered product the folder already holds is shown once, by the folder's row.
 * reading_ counts the worker jobs not yet applied; a start asked meanwhile waits in startAsked_
 * until the count reaches zero. The gathered list then goes to the worker, which opens the
 * folder's Batch with it, and the table follows the runner's signals from there.
 */
#include "batch/batch_panel.h"

#include "batch/state_store.h"
#include "common/files.h"
#include "common/gbk.h"
#include "common/settings.h"
#include "common/sites.h"
#include "common/transfer_runner.h"
#include "ui/batch_window.h"
#include "ui/install_once.h"
#include "ui/main_controls.h"
#include "ui/main_window.h"
#include "ui/qtext.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

namespace qv::batch {

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

// config.ini keys of the batch window.
constexpr const char* kFolderKey = "批量输出文件夹";
constexpr const char* kPauseKey = "批量间隔秒";
constexpr const char* kCardKey = "批量优惠券图片";
constexpr const char* kReviewsKey = "批量评论";
constexpr const char* kGifsKey = "批量合成张数";

constexpr int kDefaultPauseSeconds = 3;

QString setting(const char* key)
{
    return to_qstring(read_setting(utf8_to_gbk(key)));
}

// A missing or non-numeric value gives the fallback unclamped; a number is clamped, so "900" with
// 0..600 gives 600.
int setting_number(const char* key, int fallback, int low, int high)
{
    bool ok = false;
    const int value = setting(key).toInt(&ok);
    return ok ? std::clamp(value, low, high) : fallback;
}

QString native_text(const fs::path& path)
{
    // Goes through UTF-16 so folder names with non-ASCII characters are shown as they are.
    return QString::fromStdU16String(path.u16string());
}

QString state_text(batch::ProductState state)
{
    return to_qstring(batch::product_state_text(state));
}

QColor state_colour(batch::ProductState state)
{
    // Waiting products get a default-constructed, invalid colour.
    switch (state) {
    case batch::ProductState::Running:
        return QColor(0xfff4c2);
    case batch::ProductState::Done:
        return QColor(0xd9f2d9);
    case batch::ProductState::Failed:
        return QColor(0xf8d7d7);
    case batch::ProductState::Waiting:
        break;
    }
    return {};
}

ui::BatchRow shown_row(const batch::ProductRecord& product)
{
    ui::BatchRow row;
    // Five texts in this order: address, item id, title, state text, reason.
    row.texts = {to_qstring(product.address), to_qstring(product.item_id), to_qstring(product.title),
                 state_text(product.state), to_qstring(product.reason)};
    row.colour = state_colour(product.state);
    return row;
}

std::vector<ui::BatchRow> shown_rows(const std::vector<batch::ProductRecord>& products)
{
    std::vector<ui::BatchRow> rows;
    rows.reserve(products.size());
    for (const batch::ProductRecord& p : products) {
        rows.push_back(shown_row(p));
    }
    return rows;
}

ui::BatchRow waiting_row(const batch::BatchEntry& entry)
{
    // A fresh record holding only the address and id, so the state and the other texts are the
    // record's defaults.
    batch::ProductRecord product;
    product.address = entry.address;
    product.item_id = entry.item_id;
    return shown_row(product);
}

} // namespace

// A list as read on the worker, with the table row of each of its products.
struct BatchPanel::ReadList
{
    batch::AddressList list;
    std::vector<ui::BatchRow> rows;      // one per list.entries
    std::unordered_set<std::string> ids; // the item ids of list.entries, each once
};

// A batch opened on the worker for 开始; no batch when there was nothing to collect.
struct BatchPanel::OpenedBatch
{
    std::unique_ptr<batch::Batch> batch;
    std::vector<ui::BatchRow> rows;      // one per product, made on the worker too
    GbkText error;                       // why the folder's batch could not be opened
    std::vector<batch::BatchEntry> list; // the gathered list, given back
};

// The chosen folder's batch as read on the worker.
struct BatchPanel::FolderLook
{
    // Compared with folderLook_ when the look is delivered, so only the latest look is applied.
    std::uint64_t id = 0; // which look this is
    batch::SavedState state;
    std::vector<ui::BatchRow> rows; // one per state.products
};

QString time_left_text(std::chrono::milliseconds left)
{
    // Rounds up to whole seconds and clamps below at zero: 59,001 ms gives 60 s, "约 1 分 0 秒";
    // 3,725,000 ms gives 3725 s, "约 1 小时 2 分".
    const long long seconds = std::max<long long>(0, (left.count() + 999) / 1000);
    if (seconds < 60) {
        return u"约 %1 秒"_s.arg(seconds);
    }
    if (seconds < 3600) {
        return u"约 %1 分 %2 秒"_s.arg(seconds / 60).arg(seconds % 60);
    }
    return u"约 %1 小时 %2 分"_s.arg(seconds / 3600).arg(seconds % 3600 / 60);
}

BatchPanel::BatchPanel(ui::MainWindow& main, BatchRunner& runner)
    : QObject(&main), main_(main), runner_(&runner)
{
    // Asked from closeRequested while a batch runs; only Yes lets the window close and stops the
    // batch.
    askStop_ = [this] {
        return QMessageBox::question(
                   window_.data(), u"批量采集"_s,
                   u"批量采集正在进行，关闭窗口会停止批量采集（当前商品下次接着采集）。要停止吗？"_s) ==
               QMessageBox::Yes;
    };
    connect(main.controls().batchCollect, &QAction::triggered, this, &BatchPanel::open);
    connect(&runner, &BatchRunner::phaseChanged, this, [this] {
        // The batch's own words replace the status line only when it says something.
        if (window_ && !runner_->statusText().isEmpty()) {
            setStatus(notice_.isEmpty() ? runner_->statusText() : notice_ + u"。"_s + runner_->statusText());
        }
        updateRunning();
    });
    // The running product's title comes from the runner's current report while its record has none
    // yet.
    connect(&runner, &BatchRunner::productChanged, this, [this](std::size_t index) {
        const batch::Batch* batch = runner_->batch();
        // An index outside the batch's products is ignored.
        if (window_ && batch && index < batch->products().size()) {
            batch::ProductRecord shown = batch->products()[index];
            if (runner_->current() == index && shown.title.empty()) {
                shown.title = runner_->currentReport().title; // known once the page is read
            }
            showRow(static_cast<int>(index), shown);
            updateCounts();
        }
    });
    connect(&runner, &BatchRunner::ended, this, [this] { updateRunning(); });
    clock_.setInterval(1000);
    connect(&clock_, &QTimer::timeout, this, &BatchPanel::updateCounts);
    // Worker results are posted with a queued call to this object, so addList, showFolder and
    // startOpened run on the window's thread.
    reader_ = std::make_unique<TransferRunner>([this](std::function<void()> delivery) {
        QMetaObject::invokeMethod(this, std::move(delivery), Qt::QueuedConnection);
    });
}

BatchPanel::~BatchPanel() = default;

// Builds the window on first use, so methods that touch the controls call it first.
ui::BatchWindow& BatchPanel::window()
{
    if (!window_) {
        build();
    }
    return *window_;
}

void BatchPanel::open()
{
    ui::BatchWindow& w = window();
    w.show();
    w.raise();
    w.activateWindow();
}

void BatchPanel::build()
{
    window_ = new ui::BatchWindow(&main_);
    const ui::BatchControls& c = window_->controls();

    c.outputFolder->setText(setting(kFolderKey));
    c.pauseSeconds->setValue(setting_number(kPauseKey, kDefaultPauseSeconds, 0, 600));
    c.makeCard->setChecked(switch_value(read_setting(utf8_to_gbk(kCardKey))).value_or(true));
    c.makeReviews->setChecked(switch_value(read_setting(utf8_to_gbk(kReviewsKey))).value_or(true));
    // The stored count is 0 to 3, default 3; 0 leaves the box unchecked and the spinner disabled
    // at 1.
    const int gifs = setting_number(kGifsKey, 3, 0, 3);
    c.makeGifs->setChecked(gifs > 0);
    c.gifCount->setValue(std::max(gifs, 1));
    c.gifCount->setEnabled(gifs > 0);
    connect(c.makeGifs, &QCheckBox::toggled, c.gifCount, &QSpinBox::setEnabled);

    connect(c.addButton, &QPushButton::clicked, this, [this, c] {
        addText(c.addressInput->toPlainText());
        c.addressInput->clear();
    });
    connect(c.loadFileButton, &QPushButton::clicked, this, [this] {
        const QStringList files = QFileDialog::getOpenFileNames(window_.data(), u"导入商品列表"_s, {},
                                                                u"商品列表 (*.txt *.csv);;所有文件 (*)"_s);
        addFiles(files);
    });
    connect(c.clearButton, &QPushButton::clicked, this, [this] {
        // The reads cancelled here never reach readDone, so the count is zeroed with them, and a
        // start asked while reading is dropped too.
        reader_->cancel_all(); // lists still being read are not added after all
        reading_ = 0;
        startAsked_ = false;
        entries_.clear();
        listed_.clear();
        folderIds_.clear();
        folderFinished_ = 0;
        notice_.clear();
        window_->controls().rows->clear();
        setStatus({});
        updateRunning();
    });
    // Choosing a folder reads its state again; typing one does the same through editingFinished.
    connect(c.chooseFolderButton, &QPushButton::clicked, this, [this, c] {
        const QString chosen = QFileDialog::getExistingDirectory(
            window_.data(), u"选择批量采集的输出文件夹"_s, c.outputFolder->text());
        if (!chosen.isEmpty()) {
            c.outputFolder->setText(chosen);
            showFolderState();
        }
    });
    connect(c.outputFolder, &QLineEdit::editingFinished, this, &BatchPanel::showFolderState);
    connect(c.startButton, &QPushButton::clicked, this, &BatchPanel::startOrResume);
    connect(c.pauseButton, &QPushButton::clicked, this, [this] { runner_->pause(); });
    connect(c.stopButton, &QPushButton::clicked, this, [this] { runner_->stop(); });
    connect(window_.data(), &ui::BatchWindow::filesDropped, this, &BatchPanel::addFiles);
    connect(window_.data(), &ui::BatchWindow::textDropped, this, &BatchPanel::addText);
    connect(window_.data(), &ui::BatchWindow::closeRequested, this, [this](bool& accept) {
        // When no batch runs the close goes ahead without a question.
        if (!runner_ || !runner_->active()) {
            return;
        }
        accept = askStop_();
        if (accept) {
            runner_->stop();
        }
    });

    // A window built while the runner holds a batch shows that batch; otherwise it shows the
    // chosen folder's state.
    if (runner_ && runner_->batch()) {
        showProducts();
    } else {
        showFolderState();
    }
    updateRunning();
    // Emitted after the controls are set up, so BatchNotices can read and connect the notify box.
    emit windowMade(*window_);
}

fs::path BatchPanel::folder() const
{
    // Blank text gives an empty path: startOrResume refuses it and a folder look reads nothing.
    return fs::path(window_->controls().outputFolder->text().trimmed().toStdU16String());
}

BatchSteps BatchPanel::steps() const
{
    const ui::BatchControls& c = window_->controls();
    BatchSteps s;
    s.card = c.makeCard->isChecked();
    s.reviews = c.makeReviews->isChecked();
    // Zero animations when the box is off, whatever the spinner shows.
    s.gifs = c.makeGifs->isChecked() ? c.gifCount->value() : 0;
    return s;
}

void BatchPanel::setStatus(const QString& text)
{
    window().controls().status->setText(text);
}

void BatchPanel::addText(const QString& text)
{
    // The text and the site hosts are captured here and the parsing runs on the worker.
    readList([text, hosts = site_hosts()] { return batch::parse_address_text(from_qstring(text), hosts); },
             u"粘贴的内容"_s);
}

void BatchPanel::addFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        readList([file = fs::path(path.toStdU16String()),
                  hosts = site_hosts()] { return batch::read_address_file(file, hosts); },
                 path);
    }
}

void BatchPanel::readList(std::function<batch::AddressList()> read, const QString& source)
{
    window();
    // Lists are refused while a batch runs or is being opened, since the gathered list then
    // belongs to it.
    if (runner_ && (runner_->active() || opening_)) {
        setStatus(u"批量采集进行中，请先停止再修改列表"_s);
        return;
    }
    // Every job submitted to the worker is counted here and uncounted in readDone when its result
    // is applied.
    ++reading_;
    setStatus(u"正在读取商品列表…"_s);
    updateRunning();
    reader_->submit(
        [read = std::move(read)](const StopToken&) {
            // Built on the worker, so a long list's rows and id set cost the window thread
            // nothing.
            ReadList r;
            r.list = read();
            r.rows.reserve(r.list.entries.size());
            r.ids.reserve(r.list.entries.size());
            for (const batch::BatchEntry& entry : r.list.entries) {
                r.ids.insert(entry.item_id); // the reader lists each product once
                r.rows.push_back(waiting_row(entry));
            }
            return r;
        },
        [this, source](ReadList r) {
            addList(std::move(r), source);
            readDone();
        });
}

void BatchPanel::readDone()
{
    reading_ = std::max(0, reading_ - 1);
    // The deferred start runs only after the last outstanding job; std::exchange clears the
    // request so it is taken up once.
    if (reading_ == 0 && std::exchange(startAsked_, false)) {
        startOrResume();
        return;
    }
    updateRunning();
}

void BatchPanel::addList(ReadList read, const QString& source)
{
    // A list delivered after a batch has started is dropped.
    if (runner_ && runner_->active()) {
        setStatus(u"批量采集进行中，请先停止再修改列表"_s);
        return;
    }
    batch::AddressList& list = read.list;
    // A read error drops the whole list; nothing from it is added.
    if (!list.error.empty()) {
        setStatus(u"无法读取【%1】：%2"_s.arg(source, to_qstring(list.error)));
        return;
    }
    ui::BatchTableModel* table = window_->controls().rows;
    // After a batch the table shows its products while entries_ and folderIds_ are empty; the
    // first new list clears those rows.
    if (runner_ && runner_->batch() && table->rowCount() > 0 && entries_.empty() && folderIds_.empty()) {
        // The table shows a batch that ran; a new list starts from the folder's state.
        table->clear();
    }
    // The products and their rows are kept in place, without copies: a long list is
    // mostly new memory, and touching it twice is what would cost.
    int added = 0;
    int repeated = 0;
    std::size_t kept = 0;
    std::size_t shown = 0;
    // With nothing listed yet and no repeats inside the list (as many ids as entries), the list's
    // id set is taken whole and no per-entry insert is needed.
    const bool first = listed_.empty() && read.ids.size() == list.entries.size();
    if (first) {
        listed_ = std::move(read.ids); // nothing to check against
    } else {
        listed_.reserve(listed_.size() + list.entries.size());
    }
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        // Otherwise each id is inserted; a failed insert means an earlier list or this one already
        // had it.
        if (!first && !listed_.insert(list.entries[i].item_id).second) {
            ++repeated;
            continue;
        }
        ++added;
        // Two write positions compact in place: kept for entries, shown for rows. An entry the
        // folder holds keeps its entry but not its row. For A, B, C with B repeated and C in the
        // folder, the entries become A, C and the rows A.
        if (!folderIds_.contains(list.entries[i].item_id)) { // else the folder's row stands for it
            if (shown != i) {
                read.rows[shown] = std::move(read.rows[i]);
            }
            ++shown;
        }
        if (kept != i) {
            list.entries[kept] = std::move(list.entries[i]);
        }
        ++kept;
    }
    list.entries.resize(kept);
    read.rows.resize(shown);
    // The first list is moved in whole; later ones are appended by moving.
    if (entries_.empty()) {
        entries_ = std::move(list.entries);
    } else {
        entries_.insert(entries_.end(), std::make_move_iterator(list.entries.begin()),
                        std::make_move_iterator(list.entries.end()));
    }
    table->appendRows(std::move(read.rows));

    QString text = u"已添加 %1 个商品"_s.arg(added);
    // The lines of one kind of report, the first eight named.
    struct Lines
    {
        int count = 0;
        QStringList named;
    };
    Lines notProducts;
    Lines linksLeftOut;
    Lines linksTooLong;
    // Duplicates the reader found join the repeat count; other skipped lines are grouped by
    // reason.
    for (const batch::SkippedLine& s : list.skipped) {
        Lines* lines = &notProducts;
        switch (s.why) {
        case batch::SkippedLine::Why::Duplicate:
            ++repeated;
            continue;
        case batch::SkippedLine::Why::LinkLeftOut:
            lines = &linksLeftOut;
            break;
        case batch::SkippedLine::Why::LinkTooLong:
            lines = &linksTooLong;
            break;
        case batch::SkippedLine::Why::NotAProduct:
            break;
        }
        // Only the first eight line numbers are named: 11 such lines name eight, then " 等 11 行".
        if (++lines->count <= 8) {
            lines->named << u"第 %1 行"_s.arg(s.line);
        }
    }
    if (repeated > 0) {
        text += u"，%1 个重复的已略过"_s.arg(repeated);
    }
    const auto report = [&text](const Lines& lines, const QString& what) {
        if (lines.count > 0) {
            text += u"；%1：%2"_s.arg(what, lines.named.join(u"、"_s));
            if (lines.count > 8) {
                text += u" 等 %1 行"_s.arg(lines.count);
            }
        }
    };
    report(notProducts, u"不是商品地址，已略过"_s);
    report(linksLeftOut, u"推广链接不是一个网址，未采用"_s);
    report(linksTooLong, u"推广链接超过 %1 字节，二维码放不下"_s.arg(batch::kMaxQrLinkBytes));
    setStatus(text);
    updateCounts();
}

void BatchPanel::showRow(int row, const batch::ProductRecord& product)
{
    const ui::BatchControls& c = window().controls();
    c.rows->setRow(row, shown_row(product));
    // A running row is scrolled into view.
    if (product.state == batch::ProductState::Running) {
        c.table->scrollTo(c.rows->index(row, 0));
    }
}

void BatchPanel::showProducts()
{
    const batch::Batch* batch = runner_->batch();
    // Clearing folderIds_ (with entries_ empty) makes updateCounts show the batch's own progress.
    folderIds_.clear();
    window().controls().rows->setRows(shown_rows(batch->products()));
    updateCounts();
}

// A folder that holds a batch shows its products, so the user sees what is done before
// starting again; the list gathered so far is added to it at the start. The state file
// is read off the window thread; a later look (another folder typed meanwhile) wins.
void BatchPanel::showFolderState()
{
    if (runner_ && runner_->active()) {
        return;
    }
    // Each look gets a new id; a look delivered after a newer one was asked is ignored by
    // showFolder.
    const std::uint64_t id = ++folderLook_;
    notice_.clear();
    ++reading_;
    updateRunning();
    reader_->submit(
        [id, f = folder()](const StopToken&) {
            FolderLook look;
            look.id = id;
            // An empty folder gives an empty state and no rows, so the table shows only the
            // gathered entries.
            if (!f.empty()) {
                look.state = batch::read_saved_state(f);
                look.rows = shown_rows(look.state.products);
            }
            return look;
        },
        [this](FolderLook look) {
            showFolder(std::move(look));
            readDone();
        });
}

void BatchPanel::showFolder(FolderLook look)
{
    // A stale look, or one arriving while a batch runs, changes nothing; readDone is still called
    // after it.
    if (look.id != folderLook_ || (runner_ && runner_->active())) {
        return;
    }
    const batch::SavedState& state = look.state;
    folderIds_.clear();
    folderFinished_ = 0;
    for (const batch::ProductRecord& p : state.products) {
        folderIds_.insert(p.item_id);
        // Done and failed products count as finished for the progress bar shown before starting.
        if (p.state == batch::ProductState::Done || p.state == batch::ProductState::Failed) {
            ++folderFinished_;
        }
    }
    // The table: the folder's products, then the gathered ones it does not hold.
    std::vector<ui::BatchRow> rows = std::move(look.rows);
    for (const batch::BatchEntry& entry : entries_) {
        if (!folderIds_.contains(entry.item_id)) {
            rows.push_back(waiting_row(entry));
        }
    }
    window_->controls().rows->setRows(std::move(rows));
    updateCounts();

    const QString file = native_text(batch::batch_state_file(folder()));
    // The table is still filled; only the status says the state file could not be read.
    if (!state.error.empty()) {
        setStatus(u"【%1】中的批量状态文件无法读取"_s.arg(file));
        return;
    }
    // A folder without a batch leaves the status line as it was.
    if (!state.found) {
        return;
    }
    const auto done = std::count_if(state.products.begin(), state.products.end(),
                                    [](const auto& p) { return p.state == batch::ProductState::Done; });
    QString text = u"这个文件夹里已有批量采集：%1 个商品，已完成 %2 个；点击【开始】从未完成的商品接着采集"_s
                       .arg(state.products.size())
                       .arg(done);
    if (state.damaged) {
        // Told here, before anything is started: what is damaged and what can be recovered.
        text = to_qstring(state.notice).replace(u"批量状态文件"_s, u"批量状态文件【%1】"_s.arg(file)) +
               u"。"_s + text;
    }
    setStatus(text);
}

void BatchPanel::saveSettings()
{
    const ui::BatchControls& c = window_->controls();
    const BatchSteps s = steps();
    // The window's choices are saved at each start.
    write_setting(utf8_to_gbk(kFolderKey), from_qstring(c.outputFolder->text().trimmed()));
    write_setting(utf8_to_gbk(kPauseKey), format_integer(c.pauseSeconds->value()));
    write_setting(utf8_to_gbk(kCardKey), switch_text(s.card));
    write_setting(utf8_to_gbk(kReviewsKey), switch_text(s.reviews));
    write_setting(utf8_to_gbk(kGifsKey), format_integer(s.gifs));
}

void BatchPanel::startOrResume()
{
    window();
    // The start button doubles as resume: when paused, or when a pause was asked and has not taken
    // effect yet.
    if (runner_->phase() == BatchRunner::Phase::Paused || (runner_->active() && runner_->pauseAsked())) {
        runner_->resume();
        return;
    }
    if (runner_->active()) {
        return;
    }
    // Pending reads defer the start instead of opening the folder without them.
    if (reading()) {
        startAsked_ = true; // taken up when the last read is applied
        setStatus(u"正在读取商品列表，读完即开始"_s);
        return;
    }
    const fs::path f = folder();
    if (f.empty()) {
        setStatus(u"请先选择输出文件夹"_s);
        return;
    }
    saveSettings();
    // The folder's state is opened (a CSV state of the earlier versions taken up, the
    // gathered list added) on the reader's worker; the batch starts when it is open.
    ++reading_;
    opening_ = true;
    setStatus(u"正在打开输出文件夹里的批量状态…"_s);
    updateRunning();
    reader_->submit(
        // The gathered list goes to the worker whole (100,000 products are not copied here)
        // and comes back when no batch starts.
        [f, list = std::make_shared<std::vector<batch::BatchEntry>>(std::move(entries_))](const StopToken&) {
            OpenedBatch opened;
            std::error_code ec;
            // With no gathered list and neither a database nor a CSV state file, there is nothing
            // to open; an exists error counts as absent.
            if (list->empty() && !fs::exists(batch::batch_database_file(f), ec) &&
                !fs::exists(batch::batch_state_file(f), ec)) {
                return opened; // nothing to collect
            }
            // Opened on the worker because open reads and writes files.
            opened.batch = std::make_unique<batch::Batch>(f);
            if (!opened.batch->open(*list)) {
                opened.error = opened.batch->error();
            }
            // The list is handed back even when the open fails, so the panel keeps it.
            opened.list = std::move(*list);
            if (!opened.error.empty()) {
                return opened;
            }
            opened.rows = shown_rows(opened.batch->products());
            return opened;
        },
        [this](OpenedBatch opened) {
            opening_ = false;
            startOpened(std::move(opened));
            readDone();
        });
}

void BatchPanel::startOpened(OpenedBatch opened)
{
    // The gathered list is the panel's again until a batch runs with it.
    entries_ = std::move(opened.list);
    if (!opened.batch) {
        setStatus(u"请先添加商品地址"_s);
        return;
    }
    if (!opened.error.empty()) {
        setStatus(u"无法开始批量采集：%1"_s.arg(to_qstring(opened.error)));
        return;
    }
    // A batch started meanwhile wins; this opened one is dropped here, and its destructor waits
    // for its writes.
    if (runner_->active()) {
        return;
    }
    batch::PaceSettings pace;
    // The pause spinner gives the base in whole seconds; the spread keeps its default.
    pace.base = std::chrono::seconds(window_->controls().pauseSeconds->value());
    // Said in the status line beside the batch's own words, without stopping the batch:
    // it goes on with what was recovered.
    notice_ = to_qstring(opened.batch->notice());
    std::vector<ui::BatchRow> rows = std::move(opened.rows);
    if (!runner_->start(std::move(opened.batch), steps(), pace)) {
        setStatus(u"无法开始批量采集：%1"_s.arg(to_qstring(runner_->error())));
        return;
    }
    // From here the table follows the batch, in its order; the gathered list is in it.
    // Its rows were made on the worker: 100,000 of them would hold the window here.
    entries_.clear();
    listed_.clear();
    folderIds_.clear();
    window().controls().rows->setRows(std::move(rows));
    // The product already running is shown in its state and scrolled into view.
    if (const std::optional<std::size_t> running = runner_->current()) {
        showRow(static_cast<int>(*running), runner_->batch()->products()[*running]);
    }
    updateCounts();
    updateRunning();
}

void BatchPanel::updateRunning()
{
    if (!window_) {
        return;
    }
    const ui::BatchControls& c = window_->controls();
    const BatchRunner::Phase phase = runner_->phase();
    const bool active = runner_->active();
    const bool paused = phase == BatchRunner::Phase::Paused;
    // The start button reads 继续 whenever pressing it would resume.
    c.startButton->setText(paused || (active && runner_->pauseAsked()) ? u"继续"_s : u"开始"_s);
    // Enabled to start when idle and not opening, or to resume a pause.
    c.startButton->setEnabled((!active && !opening_) || paused || runner_->pauseAsked());
    c.pauseButton->setEnabled(active && !paused && !runner_->pauseAsked());
    c.stopButton->setEnabled(active);
    for (QWidget* w : std::initializer_list<QWidget*>{
             c.addressInput, c.addButton, c.loadFileButton, c.clearButton, c.outputFolder,
             c.chooseFolderButton, c.makeCard, c.makeReviews, c.makeGifs, c.pauseSeconds}) {
        w->setEnabled(!active && !opening_); // the list being opened is the batch's
    }
    c.gifCount->setEnabled(!active && !opening_ && c.makeGifs->isChecked());
    if (active) {
        // The one-second tick runs only while a batch is active, refreshing the counts and the
        // time left.
        clock_.start();
    } else {
        clock_.stop();
    }
    updateCounts();
}

void BatchPanel::updateCounts()
{
    if (!window_) {
        return;
    }
    const ui::BatchControls& c = window_->controls();
    const batch::Batch* batch = runner_->batch();
    // Before a batch runs, or while gathered rows or a folder's rows are shown, the counts come
    // from the table, with folderFinished_ as finished.
    if (!batch || !entries_.empty() || !folderIds_.empty()) {
        const int n = c.rows->rowCount();
        showProgress(folderFinished_, n);
        c.counts->setText(u"共 %1 个商品"_s.arg(n));
        return;
    }
    // The spinner's pause feeds the time-left estimate as the base pause before each waiting
    // product.
    const batch::BatchProgress p =
        batch->progress(runner_->now(), std::chrono::seconds(c.pauseSeconds->value()));
    showProgress(p.done + p.failed, p.total);
    QString text = u"完成 %1 · 失败 %2 · 剩余 %3"_s.arg(p.done).arg(p.failed).arg(p.left);
    if (p.left > 0 && runner_->active()) {
        // 计算中 is shown until a product has finished and the batch can give a time left.
        text += u" · 预计剩余 %1"_s.arg(p.time_left ? time_left_text(*p.time_left) : u"计算中"_s);
    }
    c.counts->setText(text);
}

// The bar reads "done / total" as numbers, 0 / 0 for an empty list too (a range of
// 0 to 0 would make it a busy indicator instead).
void BatchPanel::showProgress(int finished, int total)
{
    QProgressBar* bar = window_->controls().progress;
    // With a total of 0 the range is 0 to 1 and the value 0, and the text reads "0 / 0".
    bar->setRange(0, std::max(total, 1));
    bar->setValue(std::clamp(finished, 0, std::max(total, 1)));
    bar->setFormat(u"%1 / %2"_s.arg(finished).arg(total));
}

BatchPanel& install_batch_panel(ui::MainWindow& main, BatchRunner& runner)
{
    return ui::installOnce<BatchPanel>(main, main, runner);
}

} // namespace qv::batch

/*
 * Builds the library window and the main-window panel that owns it, and turns searches, selections
 * and button clicks into jobs run on the library's thread through LibraryService::run, whose
 * results come back as status text, a chart or clipboard contents. LibraryPanel creates the
 * service as soon as it is constructed, and creates the window on the first open(). It passes the
 * window hooks that reach the batch panel and the main window's template and validity boxes. Each
 * recorded signal from the service restarts one single-shot timer, so a burst of writes refreshes
 * the model once. Selection changes stamp a request counter, so only the newest chart reply is
 * drawn.
 */
#include "library/library_window.h"
#include "library/utf8_text.h"

#include "batch/batch_panel.h"
#include "common/files.h"
#include "common/gbk.h"
#include "common/paths.h"
#include "coupon/post_text.h"
#include "library/library_model.h"
#include "library/library_service.h"
#include "library/price_chart.h"
#include "ui/clipboard.h"
#include "ui/install_once.h"
#include "ui/main_controls.h"
#include "ui/main_window.h"
#include "ui/notice.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <set>

namespace qv::library {

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

// Goes through UTF-16, so non-ASCII folder and file names picked in a dialog reach std::filesystem
// intact.
fs::path path_of(const QString& text)
{
    return fs::path(text.toStdU16String());
}

// A control whose name for tests and for screen readers is its caption.
template <class W> W* named(W* widget, const QString& caption)
{
    // The same pointer is returned, so creating, naming and storing a control fit in one
    // expression.
    widget->setObjectName(caption);
    widget->setAccessibleName(caption);
    return widget;
}

// Many recordings in a row (a batch) refresh the list once.
constexpr int kRefreshPauseMs = 300;

} // namespace

LibraryWindow::LibraryWindow(LibraryService& service, LibraryHooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window), service_(&service), hooks_(std::move(hooks))
{
    // No is the default button, so dismissing the dialog or pressing Enter declines.
    ask_ = [this](const QString& question) {
        return QMessageBox::question(this, u"商品库"_s, question, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    // Any choice other than ExportFile opens the folder picker. Both dialogs return an empty
    // string on cancel, and callers treat that as doing nothing.
    choose_ = [this](Choice choice) {
        if (choice == Choice::ExportFile) {
            return QFileDialog::getSaveFileName(this, u"导出商品库"_s, u"商品库.csv"_s,
                                                u"CSV 文件 (*.csv)"_s);
        }
        return QFileDialog::getExistingDirectory(this, u"导入批量文件夹"_s);
    };
    build();
    connect(&service, &LibraryService::opened, this, &LibraryWindow::showOpenReport);
    // A failed write shows in the status line, but either outcome restarts the pause. Ten
    // recordings arriving 100 ms apart keep pushing it back, and one refresh runs 300 ms after the
    // last of them.
    connect(&service, &LibraryService::recorded, this, [this](const QString&, bool ok, const QString& error) {
        if (!ok) {
            setStatus(u"采集记录未能写入商品库：%1"_s.arg(error));
        }
        refreshPause_->start();
    });
    // The service may have finished opening before this window existed, so opened() may already
    // have fired. Checking its state here still shows the result; a non-empty openError means
    // opening ended in failure.
    if (service.isOpen() || !service.openError().isEmpty()) {
        showOpenReport();
    }
}

LibraryWindow::~LibraryWindow() = default;

void LibraryWindow::build()
{
    setObjectName(u"商品库窗口"_s);
    setWindowTitle(u"商品库"_s);
    resize(1060, 780);

    search_ = named(new QLineEdit(this), u"搜索"_s);
    search_->setPlaceholderText(u"标题、店铺或商品ID"_s);
    search_->setClearButtonEnabled(true);
    dropsOnly_ = named(new QCheckBox(u"只看降价"_s, this), u"只看降价"_s);
    auto* searchLabel = new QLabel(u"搜索"_s, this);
    searchLabel->setBuddy(search_);
    auto* top = new QHBoxLayout();
    top->addWidget(searchLabel);
    top->addWidget(search_, 1);
    top->addWidget(dropsOnly_);

    model_ = new LibraryModel(*service_, this);
    table_ = named(new QTableView(this), u"商品列表"_s);
    table_->setModel(model_);
    // The indicator first: turning sorting on sorts once, by it, and that is the first read.
    table_->horizontalHeader()->setSortIndicator(static_cast<int>(Column::LastTime), Qt::DescendingOrder);
    table_->setSortingEnabled(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->setDefaultSectionSize(22);
    table_->setWordWrap(false);
    // Column widths set once: measuring contents would read every row.
    const int widths[kColumnCount] = {110, 240, 115, 90, 70, 70, 70, 70, 65, 130};
    // widths has kColumnCount slots, and each one sets the starting width of the column with the
    // same index.
    for (int c = 0; c < kColumnCount; ++c) {
        table_->setColumnWidth(c, widths[c]);
    }

    chart_ = named(new PriceChart(this), u"价格走势"_s);
    chart_->setMinimumHeight(280);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(u"商品库分隔"_s);
    split->addWidget(table_);
    split->addWidget(chart_);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    // Equal stretch factors share later resizing evenly; setSizes only sets the starting split of
    // 360 over 320 pixels.
    split->setSizes({360, 320});

    auto* buttons = new QHBoxLayout();
    // Each button is named after its caption and wired to an argument-free member slot; connect
    // drops clicked's bool.
    const auto button = [&](const QString& caption, void (LibraryWindow::*slot)()) {
        auto* b = named(new QPushButton(caption, this), caption);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    button(u"重新采集"_s, &LibraryWindow::recollect);
    button(u"复制图片"_s, &LibraryWindow::copyPicture);
    button(u"复制文案"_s, &LibraryWindow::copyText);
    button(u"打开文件夹"_s, &LibraryWindow::openFolder);
    button(u"删除"_s, &LibraryWindow::removeSelected);
    // The stretch pushes the export and import buttons to the right, away from the buttons that
    // act on selected products.
    buttons->addStretch(1);
    button(u"导出…"_s, &LibraryWindow::exportCsv);
    button(u"导入批量文件夹…"_s, &LibraryWindow::importFolder);

    status_ = named(new QLabel(this), u"状态"_s);
    // Selectable so that an error reason can be copied out of the status line.
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);
    layout->addWidget(status_);

    refreshPause_ = new QTimer(this);
    refreshPause_->setSingleShot(true);
    refreshPause_->setInterval(kRefreshPauseMs);
    // The timer calls refresh directly, so whatever restarts it (the recorded handler) decides
    // when the list rereads.
    connect(refreshPause_, &QTimer::timeout, model_, &LibraryModel::refresh);

    // Both the text and the checkbox go through searchChanged, which rebuilds the query from both
    // controls, so either change yields one setQuery carrying both values.
    connect(search_, &QLineEdit::textChanged, this, &LibraryWindow::searchChanged);
    connect(dropsOnly_, &QCheckBox::toggled, this, &LibraryWindow::searchChanged);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &LibraryWindow::selectionChanged);
    // A model reset also reruns selectionChanged. The selection model drops its rows on reset, so
    // the chart is cleared if it was showing.
    connect(model_, &LibraryModel::modelReset, this, &LibraryWindow::selectionChanged);
    // The wording depends only on the search box: with just 只看降价 ticked, the status still reads 共,
    // not 找到.
    connect(model_, &LibraryModel::counted, this, [this] {
        if (search_->text().isEmpty()) {
            setStatus(u"共 %1 个商品"_s.arg(model_->rowCount()));
        } else {
            setStatus(u"找到 %1 个商品"_s.arg(model_->rowCount()));
        }
    });
}

QString LibraryWindow::statusText() const
{
    return status_->text();
}

void LibraryWindow::setStatus(const QString& text)
{
    status_->setText(text);
}

void LibraryWindow::showOpenReport()
{
    // service_ is a QPointer, so once the service is destroyed this does nothing.
    if (!service_) {
        return;
    }
    // An opening error takes precedence over the report and is shown both in the status line and
    // as a notice.
    if (!service_->openError().isEmpty()) {
        const QString text = u"商品库无法打开：%1"_s.arg(service_->openError());
        setStatus(text);
        ui::show_notice(text, {}, u"商品库"_s, this, 0);
        return;
    }
    const std::string message = service_->openReport().message();
    // An empty report message means opening had nothing to tell, and nothing is shown.
    if (!message.empty()) {
        setStatus(to_qstring_utf8(message));
        ui::show_notice(to_qstring_utf8(message), {}, u"商品库"_s, this, 0);
    }
}

void LibraryWindow::searchChanged()
{
    // Starts from the model's current query, so ListQuery fields not set here keep their values.
    ListQuery q = model_->query();
    // Trimmed, so "  abc " and "abc" search alike, and a box of spaces becomes an empty search.
    q.search = from_qstring_utf8(search_->text().trimmed());
    q.drops_only = dropsOnly_->isChecked();
    model_->setQuery(q);
}

std::vector<std::int64_t> LibraryWindow::selectedProducts() const
{
    std::vector<std::int64_t> ids;
    // selectedRows need not come in row order and may repeat rows. The set sorts and deduplicates
    // them, so ids come out top to bottom.
    std::set<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
        rows.insert(index.row());
    }
    for (const int row : rows) {
        // Rows for which the model returns no product are skipped, so ids can be shorter than the
        // selection.
        if (const ProductRow* p = model_->product(row)) {
            ids.push_back(p->id);
        }
    }
    return ids;
}

void LibraryWindow::selectionChanged()
{
    // Every call takes a fresh number, and a reply is drawn only if no later call has taken a
    // newer one. Selecting A and then B quickly gives requests 5 and 6; A's history then arrives
    // with 5, not the current 6, and is dropped.
    const std::uint64_t request = ++chartFor_;
    // The chart is the first selected product's (the topmost row).
    const ProductRow* first = nullptr;
    int firstRow = 0;
    // The loop keeps the lowest row index among the selected rows, whatever order selectedRows
    // returns them in.
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
        const ProductRow* p = model_->product(index.row());
        if (p != nullptr && (first == nullptr || index.row() < firstRow)) {
            first = p;
            firstRow = index.row();
        }
    }
    // The counter has already moved on, so any history read still in flight for an earlier
    // selection is also discarded.
    if (first == nullptr || !service_) {
        // Each keystroke resets the list and its selection: an empty chart stays as it is.
        if (chartShown_) {
            chart_->clearHistory();
            chartShown_ = false;
        }
        return;
    }
    const std::int64_t id = first->id;
    // Only the id and title are captured, so the job and the reply hold plain values rather than a
    // row pointer.
    const QString title = to_qstring_utf8(first->title);
    service_->run(
        [id](Library& library) {
            // A failed history read becomes an empty list, which showHistory draws as an empty
            // chart titled with the product.
            auto points = library.history(id);
            return points ? std::move(points).value() : std::vector<PricePoint>();
        },
        [self = QPointer<LibraryWindow>(this), request, title](const std::vector<PricePoint>& points) {
            // self guards against the window being destroyed while the read ran. The chart counts
            // as shown even for an empty history, so a later empty selection clears it.
            if (self && request == self->chartFor_) {
                self->chart_->showHistory(title, points);
                self->chartShown_ = true;
                // Emitted only when a chart was actually drawn; the screenshot hook waits for this
                // exact caption.
                emit self->actionDone(u"价格走势"_s);
            }
        });
}

void LibraryWindow::withDetails(std::function<void(std::vector<ProductDetail>)> then)
{
    const std::vector<std::int64_t> ids = selectedProducts();
    if (ids.empty() || !service_) {
        setStatus(u"请先在商品列表中选择商品"_s);
        emit actionDone(statusText());
        return;
    }
    // The ids are copied into the job. Each one is read on the library's thread, and ids whose
    // read fails or yields nothing are left out, so details may be shorter than the selection or
    // empty.
    service_->run(
        [ids](Library& library) {
            std::vector<ProductDetail> details;
            for (const std::int64_t id : ids) {
                auto d = library.detail(id);
                // Both the read result and its value must be present before **d moves the product
                // out.
                if (d && *d) {
                    details.push_back(std::move(**d));
                }
            }
            return details;
        },
        [self = QPointer<LibraryWindow>(this), then = std::move(then)](std::vector<ProductDetail> details) {
            // then runs on the window thread only while the window still exists. It is not told
            // which ids were dropped.
            if (self) {
                then(std::move(details));
            }
        });
}

void LibraryWindow::recollect()
{
    // Each product found becomes one line: its address, or its item id when it has none, then a
    // space and the promotion link if it has one. A product with no address, item id 123 and link
    // L gives "123 L".
    withDetails([this](const std::vector<ProductDetail>& details) {
        QStringList lines;
        for (const ProductDetail& d : details) {
            // The promotion link goes along, as the batch's list takes it after the address.
            QString line = to_qstring_utf8(d.address.empty() ? d.row.item_id : d.address);
            if (!d.latest.link.empty()) {
                line += u' ' + to_qstring_utf8(d.latest.link);
            }
            lines.append(line);
        }
        // With no hook, or no lines, nothing is handed over, yet the status still reports the
        // count (0 when nothing was found).
        if (hooks_.recollect && !lines.isEmpty()) {
            hooks_.recollect(lines.join(u'\n'));
        }
        setStatus(u"已将 %1 个商品交给批量采集"_s.arg(lines.size()));
        emit actionDone(statusText());
    });
}

void LibraryWindow::copyPicture()
{
    const std::vector<std::int64_t> ids = selectedProducts();
    if (ids.empty() || !service_) {
        setStatus(u"请先在商品列表中选择商品"_s);
        emit actionDone(statusText());
        return;
    }
    // The file is read and decoded on the library's thread.
    service_->run(
        [id = ids.front()](Library& library) {
            auto d = library.detail(id);
            QImage image;
            if (d && *d && !(*d)->card.empty()) {
                // card holds a UTF-8 path, so building the path from char8_t keeps non-ASCII names
                // correct.
                const fs::path file = fs::path(std::u8string((*d)->card.begin(), (*d)->card.end()));
                // A card is a few hundred kilobytes; a bigger file is no card of ours.
                if (const auto bytes = read_native_file(file, 64u << 20)) {
                    // The cap is 64u << 20 = 67,108,864 bytes, which also keeps the int cast in
                    // range. A read that fails or is refused, or bytes that do not decode, leave
                    // the image null.
                    image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                                       static_cast<int>(bytes->size()));
                }
            }
            // A null image stands for every failure path, and the reply reports it as no picture
            // found.
            return image;
        },
        [self = QPointer<LibraryWindow>(this)](const QImage& image) {
            if (!self) {
                return;
            }
            if (image.isNull()) {
                self->setStatus(u"没有找到这个商品的优惠券图片"_s);
            } else {
                ui::copy_image(image);
                self->setStatus(u"优惠券图片已复制，可直接粘贴到聊天窗口"_s);
            }
            emit self->actionDone(self->statusText());
        });
}

void LibraryWindow::copyText()
{
    withDetails([this](std::vector<ProductDetail> details) {
        // When every lookup failed, nothing is copied and no actionDone is emitted.
        if (details.empty()) {
            return;
        }
        const ProductDetail& d = details.front();
        // The latest successful observation's prices; its texts as the product shows them now.
        const Observation& o = d.latest_ok.time != 0 ? d.latest_ok : d.latest;
        // Names and values are converted to GBK because fill_post_text works on GBK text; the
        // filled result is converted back to UTF-8 for the clipboard.
        const auto field = [](const char* name, const std::string& value) {
            return coupon::PostField{utf8_to_gbk(name), utf8_to_gbk(value)};
        };
        // A missing coupon amount becomes an empty field rather than a zero.
        const auto money = [](const std::optional<std::int64_t>& v) {
            return v ? cents_text(*v) : std::string();
        };
        // Without a promotion link, the product's address fills 推广链接.
        const std::string link = !o.link.empty() ? o.link : d.address;
        // 评语 is always empty, and 使用期限 is empty when no validityPeriod hook was given.
        const std::vector<coupon::PostField> fields = {
            field("标题", d.row.title),
            field("店铺", d.row.shop),
            field("现价", o.price_text),
            field("领券价格", money(o.coupon)),
            field("用券价格", money(o.after_coupon)),
            field("使用期限",
                  hooks_.validityPeriod ? from_qstring_utf8(hooks_.validityPeriod()) : std::string()),
            field("推广链接", link),
            field("评语", std::string()),
        };
        // A missing hook or an empty template falls back to default_post_template(), which is used
        // as GBK as it stands; a user template is converted from UTF-8 to GBK first.
        const QString postTemplate = hooks_.postTemplate ? hooks_.postTemplate() : QString();
        const GbkText filled =
            coupon::fill_post_text(postTemplate.isEmpty() ? coupon::default_post_template()
                                                          : utf8_to_gbk(from_qstring_utf8(postTemplate)),
                                   fields);
        ui::copy_text(to_qstring_utf8(gbk_to_utf8(filled)));
        setStatus(u"文案已复制，可直接粘贴到聊天窗口"_s);
        emit actionDone(statusText());
    });
}

void LibraryWindow::openFolder()
{
    withDetails([this](std::vector<ProductDetail> details) {
        // Only the first product's folder is opened; an empty folder means no files were saved for
        // it.
        if (details.empty() || details.front().folder.empty()) {
            setStatus(u"这个商品没有保存过文件"_s);
        } else {
            const QString folder = to_qstring_utf8(details.front().folder);
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
            setStatus(u"已打开 %1"_s.arg(folder));
        }
        emit actionDone(statusText());
    });
}

template <class Job> void LibraryWindow::runAction(Job job, bool reload)
{
    // The job must return a QString, since run hands the job's result to this reply. Callers check
    // service_ before calling here.
    service_->run(std::move(job), [self = QPointer<LibraryWindow>(this), reload](const QString& status) {
        if (self) {
            self->setStatus(status);
            if (reload) {
                // Only remove and import reload the list, since they change which products it
                // holds; export leaves it as it is.
                self->model_->refresh();
            }
            emit self->actionDone(status);
        }
    });
}

void LibraryWindow::removeSelected()
{
    const std::vector<std::int64_t> ids = selectedProducts();
    if (ids.empty() || !service_) {
        setStatus(u"请先在商品列表中选择商品"_s);
        emit actionDone(statusText());
        return;
    }
    // The question comes before any work; answering No leaves the status unchanged and emits no
    // actionDone.
    if (!ask_(u"从商品库中删除选中的 %1 个商品及其采集记录？\n（已保存的图片和文件不会删除）"_s.arg(
            ids.size()))) {
        return;
    }
    runAction(
        [ids](Library& library) {
            auto removed = library.remove(ids);
            return removed ? u"已删除 %1 个商品"_s.arg(*removed)
                           : u"删除失败：%1"_s.arg(to_qstring_utf8(removed.error().reason()));
        },
        /*reload=*/true);
}

void LibraryWindow::exportCsv()
{
    // A cancelled dialog returns silently, with no status change and no actionDone.
    const QString chosen = choose_(Choice::ExportFile);
    if (chosen.isEmpty() || !service_) {
        return;
    }
    setStatus(u"正在导出…"_s);
    runAction(
        [query = model_->query(), file = path_of(chosen), chosen](Library& library) {
            auto text = library.export_csv(query);
            if (!text) {
                return u"导出失败：%1"_s.arg(to_qstring_utf8(text.error().reason()));
            }
            // The file is written on the library's thread as well, after the CSV text is built.
            const WriteResult written = write_native_file(file, *text);
            if (!written) {
                // write_native_file's reason is GBK text, hence the conversion before it is shown.
                return u"导出失败：%1"_s.arg(to_qstring_utf8(gbk_to_utf8(written.reason())));
            }
            return u"已导出到 %1"_s.arg(chosen);
        },
        /*reload=*/false);
}

void LibraryWindow::importFolder()
{
    const QString chosen = choose_(Choice::ImportFolder);
    if (chosen.isEmpty() || !service_) {
        return;
    }
    setStatus(u"正在导入…"_s);
    runAction(
        [folder = path_of(chosen)](Library& library) {
            auto report = library.import_batch_folder(folder);
            if (!report) {
                return u"导入失败：%1"_s.arg(to_qstring_utf8(report.error().reason()));
            }
            // For example, 12 observations with 3 skipped give 已导入 12 次采集记录（3 条已在商品库中）.
            QString status = u"已导入 %1 次采集记录"_s.arg(report->observations);
            if (report->skipped > 0) {
                status += u"（%1 条已在商品库中）"_s.arg(report->skipped);
            }
            return status;
        },
        /*reload=*/true);
}

// ---------------------------------------------------------------------------------
// The panel on the main window

LibraryPanel::LibraryPanel(ui::MainWindow& main, batch::BatchPanel& batch)
    : QObject(&main), main_(main), batch_(&batch)
{
    // The library starts opening in the data folder here, before any window exists, so collections
    // are recorded even if the window is never opened.
    service_ = std::make_unique<LibraryService>(data_dir());
    auto* menu = new QMenu(u"商品库"_s, &main);
    menu->setObjectName(u"商品库菜单"_s);
    // Before 关于, which stays last.
    QMenu* about = main.findChild<QMenu*>(u"关于"_s);
    main.menuBar()->insertMenu(about != nullptr ? about->menuAction() : nullptr, menu);
    QAction* open = menu->addAction(u"打开商品库…"_s);
    open->setObjectName(u"打开商品库"_s);
    connect(open, &QAction::triggered, this, [this] { this->open(); });
}

LibraryPanel::~LibraryPanel() = default;

LibraryWindow& LibraryPanel::open()
{
    // The window is made once and reused. It has no parent, so show, raise and activateWindow
    // bring it forward as a top-level window.
    if (!window_) {
        LibraryHooks hooks;
        const ui::MainControls& c = main_.controls();
        // batch_ is a QPointer, so once the batch panel is gone, recollect does nothing.
        hooks.recollect = [this](const QString& addresses) {
            if (batch_) {
                batch_->addText(addresses);
                batch_->open();
            }
        };
        // Both hooks read the controls through QPointers and return empty strings once those
        // controls are destroyed.
        hooks.postTemplate = [edit = QPointer<QPlainTextEdit>(c.postTemplate)] {
            return edit ? edit->toPlainText() : QString();
        };
        hooks.validityPeriod = [edit = QPointer<QLineEdit>(c.validityPeriod)] {
            return edit ? edit->text() : QString();
        };
        window_ = std::make_unique<LibraryWindow>(*service_, std::move(hooks));
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
    return *window_;
}

bool installLibraryScreenshotHook(ui::MainWindow& main)
{
    const QString dir = qEnvironmentVariable("QUORVIX_SCREENSHOT_DIR");
    // Both variables are needed: the folder must be non-empty and the library switch merely set.
    if (dir.isEmpty() || !qEnvironmentVariableIsSet("QUORVIX_SCREENSHOT_LIBRARY")) {
        return false;
    }
    // Runs 500 ms after the event loop starts, in the main window's context.
    QTimer::singleShot(500, &main, [&main, dir] {
        auto* open = main.findChild<QAction*>(u"打开商品库"_s);
        auto* panel = main.findChild<LibraryPanel*>();
        // Without the menu action or the panel there is nothing to capture, and the process exits
        // with code 1.
        if (open == nullptr || panel == nullptr) {
            QCoreApplication::exit(1);
            return;
        }
        // The menu action opens the window the way a user would; panel->open() then returns that
        // same window.
        open->trigger();
        LibraryWindow& window = panel->open();
        // Creates the folder on each call, grabs the window into a PNG and returns whether saving
        // succeeded.
        const auto save = [&window, dir](const QString& name) {
            QDir().mkpath(dir);
            return window.grab().save(QDir(dir).filePath(name), "PNG");
        };
        // The actionDone handler is connected before row 0 is selected, so the 价格走势 signal cannot
        // arrive before it is listened for.
        const auto chart = [&window, save] {
            auto* table = window.findChild<QTableView*>(u"商品列表"_s);
            QObject::connect(&window, &LibraryWindow::actionDone, &window, [save](const QString& what) {
                if (what == u"价格走势"_s) {
                    // The chart's animation-free repaint needs one more turn of the loop.
                    QTimer::singleShot(
                        300, [save] { QCoreApplication::exit(save(u"library-chart.png"_s) ? 0 : 1); });
                }
            });
            table->selectRow(0);
        };
        // Waits 300 ms for the list to paint, saves it, and only on success moves on to the chart.
        const auto table = [&window, save, chart] {
            QTimer::singleShot(300, &window, [save, chart] {
                if (!save(u"library-table.png"_s)) {
                    QCoreApplication::exit(1);
                    return;
                }
                chart();
            });
        };
        // If the model has already loaded, the table shot starts now; otherwise it starts on the
        // first loaded signal only.
        if (window.model().ready()) {
            table();
        } else {
            QObject::connect(&window.model(), &LibraryModel::loaded, &window, table,
                             Qt::SingleShotConnection);
        }
    });
    return true;
}

LibraryPanel& install_library_panel(ui::MainWindow& main, batch::BatchPanel& batch)
{
    return ui::installOnce<LibraryPanel>(main, main, batch);
}

} // namespace qv::library

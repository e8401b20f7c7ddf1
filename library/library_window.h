#pragma once
// 商品库 → 打开商品库…: the library's window. A search box and 只看降价 over the
// product list, the selected product's price chart, and the buttons that reuse what was
// collected. Every read and write runs on the library's thread (LibraryService).

#include "library/library.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace qv::ui {
class MainWindow;
}
namespace qv::batch {
class BatchPanel;
}

namespace qv::library {

class LibraryModel;
class LibraryService;
class PriceChart;

// What the window takes from the rest of the program.
struct LibraryHooks
{
    // 重新采集: the products' addresses, one per line, for the batch's list.
    std::function<void(const QString& addresses)> recollect;
    // The current 文案模板 and the 使用期限 box, for 复制文案.
    std::function<QString()> postTemplate;
    std::function<QString()> validityPeriod;
};

class LibraryWindow final : public QWidget
{
    Q_OBJECT
public:
    enum class Choice { ExportFile, ImportFolder };
    // Asks yes or no; a dialog unless a test puts another here.
    using Asker = std::function<bool(const QString& question)>;
    // A file or folder name, empty when cancelled; a dialog unless a test puts another here.
    using Chooser = std::function<QString(Choice choice)>;

    LibraryWindow(LibraryService& service, LibraryHooks hooks, QWidget* parent = nullptr);
    ~LibraryWindow() override;

    LibraryModel& model() const { return *model_; }
    void setAsker(Asker asker) { ask_ = std::move(asker); }
    void setChooser(Chooser chooser) { choose_ = std::move(chooser); }
    // The status line's text: what the last action did.
    QString statusText() const;

signals:
    // An action's work on the library's thread has ended (tests wait for it).
    void actionDone(const QString& status);

private:
    void build();
    void searchChanged();
    void selectionChanged();
    std::vector<std::int64_t> selectedProducts() const;
    void withDetails(std::function<void(std::vector<ProductDetail>)> then);
    void recollect();
    void copyPicture();
    void copyText();
    void openFolder();
    // Runs a list action's work on the library's thread, then shows its status; `reload`
    // when the work changed which products the list holds.
    template <class Job> void runAction(Job job, bool reload);
    void removeSelected();
    void exportCsv();
    void importFolder();
    void setStatus(const QString& text);
    void showOpenReport();

    QPointer<LibraryService> service_;
    LibraryHooks hooks_;
    Asker ask_;
    Chooser choose_;
    LibraryModel* model_ = nullptr;
    QLineEdit* search_ = nullptr;
    QCheckBox* dropsOnly_ = nullptr;
    QTableView* table_ = nullptr;
    PriceChart* chart_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer* refreshPause_ = nullptr;
    std::uint64_t chartFor_ = 0;
    bool chartShown_ = false;
};

// Attaches 商品库 → 打开商品库… to the main window and starts the library (in the data
// folder), which from then on records every collection; once.
class LibraryPanel;
LibraryPanel& install_library_panel(ui::MainWindow& main, batch::BatchPanel& batch);

class LibraryPanel final : public QObject
{
    Q_OBJECT
public:
    LibraryPanel(ui::MainWindow& main, batch::BatchPanel& batch);
    ~LibraryPanel() override;
    LibraryService& service() const { return *service_; }
    // The window, made on first use, shown in front.
    LibraryWindow& open();

private:
    ui::MainWindow& main_;
    QPointer<batch::BatchPanel> batch_;
    std::unique_ptr<LibraryService> service_;
    // Before the service goes: its model asks the service nothing more.
    std::unique_ptr<LibraryWindow> window_;
};

// When QUORVIX_SCREENSHOT_DIR and QUORVIX_SCREENSHOT_LIBRARY are set: once the event loop
// runs, opens the window through its menu, waits for the list, then saves
// library-table.png, selects the first product, waits for its chart, saves
// library-chart.png and quits (exit code 0, or 1 when a picture was not saved).
// Returns whether it was installed (scripts/screenshot).
bool installLibraryScreenshotHook(ui::MainWindow& main);

} // namespace qv::library

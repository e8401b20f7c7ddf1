#pragma once
// The program's frame: both windows, the behaviour of every part attached to them,
// start-up (default validity period, restored settings), the settings writes, the
// "about" notice and shutdown.

#include "app/command_line.h"
#include "common/context.h"
#include "common/profile.h"
#include "compose/desktop.h"
#include "ui/browser_control.h"

#include <QObject>

#include <memory>

namespace qv::ui {
class MainWindow;
class BrowserWindow;
class SettingsSaver;
} // namespace qv::ui

namespace qv::collect {
class Collection;
}
namespace qv::batch {
class BatchPanel;
}

namespace qv::app {

class Shell final : public QObject
{
    Q_OBJECT
public:
    // Without a browser control the real web browser is used (tests pass a fake).
    explicit Shell(std::unique_ptr<ui::BrowserControl> browser = nullptr);
    ~Shell() override;

    ui::MainWindow& mainWindow() const { return *main_; }
    ui::BrowserWindow& browserWindow() const { return *browser_; }

    // Shows the main window; the browser window stays hidden until it is needed.
    void show();

    // What a start asked for (this one's, or a later start's handed over): one address
    // goes to 商品地址 and 一键采集 when nothing is being collected (else the status says
    // so); more addresses or lists go to the batch window's list. A later start also
    // brings the window to the front, as an empty one does.
    enum class Raise { No, Yes };
    void take(const StartRequest& request, Raise raise);

private:
    void installParts();
    void startUp();
    void connectSettings();
    void restoreShareSettings();
    void saveQrSettings();
    void shutDown();

    // First: the paths and settings worked out from the environment now, for every
    // thread of the run, and put back when the windows have gone.
    ScopedCoreContext context_{resolved_core_context()};
    collect::Collection* collection_ = nullptr; // owned by the main window
    batch::BatchPanel* batchPanel_ = nullptr;   // owned by the main window
    compose::QtDesktop desktop_;                // outlives the windows, whose picture tab uses it
    std::unique_ptr<ui::BrowserWindow> browser_;
    std::unique_ptr<ui::MainWindow> main_;
    ui::SettingsSaver* settings_ = nullptr; // owned by the main window
};

// The 关于 notice: the program's line, then its version ("版本 0.1.0+git.6d0a392").
QString about_text();

// "2024.3.5-2024.4.5": today and the same day a calendar month later.
QString default_validity_period();

} // namespace qv::app

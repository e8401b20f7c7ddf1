#pragma once
// The browser window (objectName "tbpjjcxz"): the browser control, the instruction line,
// the button "yjcj5", the status bar "状态条2", the timers "时钟3", "评论" and "换图" and
// its parameter boxes (browser_controls.h). It refuses to close unless the box "kfbgb"
// holds exactly "1".
//
// Geometry: as the main window, the outer 436x474 becomes a client area of 430x448.

#include "ui/browser_control.h"
#include "ui/browser_controls.h"

#include <QWidget>

#include <memory>

namespace qv::ui {

class BrowserWindow final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kClientWidth = 430;
    static constexpr int kClientHeight = 448;

    // Without a control the real web browser is used; its engine starts only when the
    // first page is requested (or the window is shown), so creating the window is cheap.
    explicit BrowserWindow(std::unique_ptr<BrowserControl> browser = nullptr, QWidget* parent = nullptr);
    ~BrowserWindow() override;

    BrowserControl& browser() const { return *browser_; }
    // Every control the program works with, typed; filled and checked by the constructor.
    const BrowserControls& controls() const { return controls_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<BrowserControl> browser_;
    BrowserControls controls_;
};

} // namespace qv::ui

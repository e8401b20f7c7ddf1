#pragma once
// The main window (objectName "vantor"): the tab container with the pages "优惠券",
// "图片" and "评论", the address row, the status bar "状态条1", the two hidden canvases
// and the main window's parameter boxes. It only lays out; the parts of the program
// attach their behaviour to its controls through controls() (main_controls.h).
//
// Geometry. The layout's 942x637 is the outer size of a Windows window. Qt sets the
// size without the frame, so the window is given the client area that the outer size
// leaves inside a nominal Windows frame (3 px sides and bottom, 23 px caption, 20 px menu
// bar): the central widget is exactly 936x591 and the controls sit at their layout
// coordinates in it; the window is that plus Qt's own menu bar. It is placed at 50,50.

#include "ui/main_controls.h"

#include <QMainWindow>

class QAction;

namespace qv::ui {

class MainWindow final : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int kClientWidth = 936;
    static constexpr int kClientHeight = 591;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Every control the program works with, typed; filled and checked by the constructor.
    const MainControls& controls() const { return controls_; }
    QAction* aboutAction() const { return about_; } // menu "关于" -> "关于我们"

signals:
    void aboutRequested(); // the menu item "关于我们" was chosen
    void closing();        // the window accepted a close request and is going away

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    MainControls controls_;
    QAction* about_ = nullptr;
};

} // namespace qv::ui

#pragma once
// The browser window's controls that the rest of the program works with, typed and
// named for what they do; filled and checked by BrowserWindow as it builds its layout
// (see main_controls.h for how). The browser control itself is BrowserWindow::browser().
// The marker parameter boxes show the program's marker table (page_events.h) and are not
// here; neither are hqhdt1, hqhdt5 and hqhdt6, which nothing reads.

#include <cstddef>

class QLineEdit;
class QPushButton;

namespace qv::ui {

class ParameterText;
class PeriodTimer;
class StatusBar;

struct BrowserControls
{
    static constexpr const char* kName = "BrowserControls";

    QPushButton* unblockButton = nullptr;   // yjcj5 "解除采集限制": opens checkAddress
    StatusBar* statusBar = nullptr;         // 状态条2: what the user must do in the page
    PeriodTimer* extractionTimer = nullptr; // 时钟3: its tick cuts the reviews out
    // kfbgb: "1" lets the window close; "2" while the user signs in or passes the
    // slider check.
    QLineEdit* closableFlag = nullptr;
    // hqddtbid: the item whose reviews are being collected, as the collection handed it
    // to the review flow (shown here; the flow keeps its own copy).
    QLineEdit* itemIdBox = nullptr;
    QLineEdit* checkAddress = nullptr;   // 编辑框5: the slider-check page's address
    ParameterText* pageSource = nullptr; // 编辑框6: the source of the last page loaded

    static constexpr std::size_t kMemberCount = 7;
};

} // namespace qv::ui

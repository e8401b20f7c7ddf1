#pragma once
// Pictures of the windows for looking at the layout without a desktop session
// (scripts/screenshot).

#include <QString>

namespace qv::ui {

class MainWindow;
class BrowserWindow;

// Saves main-1-coupon.png, main-2-pictures.png, main-3-reviews.png (each tab page shown
// in turn) and, with a browser window, browser.png into `dir` (created when missing).
// Returns false when a file could not be written.
bool saveScreenshots(MainWindow& main, const QString& dir, BrowserWindow* browser = nullptr);

// When the environment variable QUORVIX_SCREENSHOT_DIR is set: once the event loop runs
// and the main window is shown, saves the screenshots there and quits the program
// (exit code 0, or 1 when saving failed). Does nothing otherwise. Call it after showing
// the main window.
void installScreenshotHook(MainWindow& main, BrowserWindow* browser = nullptr);

} // namespace qv::ui

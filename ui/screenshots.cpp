/*
 * Saves PNG pictures of the main window with each tab page current, of an optional browser window
 * and of any visible batch window, then restores the tab that was shown. A hook switched on by an
 * environment variable takes the pictures after start and then quits.
 */
#include "ui/screenshots.h"

#include "ui/batch_window.h"
#include "ui/browser_window.h"
#include "ui/controls.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>

namespace qv::ui {

using namespace Qt::Literals::StringLiterals;

bool saveScreenshots(MainWindow& main, const QString& dir, BrowserWindow* browser)
{
    if (!QDir().mkpath(dir))
        return false;
    auto* tabs = child<TabContainer>(&main, "高级选择夹1");
    const int shown = tabs->currentIndex();
    const QString names[] = {u"main-1-coupon.png"_s, u"main-2-pictures.png"_s, u"main-3-reviews.png"_s};
    bool ok = true;
    for (int i = 0; i < tabs->count() && i < 3; ++i) {
        tabs->setCurrentIndex(i);
        // Lets the newly current page lay out and paint before the grab.
        QApplication::processEvents();
        // Each save is tried even after an earlier failure; ok only records that some save failed.
        ok = main.grab().save(QDir(dir).filePath(names[i]), "PNG") && ok;
    }
    tabs->setCurrentIndex(shown);
    if (browser != nullptr)
        ok = browser->grab().save(QDir(dir).filePath(u"browser.png"_s), "PNG") && ok;
    // The batch window, when the start opened it (quorvix --batch FILE).
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* batch = qobject_cast<BatchWindow*>(w); batch != nullptr && batch->isVisible())
            ok = batch->grab().save(QDir(dir).filePath(u"batch.png"_s), "PNG") && ok;
    }
    return ok;
}

void installScreenshotHook(MainWindow& main, BrowserWindow* browser)
{
    const QString dir = qEnvironmentVariable("QUORVIX_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // Late enough for the window manager to have mapped and painted the window.
    QTimer::singleShot(500, &main, [&main, browser, dir] {
        const bool ok = saveScreenshots(main, dir, browser);
        QCoreApplication::exit(ok ? 0 : 1);
    });
}

} // namespace qv::ui

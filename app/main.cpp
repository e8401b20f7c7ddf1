// Quorvix: a desktop assistant for Taobao and Tmall sellers and promoters.

#include "app/command_line.h"
#include "app/shell.h"
#include "common/version.h"
#include "library/library_window.h"
#include "ui/main_window.h"
#include "ui/screenshots.h"
#include "ui/translations.h"
#include "ui/web_engine_env.h"

#include <QApplication>

#include <iostream>
#include <span>

int main(int argc, char** argv)
{
    if (const auto status =
            qv::app::answer_info_option(std::span(argv, static_cast<std::size_t>(argc)), std::cout)) {
        return *status;
    }
    qv::ui::prepare_web_engine_environment();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvix"));
    // Lets a Wayland desktop match the window with the menu entry and its icon.
    QApplication::setDesktopFileName(
        QString::fromUtf8(qv::program_app_id().data(), static_cast<qsizetype>(qv::program_app_id().size())));
    QApplication::setQuitOnLastWindowClosed(true);
    qv::ui::install_qt_translations(application);

    qv::app::Shell shell;
    shell.show();
    if (!qv::library::installLibraryScreenshotHook(shell.mainWindow())) {
        qv::ui::installScreenshotHook(shell.mainWindow(), &shell.browserWindow());
    }
    return application.exec();
}

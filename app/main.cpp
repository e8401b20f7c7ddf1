// Quorvix: a desktop assistant for Taobao and Tmall sellers and promoters.

#include "app/shell.h"
#include "ui/main_window.h"
#include "ui/screenshots.h"
#include "ui/web_engine_env.h"

#include <QApplication>

int main(int argc, char** argv)
{
    qv::ui::prepare_web_engine_environment();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvix"));
    QApplication::setQuitOnLastWindowClosed(true);

    qv::app::Shell shell;
    shell.show();
    qv::ui::installScreenshotHook(shell.mainWindow(), &shell.browserWindow());
    return application.exec();
}

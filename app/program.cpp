#include "app/program.h"

#include "app/command_line.h"
#include "app/shell.h"
#include "app/single_instance.h"
#include "common/version.h"
#include "library/library_window.h"
#include "ui/main_window.h"
#include "ui/screenshots.h"
#include "ui/translations.h"
#include "ui/web_engine_env.h"

#include <QApplication>
#include <QTimer>

#include <filesystem>
#include <iostream>
#include <span>
#include <system_error>

namespace qv::app {

namespace {

// How long a later start waits for a copy that holds the lock but is not yet listening.
constexpr std::chrono::seconds kHandoverPatience(10);

std::filesystem::path working_folder()
{
    std::error_code ec;
    return std::filesystem::current_path(ec);
}

} // namespace

int run_program(int argc, char** argv, const ProgramHooks& hooks)
{
    const std::span<char* const> args(argv, static_cast<std::size_t>(argc));
    if (const auto status = answer_info_option(args, std::cout)) {
        return *status;
    }
    const StartRequest request = parse_start_request(args, working_folder());
    ui::prepare_web_engine_environment();
    QApplication application(argc, argv);
    // Before the name is set: the lock file names the executable, which is what tells a
    // live copy from a pid reused by another program.
    SingleInstance instance(instance_folder(), instance_name());
    switch (instance.claim(request, kHandoverPatience)) {
    case SingleInstance::Start::HandedOver:
        return 0;
    case SingleInstance::Start::Failed:
        std::cerr << "quorvix: another copy is running but does not answer ("
                  << instance.socketPath().toStdString() << ")\n";
        return 1;
    case SingleInstance::Start::First:
        break;
    }
    QApplication::setApplicationName(QStringLiteral("quorvix"));
    // Lets a Wayland desktop match the window with the menu entry and its icon.
    const std::string_view appId = program_app_id();
    QApplication::setDesktopFileName(QString::fromUtf8(appId.data(), static_cast<qsizetype>(appId.size())));
    QApplication::setQuitOnLastWindowClosed(true);

    Shell shell;
    shell.show();
    QObject::connect(&instance, &SingleInstance::requested, &shell,
                     [&shell](const StartRequest& r) { shell.take(r, Shell::Raise::Yes); });
    if (!instance.listen()) {
        std::cerr << "quorvix: cannot listen on " << instance.socketPath().toStdString()
                  << ": later starts open copies of their own\n";
    }
    if (!request.empty()) {
        QTimer::singleShot(0, &shell, [&shell, request] { shell.take(request, Shell::Raise::No); });
    }
    // Qt's own texts are needed first by a dialog, never by the first paint.
    QTimer::singleShot(0, &application, [&application] { ui::install_qt_translations(application); });
    if (!library::installLibraryScreenshotHook(shell.mainWindow())) {
        ui::installScreenshotHook(shell.mainWindow(), &shell.browserWindow());
    }
    if (hooks.started) {
        hooks.started(shell);
    }
    return application.exec();
}

} // namespace qv::app

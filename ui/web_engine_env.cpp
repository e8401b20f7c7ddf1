/*
 * Sets the web engine's environment switches before it starts: no sandbox as root, no GPU
 * offscreen.
 */
#include "ui/web_engine_env.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <unistd.h>

namespace qv::ui {

void add_chromium_flag(const QByteArray& flag)
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // A flag found anywhere in the value is not added again; otherwise it is appended after a
    // space, so "--a" plus "--b" gives "--a --b".
    if (flags.contains(flag)) {
        return;
    }
    if (!flags.isEmpty()) {
        flags += ' ';
    }
    flags += flag;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

void prepare_web_engine_environment()
{
    // A sandbox setting already in the environment is left alone.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        std::fputs("quorvix: running as root, the web engine's sandbox is switched off\n", stderr);
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        add_chromium_flag("--disable-gpu");
    }
}

} // namespace qv::ui

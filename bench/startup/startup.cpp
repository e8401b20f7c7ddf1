// Time from process start to the main window on screen, and resident memory then,
// for the real program against a bare Qt window (the floor any Qt program pays),
// each started afresh several times in the same run.
//
// Run: build/bench/startup/bench_startup [runs]      (under Xvfb, or offscreen)

#include "app/shell.h"
#include "bench/median.h"
#include "tests/mock/fake_browser.h"
#include "ui/main_window.h"
#include "ui/web_engine_env.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace Qt::StringLiterals;

// Memory of this process and all its descendants (the web engine's helpers), in kB:
// the field of /proc/<pid>/smaps_rollup ("Rss:" or "Pss:", which shares the pages of
// common libraries out among the processes that map them).
long memory_kb_tree(qint64 pid, const QByteArray& field)
{
    long total = 0;
    QFile status(u"/proc/%1/smaps_rollup"_s.arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(field)) {
                total += line.mid(field.size()).trimmed().split(' ').value(0).toLong();
            }
        }
    }
    QFile children(u"/proc/%1/task/%1/children"_s.arg(pid));
    if (children.open(QIODevice::ReadOnly)) {
        for (const QByteArray& child : children.readAll().simplified().split(' ')) {
            if (!child.isEmpty()) {
                total += memory_kb_tree(child.toLongLong(), field);
            }
        }
    }
    return total;
}

// The child: show the window, report once it is exposed, quit.
int run_child(int argc, char** argv, bool real)
{
    qv::ui::prepare_web_engine_environment();
    QApplication app(argc, argv);
    std::unique_ptr<qv::app::Shell> shell;
    std::unique_ptr<QMainWindow> bare;
    QWindow* window = nullptr;
    if (real) {
        shell = std::make_unique<qv::app::Shell>();
        shell->show();
        window = shell->mainWindow().windowHandle();
    } else {
        bare = std::make_unique<QMainWindow>();
        bare->resize(942, 637);
        bare->show();
        window = bare->windowHandle();
    }
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (window && window->isExposed()) {
            const qint64 pid = QCoreApplication::applicationPid();
            std::printf("shown %ld %ld\n", memory_kb_tree(pid, "Rss:"), memory_kb_tree(pid, "Pss:"));
            std::fflush(stdout);
            app.quit();
        }
    });
    poll.start(1);
    app.exec();
    return 0;
}

struct Sample
{
    double ms;
    long rss_kb;
    long pss_kb;
};

Sample measure(const QString& self, const QString& mode, const QString& dataDir)
{
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QUORVIX_DATA_DIR"_s, dataDir);
    env.insert(u"QUORVIX_CONFIG"_s, dataDir + u"/config.ini"_s);
    child.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    child.start(self, {u"--child"_s, mode});
    child.waitForReadyRead(30000);
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const QByteArray line = child.readLine();
    child.waitForFinished(30000);
    const QList<QByteArray> fields = line.trimmed().split(' ');
    if (fields.size() != 3 || fields[0] != "shown") {
        return {ms, -1, -1};
    }
    return {ms, fields[1].toLong(), fields[2].toLong()};
}

using qv::bench::median;

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "--child") {
        return run_child(argc, argv, QByteArray(argv[2]) == "real");
    }
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;
    QCoreApplication app(argc, argv);
    QTemporaryDir data;
    const QString self = QCoreApplication::applicationFilePath();

    struct Row
    {
        const char* name;
        QString mode;
        std::vector<double> ms;
        std::vector<double> rss;
        std::vector<double> pss;
    };
    Row rows[] = {{"quorvix main window", u"real"_s, {}, {}, {}},
                  {"bare Qt main window", u"bare"_s, {}, {}, {}}};
    for (int i = 0; i < runs; ++i) {
        for (Row& row : rows) {
            const Sample s = measure(self, row.mode, data.path());
            row.ms.push_back(s.ms);
            row.rss.push_back(static_cast<double>(s.rss_kb));
            row.pss.push_back(static_cast<double>(s.pss_kb));
        }
    }
    std::printf("%d runs each, medians (platform: %s)\n", runs,
                qEnvironmentVariable("QT_QPA_PLATFORM", u"xcb"_s).toUtf8().constData());
    std::printf("%-24s %12s %7s %9s %7s %9s %7s\n", "", "ms to shown", "ratio", "RSS MB", "ratio", "PSS MB",
                "ratio");
    const double baseMs = median(rows[1].ms);
    const double baseRss = median(rows[1].rss);
    const double basePss = median(rows[1].pss);
    for (const Row& row : rows) {
        const double ms = median(row.ms);
        const double rss = median(row.rss);
        const double pss = median(row.pss);
        std::printf("%-24s %12.1f %7.2f %9.1f %7.2f %9.1f %7.2f\n", row.name, ms, ms / baseMs, rss / 1024.0,
                    rss / baseRss, pss / 1024.0, pss / basePss);
    }
    return 0;
}

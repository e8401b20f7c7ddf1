// Time from process start to the main window on screen, and resident memory then,
// for the real program (its whole start: the one-copy lock, the windows, the deferred
// work) against a bare Qt window (the floor any Qt program pays), each started afresh
// several times in the same run. Then a second start that hands an address to the
// running copy: from that process's start to the running copy's status showing the
// collection.
//
// Run: build/bench/startup/bench_startup [runs]      (under Xvfb, or offscreen)

#include "app/program.h"
#include "app/shell.h"
#include "bench/median.h"
#include "collect/collection.h"
#include "ui/controls.h"
#include "ui/main_controls.h"
#include "ui/main_window.h"
#include "ui/web_engine_env.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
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

// Reports once `window` is exposed (and painted: the expose is handled before the next
// timer), with the memory then.
void report_when_shown(QWindow* window, QObject* context, const std::function<void()>& after)
{
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, context, [window, poll, after] {
        if (window && window->isExposed()) {
            poll->stop();
            const qint64 pid = QCoreApplication::applicationPid();
            std::printf("shown %ld %ld\n", memory_kb_tree(pid, "Rss:"), memory_kb_tree(pid, "Pss:"));
            std::fflush(stdout);
            after();
        }
    });
    poll->start(1);
}

// The monotonic clock shared by every process of the machine, in nanoseconds.
qint64 monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<qint64>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The child: the real program (or a bare window), reporting once its window is shown.
// "real" quits then; "serve" stays the running copy and reports each collection a later
// start hands it (then cancels it, ready for the next).
int run_child(int argc, char** argv, const QByteArray& mode)
{
    if (mode == "real" || mode == "serve") {
        const bool serve = mode == "serve";
        qv::app::ProgramHooks hooks;
        hooks.started = [serve](qv::app::Shell& shell) {
            report_when_shown(shell.mainWindow().windowHandle(), &shell, [serve] {
                if (!serve) {
                    QCoreApplication::quit();
                }
            });
            if (!serve) {
                return;
            }
            const qv::ui::MainControls& c = shell.mainWindow().controls();
            auto* watch = new QTimer(&shell);
            QObject::connect(watch, &QTimer::timeout, &shell, [&shell, c] {
                if (c.statusBar->paneTexts().join(u' ').contains(u"一键采集中"_s)) {
                    std::printf("collecting %lld\n", static_cast<long long>(monotonic_ns()));
                    std::fflush(stdout);
                    if (auto* collection = shell.mainWindow().findChild<qv::collect::Collection*>()) {
                        collection->cancel();
                    }
                    qv::ui::showStatus(c.statusBar, u"就绪"_s, 500);
                }
            });
            watch->start(1);
        };
        // Only the program's name goes on: the rest are this benchmark's.
        char* programOnly[] = {argv[0], nullptr};
        int one = 1;
        (void)argc;
        return qv::app::run_program(one, programOnly, hooks);
    }
    if (mode == "second") {
        // A later start with an address, exactly as the user's: argv[3] is the address.
        char* args[] = {argv[0], argv[3], nullptr};
        return qv::app::run_program(2, args);
    }
    qv::ui::prepare_web_engine_environment();
    QApplication app(argc, argv);
    QMainWindow bare;
    bare.resize(942, 637);
    bare.show();
    report_when_shown(bare.windowHandle(), &app, [] { QCoreApplication::quit(); });
    return app.exec();
}

struct Sample
{
    double ms;
    long rss_kb;
    long pss_kb;
};

QProcessEnvironment child_environment(const QString& dataDir)
{
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QUORVIX_DATA_DIR"_s, dataDir);
    env.insert(u"QUORVIX_CONFIG"_s, dataDir + u"/config.ini"_s);
    // The product host listens and never answers: a collection starts and stays under
    // way until the running copy cancels it.
    env.insert(u"QUORVIX_SITES"_s, dataDir + u"/sites.ini"_s);
    return env;
}

Sample measure(const QString& self, const QString& mode, const QString& dataDir)
{
    QProcess child;
    child.setProcessEnvironment(child_environment(dataDir));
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

// A second start handing an address to the running copy `serving`: milliseconds from
// its process start to the running copy's status showing the collection, and to its
// own exit.
struct Handover
{
    double toStatus = -1;
    double toExit = -1;
};

Handover measure_handover(const QString& self, QProcess& serving, const QString& dataDir, quint16 port)
{
    QProcess second;
    second.setProcessEnvironment(child_environment(dataDir));
    const qint64 started = monotonic_ns();
    second.start(self,
                 {u"--child"_s, u"second"_s, u"https://127.0.0.1:%1/item.htm?id=520000000001"_s.arg(port)});
    Handover h;
    if (second.waitForFinished(30000) && second.exitCode() == 0) {
        h.toExit = static_cast<double>(monotonic_ns() - started) / 1e6;
    }
    QDeadlineTimer deadline(30000);
    while (!serving.canReadLine() && serving.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
    }
    const QList<QByteArray> fields = serving.readLine().trimmed().split(' ');
    if (fields.size() == 2 && fields[0] == "collecting") {
        h.toStatus = static_cast<double>(fields[1].toLongLong() - started) / 1e6;
    }
    return h;
}

using qv::bench::median;

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "--child") {
        return run_child(argc, argv, QByteArray(argv[2]));
    }
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;
    QCoreApplication app(argc, argv);
    QTemporaryDir data;
    const QString self = QCoreApplication::applicationFilePath();
    QTcpServer silent;
    if (!silent.listen(QHostAddress::LocalHost)) {
        std::printf("cannot listen on a local port\n");
        return 1;
    }
    {
        QFile sites(data.filePath(u"sites.ini"_s));
        if (sites.open(QIODevice::WriteOnly)) {
            sites.write("[sites]\ntaobao_item=127.0.0.1:" + QByteArray::number(silent.serverPort()) + '\n');
        }
    }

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

    // The running copy, then later starts handing it an address one after another.
    QProcess serving;
    serving.setProcessEnvironment(child_environment(data.path()));
    serving.start(self, {u"--child"_s, u"serve"_s});
    serving.waitForReadyRead(30000);
    if (!serving.readLine().startsWith("shown")) {
        std::printf("the running copy did not start\n");
        return 1;
    }
    std::vector<double> toStatus;
    std::vector<double> toExit;
    for (int i = 0; i < runs; ++i) {
        const Handover h = measure_handover(self, serving, data.path(), silent.serverPort());
        toStatus.push_back(h.toStatus);
        toExit.push_back(h.toExit);
    }
    serving.terminate();
    serving.waitForFinished(30000);
    std::printf("\nsecond start with an address (goal: 300 ms to the running copy's status)\n");
    std::printf("%-40s %12s %7s\n", "", "median ms", "max ms");
    std::printf("%-40s %12.1f %7.1f\n", "to the running copy's status", median(toStatus),
                *std::max_element(toStatus.begin(), toStatus.end()));
    std::printf("%-40s %12.1f %7.1f\n", "to the second start's exit", median(toExit),
                *std::max_element(toExit.begin(), toExit.end()));
    std::printf("%-40s %12.1f %7s\n", "(bare Qt window shown, same run)", baseMs, "");
    return 0;
}

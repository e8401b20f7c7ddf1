// The longest time the window thread is kept from its event loop during each user
// action, from the click to the action's visible end (its notice, status or signal),
// with the program's real windows (offscreen) against the sample shop site. Beside
// each, where there is one, the same work done the direct way on the window thread in
// the same run, so the ratio shows what keeping the work off the window thread bought.
// A 1 ms timer on the window thread notes the longest gap between its ticks.
//
// Pages come through the stand-in for the web engine that reads them on a worker; a
// picture host of the bench's own serves the review photos of the 换一批图 and export
// cases, answering after a delay it is told.
//
// Run: build/bench/stalls/bench_stalls           (offscreen or under Xvfb; a few minutes)
//      build/bench/stalls/bench_stalls --load    the same with two processes beside it that
//                                                keep two cores busy (goal 100 ms, not 50)

#include "app/shell.h"
#include "batch/batch.h"
#include "batch/batch_panel.h"
#include "batch/batch_runner.h"
#include "bench/site_bench.h"
#include "collect/collection.h"
#include "common/context.h"
#include "common/files.h"
#include "common/gbk.h"
#include "common/http.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/work_files.h"
#include "compose/card_fit.h"
#include "compose/composer.h"
#include "compose/picture_load.h"
#include "compose/picture_tab.h"
#include "coupon/card.h"
#include "gifanim/gif_maker.h"
#include "reviews/browser_logic.h"
#include "reviews/extraction.h"
#include "reviews/page_events.h"
#include "reviews/page_source.h"
#include "reviews/review_export.h"
#include "reviews/review_exporter.h"
#include "reviews/review_picks.h"
#include "tests/support/temp_data_dir.h"
#include "ui/batch_window.h"
#include "ui/browser_controls.h"
#include "ui/browser_window.h"
#include "ui/clipboard.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/notice.h"
#include "ui/qtext.h"
#include "ui/settings_saver.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;
using qv::bench::Watchdog;

// The goal for each action's longest stall when nothing else runs: print_row marks a row "met"
// when its stall is at or under kGoalMs, and the closing summary counts the rows that are not.
constexpr double kQuietGoalMs = 50;
constexpr double kLoadedGoalMs = 100;
// Not constant, because main switches it to kLoadedGoalMs on --load before the first row is
// measured; print_row and the final tally both read it.
double kGoalMs = kQuietGoalMs; // the loaded run's goal when --load is given
// How long wait_until lets one action run before giving up; such a row has ended false and prints
// "NO END" whatever its stall.
constexpr int kActionTimeoutMs = 120000;
// Transfer time-outs: longer than the slow picture host's answer, short enough that the
// never-answering product host fails soon.
constexpr auto kTransferTimeout = std::chrono::milliseconds(8000);
// The picture host's delay for the 换一批图 case; it stays under kTransferTimeout (8000 ms), so those
// transfers are answered rather than timed out.
constexpr int kSlowHostMs = 5000;
// The number of reviews, one photo each, in the review list the bench hands the browser for 换一批图
// and the export.
constexpr int kExportPhotos = 200;
// Sent one every 5 ms by the typist timer, so the burst lasts about one second.
constexpr int kKeystrokes = 200;
constexpr int kBatchProducts = 5;
// Lines of the imported list; their ids run from kFirstBatchId to kFirstBatchId + 99999.
constexpr long long kListLines = 100000;
// 10 × 1024 × 1024 = 10,485,760 bytes, the size big_review_page aims for.
constexpr qsizetype kBigPageBytes = qsizetype{10} * 1024 * 1024;
// Only started with --load.
constexpr int kBusyProcesses = 2;
using qv::bench::kFirstBatchId;

// A picture host on 127.0.0.1: every GET answers one JPEG, after the delay in force.
class PictureHost
{
public:
    // Binds a loopback socket with port 0 in the address, so the kernel picks a free port, which
    // getsockname then reads back. If bind or listen fails the constructor returns with port_
    // still 0 and no acceptor thread, which main checks.
    explicit PictureHost(QByteArray jpeg) : jpeg_(std::move(jpeg))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Value-initialised, so sin_port is 0 until the kernel assigns one.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // A backlog of 256 lets the export's many photo requests queue instead of being refused.
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 256) != 0) {
            return;
        }
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        // Set before the acceptor thread starts, so port() is final once the constructor returns.
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    // The order matters: stopping_ first, then shutdown and close make a blocked accept return
    // with an error so acceptLoop sees stopping_ and ends; only after the acceptor is joined can
    // connections_ no longer grow, and each serve thread wakes from its delay within 10 ms once
    // stopping_ is set.
    ~PictureHost()
    {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        if (acceptor_.joinable()) {
            acceptor_.join();
        }
        // The lock guards connections_ against the acceptor, which has already ended here; the
        // serve threads never take it, so joining under it cannot deadlock.
        const std::lock_guard lock(mutex_);
        for (std::thread& t : connections_) {
            t.join();
        }
    }
    // Not copyable: the threads hold `this`.
    PictureHost(const PictureHost&) = delete;
    PictureHost& operator=(const PictureHost&) = delete;

    int port() const { return port_; }
    // Atomic, so it can change while serve threads run; each request reads it once, when its
    // headers are complete, so a change only affects requests arriving afterwards.
    void setDelay(int ms) { delayMs_ = ms; }

private:
    // Each accepted connection gets its own thread, kept until destruction; a failed accept is
    // simply retried until stopping_ is set.
    void acceptLoop()
    {
        while (!stopping_) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) {
                continue;
            }
            const std::lock_guard lock(mutex_);
            // Stored under the mutex so the destructor can join every one of them.
            connections_.emplace_back([this, fd] { serve(fd); });
        }
    }
    // Reads until the blank line that ends the headers and ignores method, path and body: every
    // request gets the same JPEG. A peer that closes or fails before then just has its socket
    // closed.
    void serve(int fd)
    {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                ::close(fd);
                return;
            }
            request.append(buffer, static_cast<std::size_t>(got));
        }
        // The deadline is fixed once: with a delay of 5000 the answer goes out no sooner than 5 s
        // after the request's headers arrived.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs_.load());
        // Sleeps in 10 ms steps rather than once, so the destructor's stopping_ cuts a long delay
        // short.
        while (!stopping_ && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Connection: close with a Content-Length means one answer per connection; the client
        // knows where the body ends.
        std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg_.size()) +
            "\r\nConnection: close\r\n\r\n";
        answer.append(jpeg_.constData(), static_cast<std::size_t>(jpeg_.size()));
        // send may take only part of the buffer, so it loops until everything is sent or an error
        // occurs.
        std::size_t sent = 0;
        while (sent < answer.size()) {
            // MSG_NOSIGNAL makes a client that closed early give an error return instead of a
            // SIGPIPE that would end the bench.
            const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }

    // The only body this host ever answers, set once in the constructor.
    QByteArray jpeg_;
    // -1 until the socket is made; also closed by the destructor.
    int listener_ = -1;
    int port_ = 0;
    // Milliseconds each answer waits; 0 answers at once.
    std::atomic<int> delayMs_{0};
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    // One thread per connection, never pruned while the host lives; guarded by mutex_.
    std::vector<std::thread> connections_;
};

// The stand-in browser with one change the bench can switch on: the review list shows
// a text of the bench's making (more photos, another picture host) instead of the site's.
class Browser final : public qv::ui::BrowserControl
{
public:
    // All real work goes to the inner SiteBrowser; its loadFinished is forwarded so whoever
    // listens on this object sees the inner loads.
    Browser() : inner_(std::make_unique<qv::bench::SiteBrowser>())
    {
        connect(inner_.get(), &BrowserControl::loadFinished, this, &BrowserControl::loadFinished);
    }
    // An empty text switches the replacement off, as main does right after the one collection that
    // needs it.
    void setReviewList(const QString& text) { reviewList_ = text; }

    void navigate(const QString& address) override { inner_->navigate(address); }
    void stop() override { inner_->stop(); }
    QString address() const override { return inner_->address(); }
    // The choice is made when the source arrives, from the inner browser's address at that moment:
    // a page whose address contains feedRateList.htm gets the bench's text wrapped in a pre body,
    // the form the engine gives a text answer; any other page passes through unchanged.
    void requestSource(std::function<void(const QString&)> done) override
    {
        inner_->requestSource([this, done = std::move(done)](const QString& html) {
            const bool list = inner_->address().contains(u"feedRateList.htm"_s);
            done(list && !reviewList_.isEmpty()
                     ? u"<head></head><body><pre>"_s + reviewList_ + u"</pre></body>"_s
                     : html);
        });
    }
    // The widget comes from the inner browser; this object only hands it on.
    QWidget* createWidget(QWidget* parent) override
    {
        widget_ = inner_->createWidget(parent);
        return widget_;
    }

private:
    // Owned here; the forwarding connection lives as long as both objects.
    std::unique_ptr<qv::bench::SiteBrowser> inner_;
    QString reviewList_;
};

// A review list of `count` reviews, each with one photo on `photoHost`, in the site's
// layout.
QString review_list(const QString& itemId, int count, const QString& photoHost)
{
    // Builds the list text review by review; for count 2 the photos are numbered 1000 and 1001,
    // the nicks end in 1 and 2, and the rateIds are 1148300000 and 1148300001.
    QString comments;
    for (int i = 0; i < count; ++i) {
        // k names both the 40x40 thumbnail and the 400x400 picture, each written as
        // "//host/rate/k_...", an address without a scheme.
        const int k = 1000 + i;
        // A comma goes before every review but the first, giving a valid array.
        if (i > 0) {
            comments += u',';
        }
        comments +=
            uR"({"auction":{"aucNumId":"%1","title":"","sku":"颜色分类:白色;尺码:L"},"award":"","content":"第%2条评价，面料舒服，做工不错","rateId":%3,"date":"2024年05月12日 20:11","photos":[{"receiveId":0,"thumbnail":"//%4/rate/%5_40x40.jpg","url":"//%4/rate/%5_400x400.jpg"}],"user":{"nick":"t***%2","vipLevel":3,"rank":2}})"_s
                .arg(itemId)
                .arg(i + 1)
                .arg(1148300000 + i)
                .arg(photoHost)
                .arg(k);
    }
    // The object is wrapped in parentheses as the site's list answer is; total equals count and
    // maxPage is 1, so the whole list is one page.
    return uR"(({"qnaDisabled":true,"watershed":100,"search":"true","maxPage":1,"currentPageNum":1,"total":%1,"comments":[%2],"tags":{"tagClouds":[]}}))"_s
        .arg(count)
        .arg(comments);
}

// Encodes in memory; quality defaults to 90.
QByteArray jpeg_of(const QImage& image, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

// A photo with detail everywhere, so that its JPEG is as large as a camera's.
QImage photo(int width, int height)
{
    // Each channel is a gradient plus a noise term of 0 to 23, so neighbouring pixels differ and
    // the JPEG stays large; 4000 × 3000 gives the 12-megapixel files of the compose and 隐藏图 cases.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The three channels take their noise from different bytes of this value (shifts 0, 8
            // and 16), each reduced modulo 24.
            const unsigned noise =
                (static_cast<unsigned>(x) * 2654435761U) ^ (static_cast<unsigned>(y) * 40503U);
            // The & 0xff wraps overflows: at the right edge of a 4000-wide photo the gradient is
            // 254, and with noise 23 that is 277, which becomes 21.
            line[x] = qRgb((x * 255 / width + static_cast<int>(noise % 24)) & 0xff,
                           (y * 255 / height + static_cast<int>((noise >> 8) % 24)) & 0xff,
                           ((x + y) % 256 + static_cast<int>((noise >> 16) % 24)) & 0xff);
        }
    }
    return image;
}

// Where the window thread's time went between two ticks of the watchdog: an event
// filter on the application notes when each event begins, and the time up to the next
// one is put down to the event's receiver class and type.
class Trail final : public QObject
{
public:
    // The filter is installed on the application, so it sees every event the application
    // dispatches on its thread.
    Trail()
    {
        clock_.start();
        QCoreApplication::instance()->installEventFilter(this);
    }
    // Removing the filter keeps later events from reaching a destroyed object.
    ~Trail() override { QCoreApplication::instance()->removeEventFilter(this); }
    Trail(const Trail&) = delete;
    Trail& operator=(const Trail&) = delete;

    // The two costliest kinds of event since the last call.
    QString take()
    {
        // Closes the stretch running now, so the time up to this tick is counted. Watchdog calls
        // take at every tick, so spent_ holds one gap's events and the watchdog keeps the text of
        // the longest gap.
        note(clock_.nsecsElapsed());
        // Copied into a vector to sort by time, longest first.
        std::vector<std::pair<Key, Spent>> all(spent_.begin(), spent_.end());
        std::sort(all.begin(), all.end(),
                  [](const auto& a, const auto& b) { return a.second.ns > b.second.ns; });
        QString text;
        // At most two entries, such as "QWidgetWindow click x1 42.3 ms, QObject queued call x3 1.0
        // ms": class, event kind, count, time with one decimal.
        for (std::size_t i = 0; i < std::min<std::size_t>(2, all.size()); ++i) {
            const auto& [key, spent] = all[i];
            text += u"%1%2 %3 x%4 %5 ms"_s
                        .arg(i == 0 ? u""_s : u", "_s, QString::fromLatin1(key.first), type_name(key.second))
                        .arg(spent.count)
                        .arg(static_cast<double>(spent.ns) / 1e6, 0, 'f', 1);
        }
        // current_ is not reset, so an event that spans a tick goes on charging the next gap.
        spent_.clear();
        return text;
    }

protected:
    // Closes the previous stretch, then makes this event current and counts it; the time until the
    // next event begins, waiting included, is charged to it. Returning false lets the event
    // through untouched.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        note(clock_.nsecsElapsed());
        // The key holds the class name's pointer; the map orders by that pointer, and one class's
        // meta-object always gives the same one, so there is one entry per class and event type.
        current_ = {watched->metaObject()->className(), static_cast<int>(event->type())};
        ++spent_[current_].count;
        return false;
    }

private:
    using Key = std::pair<const char*, int>;
    struct Spent
    {
        qint64 ns = 0;
        int count = 0;
    };
    // Charges the time since the last mark to the current key and moves the mark.
    void note(qint64 now)
    {
        spent_[current_].ns += now - last_;
        last_ = now;
    }
    // Names the four kinds the bench cares about; any other type shows as its number, e.g. "event
    // 12".
    static QString type_name(int type)
    {
        switch (type) {
        case QEvent::MetaCall:
            return u"queued call"_s;
        case QEvent::Timer:
            return u"timer"_s;
        case QEvent::MouseButtonRelease:
            return u"click"_s;
        case QEvent::KeyPress:
            return u"key"_s;
        default:
            return u"event %1"_s.arg(type);
        }
    }

    QElapsedTimer clock_;
    qint64 last_ = 0;
    // Time before the first event is charged to "idle".
    Key current_{"idle", 0};
    std::map<Key, Spent> spent_;
};

// Figures of one measured action.
struct Figures
{
    // The longest gap between watchdog ticks, less its 1 ms period, including the watched time
    // after the end.
    double stall_ms = 0;
    // Click to end only, without the `after` stretch.
    double total_ms = 0;
    // False when the action did not end within kActionTimeoutMs.
    bool ended = false;
    QString where; // what the window thread did in the longest stall
};

// An action from `start` (the click) until `ended` says so, under the watchdog. `after`
// more milliseconds of the event loop are watched after the end, for work the action
// leaves for later.
Figures measure(const std::function<void()>& start, const std::function<bool()>& ended, int after = 20)
{
    // Lets work left over from the previous action run first, so it is not charged to this one.
    qv::bench::settle(50);
    // Declared before the watchdog, so it is destroyed after it and the `where` function never
    // outlives its Trail.
    Trail trail;
    Watchdog watchdog([&trail] { return trail.take(); });
    QElapsedTimer total;
    // Started before the click, so the watchdog's first gap includes it.
    watchdog.start();
    total.start();
    // Called directly: a click's handler runs inside this call, so its stall shows as the gap up
    // to the first tick after it.
    start();
    Figures f;
    f.ended = qv::bench::wait_until(ended, kActionTimeoutMs);
    f.total_ms = static_cast<double>(total.nsecsElapsed()) / 1e6;
    // The watchdog's tick after the end closes the last stretch, which stop would otherwise miss.
    qv::bench::settle(after); // the watchdog's next tick measures the last stretch
    f.stall_ms = watchdog.stop();
    f.where = watchdog.longestWhere();
    return f;
}

// The same work the direct way: one call on the window thread.
double direct(const std::function<void()>& work)
{
    // direct posts the work with a zero-delay single shot, so it runs as one event from the loop
    // inside wait_until and the watchdog sees it as one gap; only the stall is returned. Work that
    // blocks 300 ms gives about 299.
    bool done = false;
    return measure(
               [&] {
                   QTimer::singleShot(0, [&] {
                       work();
                       done = true;
                   });
               },
               [&done] { return done; })
        .stall_ms;
}

// One printed row.
struct Row
{
    QString action;
    Figures ours;
    // The direct way's stall; empty when there is none, printed "-".
    std::optional<double> peer;
    // What the direct way does, printed last.
    QString peerName;
    // A detail of the run, in brackets after the peer name.
    QString note;
};

// `text` padded with spaces to `columns` terminal columns, a CJK character taking two.
QString padded(const QString& text, int columns)
{
    // Characters from U+2E80 up count as two columns, others as one: "保存图片" is 8 columns, so it
    // gets 26 spaces for 34. A text wider than `columns` is returned as it is.
    int width = 0;
    for (const QChar ch : text) {
        width += ch.unicode() >= 0x2E80 ? 2 : 1;
    }
    return text + QString(std::max(0, columns - width), u' ');
}

void print_row(const Row& row)
{
    // The peer with one decimal, or "-".
    const QString peer = row.peer ? u"%1"_s.arg(*row.peer, 0, 'f', 1) : u"-"_s;
    // Peer over ours, only when both are present and ours is above 0: a peer of 850.0 and ours of
    // 12.5 print "68.0x".
    const QString ratio =
        row.peer && row.ours.stall_ms > 0 ? u"%1x"_s.arg(*row.peer / row.ours.stall_ms, 0, 'f', 1) : u"-"_s;
    // A row that did not end is "NO END" whatever its stall.
    const char* goal = !row.ours.ended ? "NO END" : row.ours.stall_ms <= kGoalMs ? "met" : "MISSED";
    std::printf("%s %9.1f %9.0f %10s %8s  %-6s  %s%s\n", qPrintable(padded(row.action, 34)),
                row.ours.stall_ms, row.ours.total_ms, qPrintable(peer), qPrintable(ratio), goal,
                qPrintable(row.peerName),
                qPrintable(row.note.isEmpty() ? QString() : u"  ["_s + row.note + u']'));
    // Flushed so each row shows as soon as its case ends, even when the output is piped.
    std::fflush(stdout);
}

// The photo file n as it stands on disk.
qv::Bytes read_photo(int n)
{
    return qv::read_file(qv::reviews::photo_path(n));
}

// Processes that only compute, as a busy machine has beside the program; they end with
// the object.
class BusyProcesses final
{
public:
    // Forks `count` children that spin forever; a failed fork (negative pid) is skipped, so size()
    // can be below count, and the header prints size().
    explicit BusyProcesses(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            // The child never leaves this loop, so it never runs the bench's own code.
            if (pid == 0) {
                // Gone with the bench, however it ends.
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                // volatile keeps the compiler from removing the loop.
                volatile unsigned long spin = 0;
                for (;;) {
                    spin = spin + 1;
                }
            }
            if (pid > 0) {
                pids_.push_back(pid);
            }
        }
    }
    // Kills and reaps each child so none is left behind.
    ~BusyProcesses()
    {
        for (const pid_t pid : pids_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    BusyProcesses(const BusyProcesses&) = delete;
    BusyProcesses& operator=(const BusyProcesses&) = delete;
    // The number that actually started.
    std::size_t size() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

// A review page of about `bytes` of UTF-8: the review list's data with long reviews,
// as the browser hands it over.
QString big_review_page(const QString& itemId, qsizetype bytes)
{
    // Each review carries the sentence repeated 40 times, 1,520 CJK characters of about 4.5 KB of
    // UTF-8.
    QString comments;
    const QString text =
        u"面料舒服，做工不错，颜色和图片一样，尺码标准，物流很快，包装完好，值得购买。"_s.repeated(40);
    // Ends once three times the UTF-16 length reaches `bytes`; three bytes per character holds for
    // the CJK text but overstates the ASCII parts, so the real UTF-8 can fall a little short,
    // which main reports in its note.
    for (int i = 0; comments.size() * 3 < bytes; ++i) {
        if (i > 0) {
            comments += u',';
        }
        comments +=
            uR"({"auction":{"aucNumId":"%1"},"content":"第%2条：%3","rateId":%4,"photos":[],"user":{"nick":"t***%2"}})"_s
                .arg(itemId)
                .arg(i + 1)
                .arg(text)
                .arg(1248300000 + i);
    }
    // Wrapped as the browser shows a text answer: a pre body holding the parenthesised object,
    // with maxPage 1.
    return u"<head></head><body><pre>({\"qnaDisabled\":true,\"maxPage\":1,\"currentPageNum\":1,\"comments\":["_s +
           comments + u"]})</pre></body>"_s;
}

// Answers the next file dialog with `file`, once it is up.
void answer_file_dialog(const QString& file)
{
    // On the heap and polling every 10 ms, so it keeps working while the dialog's own modal loop
    // runs; it must be armed before the click that opens the dialog, since that click does not
    // return until the dialog closes.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, file] {
        // Ticks that find no modal file dialog yet do nothing.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        // Stopped before anything else so a second tick cannot answer again; it deletes itself
        // later.
        poll->stop();
        poll->deleteLater();
        dialog->selectFile(file);
        // accept goes through the QDialog pointer because QFileDialog's override is not public.
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog's own is protected
    });
    poll->start(10);
}

} // namespace

int main(int argc, char** argv)
{
    // --load may appear anywhere among the arguments.
    bool loaded = false;
    for (int i = 1; i < argc; ++i) {
        loaded = loaded || std::string_view(argv[i]) == "--load";
    }
    // Must come before any Qt object: it sets the platform, makes the application, the data folder
    // and config.ini, and starts the site.
    qv::bench::Session session(argc, argv);
    QTemporaryDir out;
    qv::bench::Site& site = session.site;
    // A site that did not start or an unusable output folder ends the bench before any window
    // exists.
    if (!session.ready || !out.isValid()) {
        std::fprintf(stderr, "the sample site did not start\n");
        return 1;
    }
    // Many rows end on the first notice after a count taken before the click, so every notice must
    // be recorded rather than shown.
    auto hook = qv::ui::NoticeHook::install(); // notices are recorded, not shown
    // Every photo request, whatever its path, gets this 400x400 JPEG.
    PictureHost pictures(jpeg_of(photo(400, 400)));
    if (pictures.port() == 0) {
        std::fprintf(stderr, "the picture host did not start\n");
        return 1;
    }

    // The site's hosts come from its sites.ini; the picture servers point at the bench's host.
    qv::CoreContext context = qv::core_context();
    context.site_hosts = site.hosts;
    // The export reads photos from the picture servers alone: here that is the bench's own
    // picture host.
    context.site_hosts->pictures = "127.0.0.1:" + std::to_string(pictures.port());
    context.connect_timeout = kTransferTimeout;
    context.stall_timeout = kTransferTimeout;
    // In force for the rest of main, the peers' direct transfers included.
    qv::ScopedCoreContext scoped(context);

    // A reference is kept before ownership passes to the shell, for the review-list switch later.
    auto browserControl = std::make_unique<Browser>();
    Browser& browser = *browserControl;
    qv::app::Shell shell(std::move(browserControl));
    shell.show();
    (void)QTest::qWaitForWindowExposed(&shell.mainWindow());
    qv::ui::MainWindow& main = shell.mainWindow();
    const qv::ui::MainControls& c = main.controls();
    // part ends the bench when the window lacks any of these.
    auto& collection = qv::bench::part<qv::collect::Collection>(main);
    auto& reviews = qv::bench::part<qv::reviews::ReviewsController>(shell.browserWindow());
    auto& card = qv::bench::part<qv::coupon::Card>(main);
    auto& exporter = qv::bench::part<qv::reviews::ReviewExporter>(main);
    auto& batch = qv::bench::part<qv::batch::BatchRunner>(main);
    const fs::path outPath = out.path().toStdString();
    // Composites go under the temporary output folder.
    qv::ui::setEditText(c.saveFolder, out.path() + u"/composites"_s);

    // One collection, from the click to the end of its review stage (or its failure).
    bool collectionOver = false;
    // The context of the connections below, which capture locals; they end with it at the end of
    // main.
    QObject scope;
    // finished(false) ends a collection at once; finished(true) means it went on to the review
    // stage, which ends with extractionFinished or reviewsFailed.
    QObject::connect(&collection, &qv::collect::Collection::finished, &scope, [&](bool handedOver) {
        if (!handedOver) {
            collectionOver = true;
        }
    });
    QObject::connect(&reviews, &qv::reviews::ReviewsController::extractionFinished, &scope,
                     [&] { collectionOver = true; });
    QObject::connect(&reviews, &qv::reviews::ReviewsController::reviewsFailed, &scope,
                     [&] { collectionOver = true; });
    // Sets the address, then measures from the click until collectionOver; the flag is cleared in
    // the start step so an older collection's end cannot count.
    const auto collect = [&](const QString& address) {
        qv::ui::setEditText(c.productAddress, address);
        return measure(
            [&] {
                collectionOver = false;
                QTest::mouseClick(c.collectButton, Qt::LeftButton);
            },
            [&] { return collectionOver; });
    };
    // The first pane's text, or an empty one when there are no panes.
    const auto status = [&] { return c.statusBar->paneTexts().value(0); };
    // `before` is copied into the predicate, so it compares with the count taken when it was made.
    const auto noticeAfter = [&](qsizetype before) {
        return [&hook, before] { return hook.notices().size() > before; };
    };
    // Unticks every box, then ticks the 1-based numbers given, so {1} leaves only the first
    // ticked.
    const auto set_ticks = [&](std::initializer_list<int> ticked) {
        const auto ticks = c.photoTicks();
        for (QCheckBox* tick : ticks) {
            tick->setChecked(false);
        }
        for (int n : ticked) {
            ticks[static_cast<std::size_t>(n - 1)]->setChecked(true);
        }
    };
    // The photos as the boxes show them (what 合成图片 takes) and as their files hold them.
    const auto put_photos = [&c](const std::vector<qv::Bytes>& photos) {
        // Each photo goes to its file photo_path(i + 1) and to box i; there must be no more photos
        // than boxes.
        const auto boxes = c.photos();
        for (std::size_t i = 0; i < photos.size(); ++i) {
            (void)qv::write_file(qv::reviews::photo_path(static_cast<int>(i) + 1), photos[i]);
            boxes[i]->setPicture(photos[i]);
        }
    };
    // The composites made the direct way: each photo file fitted, written back and
    // animated with the coupon picture's file, on the window thread.
    const auto composites_by_sync = [&](std::initializer_list<int> ticked) {
        // The same ticks as the composer had, so the peer does the same work.
        set_ticks(ticked);
        // Read before the work so it is outside the measured stall.
        const qv::GbkText folder = qv::ui::editTextGbk(c.saveFolder);
        // Numbers the composites 1, 2, 3 in tick order.
        int n = 0;
        return direct([&] {
            // Each ticked photo is loaded at card size, fitted, written back as a 24-bit BMP over
            // its file, then made into three frames (the fitted photo with delay 60 for photo 1
            // and 50 for the others, again with 30, then the coupon picture's file with 2000) and
            // saved under the folder plus "\\sync", apart from the composer's own files.
            qv::gif::GifMaker maker;
            qv::gif::AnimationInfo animation;
            animation.loop_forever = 1;
            qv::gif::FrameInfo frame;
            for (const int photo : ticked) {
                const qv::GbkText file = qv::reviews::photo_path(photo);
                const QImage fitted = qv::compose::fit_to_card(qv::compose::load_picture(
                    file, QSize(qv::compose::kCardWidth, qv::compose::kCardHeight)));
                (void)qv::write_file(file, qv::compose::bmp24_bytes(fitted));
                // Begin starts a new animation on the same maker for each photo.
                maker.Begin(animation);
                frame.delay_cs = static_cast<std::int16_t>(photo == 1 ? 60 : 50);
                maker.AddFrame(frame, fitted);
                frame.delay_cs = 30;
                maker.AddFrame(frame, fitted);
                frame.delay_cs = 2000;
                maker.AddFrame(frame, std::string_view(qv::work::coupon_picture()));
                (void)maker.Save(qv::compose::composite_path(folder + "\\sync", ++n, photo));
            }
        });
    };

    std::vector<Row> rows;
    // Each row is printed as soon as it is added.
    const auto add = [&rows](Row row) {
        print_row(row);
        rows.push_back(std::move(row));
    };
    // Busy processes start only now, after the site and windows, and end when main returns.
    std::optional<BusyProcesses> busy;
    if (loaded) {
        kGoalMs = kLoadedGoalMs;
        busy.emplace(kBusyProcesses);
    }
    // The header names the load; busy->size() is read only when loaded.
    std::printf("bench_stalls: the longest window-thread stall of each action, click to visible end (ms);\n"
                "peer: the same work the direct way on the window thread, in this run; ratio peer/ours.\n"
                "%s\n\n",
                loaded ? qPrintable(u"loaded: %1 CPU-bound processes beside it"_s.arg(busy->size()))
                       : "quiet: nothing of the bench's beside it");
    std::printf("%s %9s %9s %10s %8s  %-6s  %s\n", qPrintable(padded(u"action"_s, 34)), "stall ms",
                "total ms", "peer ms", "ratio", "goal", "peer");

    // 一键采集 of the sample product, healthy site.
    const QString https = u"https://127.0.0.1:%1"_s.arg(site.https);
    // Pages are read over https, pictures over http.
    const std::string http = "http://127.0.0.1:" + std::to_string(site.http);
    const QString productAddress = u"https://item.taobao.com/item.htm?id=520000000001"_s;
    const std::string productPage = QString(https + u"/item.htm?id=520000000001"_s).toStdString();
    // Switches the sample site's behaviour; the answer is not used.
    site.get(u"/__mode?item=ok&review=ok"_s);
    {
        // The initialisers run in order, so status() is read after the collection has ended.
        Row row{u"一键采集 (healthy)"_s,
                collect(productAddress),
                {},
                u"its page and pictures read blocking"_s,
                status()};
        // The peer reads the product page, its main picture and three review photos one after
        // another.
        row.peer = direct([&] {
            qv::fetch_page(productPage);
            qv::read_picture(http + "/img/main.jpg");
            for (int k = 1; k <= 3; ++k) {
                qv::read_picture(http + "/rate/" + std::to_string(k) + "_400x400.jpg");
            }
        });
        add(row);
    }
    // The three photos as collected, used to restore the files before each compose.
    std::vector<qv::Bytes> collected;
    for (int n = 1; n <= 3; ++n) {
        collected.push_back(read_photo(n));
    }

    // 保存图片: the card written and its notice.
    {
        const qsizetype before = hook.notices().size();
        Row row{u"保存图片"_s,
                measure([&] { QTest::mouseClick(c.saveCardButton, Qt::LeftButton); }, noticeAfter(before)),
                {},
                u"Card::writeCouponPicture"_s,
                {}};
        // The peer writes the coupon picture with one direct call.
        row.peer = direct([&] { (void)card.writeCouponPicture(); });
        add(row);
    }

    // 合成图片 with the three collected photos, and with one 12-megapixel photo. Each run
    // starts from the photos as collected: the composer writes its fitted photo back.
    const auto compose_case = [&](const QString& name, const std::vector<qv::Bytes>& photos,
                                  std::initializer_list<int> ticked) {
        // The files are restored first because the composer writes its fitted photo back over
        // them.
        put_photos(photos);
        set_ticks(ticked);
        const qsizetype before = hook.notices().size();
        Row row{name,
                measure([&] { QTest::mouseClick(c.composeButton, Qt::LeftButton); }, noticeAfter(before)),
                {},
                u"fit, GifMaker on the window thread"_s,
                {}};
        // Only the first line of the newest notice, and only when there is a new one.
        row.note =
            hook.notices().size() > before ? hook.notices().last().message.section(u'\n', 0, 0) : QString();
        // Restored again so the peer starts from the same files as the click did.
        put_photos(photos);
        row.peer = composites_by_sync(ticked);
        add(row);
    };
    compose_case(u"合成图片, 3 photos"_s, collected, {1, 2, 3});
    {
        // 4000 × 3000 = 12,000,000 pixels.
        const QImage big = photo(4000, 3000);
        const QByteArray bytes = jpeg_of(big);
        qv::Bytes photo1(bytes.begin(), bytes.end());
        compose_case(u"合成图片, one 12 MP photo"_s, {photo1}, {1});
    }
    // Later cases see the collected photos again.
    put_photos(collected);

    // 复制合成图1: the last 合成图片's first composite (of the 12 MP photo) onto the clipboard.
    auto& pictureTab = qv::bench::part<qv::compose::PictureTab>(main);
    {
        // Ends on compositeCopied or on any new notice.
        bool copied = false;
        QObject copyScope;
        QObject::connect(&pictureTab, &qv::compose::PictureTab::compositeCopied, &copyScope,
                         [&] { copied = true; });
        const qsizetype before = hook.notices().size();
        Row row{u"复制合成图1"_s,
                measure([&] { QTest::mouseClick(c.compositeCopies()[0], Qt::LeftButton); },
                        [&] { return copied || hook.notices().size() > before; }),
                {},
                u"the GIF read whole and decoded in the click"_s,
                {}};
        // The copied file is taken from the clipboard's first URL, so the peer reads the same
        // file.
        const QMimeData* data = QApplication::clipboard()->mimeData();
        const QString file = data != nullptr ? data->urls().value(0).toLocalFile() : QString();
        // Reports the size of the image/gif data in KB.
        row.note = copied ? u"%1 KB on the clipboard"_s.arg(data->data(u"image/gif"_s).size() / 1024)
                          : u"not copied"_s;
        // The peer reads the whole file without a limit and copies it; an empty or unreadable path
        // does nothing.
        row.peer = direct([&] {
            if (const auto picture = qv::ui::read_picture_file(file, qv::kNoReadLimit)) {
                qv::ui::copy_picture_file(*picture);
            }
        });
        add(row);
    }

    // Ticking 隐藏图 and choosing a camera's 12-megapixel photo in the dialog.
    {
        // A CJK file name inside the output folder.
        const QString file = out.path() + u"/相机照片.jpg"_s;
        {
            QFile f(file);
            const QByteArray bytes = jpeg_of(photo(4000, 3000));
            // A partial write ends the bench, since the case would measure another file.
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
                std::fprintf(stderr, "the 12 MP photo could not be written\n");
                return 1;
            }
        }
        bool shown = false;
        QObject shownScope;
        QObject::connect(&pictureTab, &qv::compose::PictureTab::hiddenPictureShown, &shownScope,
                         [&] { shown = true; });
        // Unticked first so the click ticks it and opens the dialog.
        QCheckBox* box = c.useHiddenPicture;
        box->setChecked(false);
        const qsizetype before = hook.notices().size();
        Row row{u"勾选隐藏图 (12 MP file)"_s,
                measure(
                    [&] {
                        // Armed before the click: the modal dialog opens inside it.
                        answer_file_dialog(file);
                        QTest::mouseClick(box, Qt::LeftButton);
                    },
                    [&] { return shown || hook.notices().size() > before; }),
                {},
                u"read, decoded twice at full size and copied in the click"_s,
                {}};
        // The preview's size, or the first notice after the click, empty when there is none.
        row.note = shown ? u"preview %1x%2"_s.arg(c.preview->image().width()).arg(c.preview->image().height())
                         : hook.notices().value(before).message;
        // The peer reads the file, decodes it, writes it as the hidden picture and decodes it
        // again, at full size.
        row.peer = direct([&] {
            const std::string read = qv::read_native_file(fs::path(file.toStdU16String()), qv::kNoReadLimit)
                                         .value_or(std::string());
            const QByteArray bytes(read.data(), static_cast<qsizetype>(read.size()));
            (void)qv::ui::PictureBox::decode(bytes);
            (void)qv::write_file(qv::work::hidden_picture(), read);
            (void)qv::ui::PictureBox::decode(bytes);
        });
        box->setChecked(false); // the composites of the batch end on the card again
        add(row);
    }

    // 一键采集 of a product whose host never answers.
    site.get(u"/__mode?item=hang"_s);
    {
        // The site's product host now never answers.
        const qsizetype before = hook.notices().size();
        Row row{
            u"一键采集 (host never answers)"_s, collect(productAddress), {}, u"its page read blocking"_s, {}};
        // The newest notice, or the status when there was none.
        row.note = hook.notices().size() > before ? hook.notices().last().message : status();
        row.peer = direct([&] { qv::fetch_page(productPage); });
        add(row);
    }
    // Back to a healthy product for what follows.
    site.get(u"/__mode?item=ok"_s);

    // A product of 200 review photos on the bench's picture host (not measured), for
    // 换一批图 and 导出评论….
    const QString photoHost = u"127.0.0.1:%1"_s.arg(pictures.port());
    // Only this one collection gets the 200-photo list; clearing it afterwards gives later loads
    // the site's own list.
    browser.setReviewList(review_list(u"520000000001"_s, kExportPhotos, photoHost));
    const Figures setup = collect(productAddress);
    browser.setReviewList({});
    // No photo addresses or no end leaves nothing for the next two cases, so the bench stops.
    const std::size_t photoAddresses = reviews.lastExtraction().photo_addresses.size();
    if (!setup.ended || photoAddresses == 0) {
        std::fprintf(stderr, "the collection of %d photos did not end well: %s\n", kExportPhotos,
                     qPrintable(status()));
        return 1;
    }

    // 换一批图 with a picture host that answers after 5 s.
    pictures.setDelay(kSlowHostMs);
    {
        // Ends when the controller shows the photos.
        bool shown = false;
        QObject shownScope;
        QObject::connect(&reviews, &qv::reviews::ReviewsController::photosShown, &shownScope,
                         [&] { shown = true; });
        Row row{
            u"换一批图 (host answers after 5 s)"_s,
            measure([&] { QTest::mouseClick(c.nextPhotosButton, Qt::LeftButton); }, [&] { return shown; }),
            {},
            u"its 3 photos read blocking"_s,
            status()};
        // The peer's addresses: batch 1 modulo the batch count, so with one batch it is batch 0.
        const std::vector<qv::GbkText> next = qv::reviews::photo_downloads(qv::reviews::photo_batch(
            reviews.lastExtraction().photo_addresses, 1 % qv::reviews::photo_batch_count(photoAddresses)));
        // The three photos are read one after another, each after the host's 5 s delay, and
        // written to photo files 1, 2, 3.
        row.peer = direct([&] {
            int n = 0;
            for (const qv::GbkText& address : next) {
                (void)qv::write_file(qv::reviews::photo_path(++n), qv::read_picture(address));
            }
        });
        add(row);
    }
    // Later photo requests are answered at once.
    pictures.setDelay(0);

    // 导出评论… of the 200 photos.
    {
        // No dialog is shown: the folder asker returns `folder` and the second asker answers yes.
        const fs::path folder = outPath / "export";
        exporter.setAskers([folder] { return fs::path(folder); }, [](const fs::path&) { return true; });
        bool finished = false;
        QObject finishedScope;
        QObject::connect(&exporter, &qv::reviews::ReviewExporter::finished, &finishedScope,
                         [&] { finished = true; });
        // Ends on the exporter's finished signal; the note comes from its report.
        Row row{u"导出评论… (%1 photos)"_s.arg(kExportPhotos),
                measure([&] { c.exportReviews->trigger(); }, [&] { return finished; }),
                {},
                u"the export's reads and writes in one go"_s,
                {}};
        row.note =
            u"%1 reviews, %2 photos written"_s.arg(exporter.report().reviews).arg(exporter.report().photos);
        // A folder of its own, so the two exports do not share files.
        const fs::path peerFolder = outPath / "export-direct";
        // The peer plans from the collected reviews, reads each photo blocking, writes it into the
        // photo folder, and puts only the written names into the CSV rows.
        row.peer = direct([&] {
            const qv::reviews::ExportPlan plan = qv::reviews::plan_export(reviews.collected());
            (void)qv::reviews::prepare_export_folder(peerFolder);
            std::vector<std::string> written;
            for (const qv::reviews::ExportPhoto& p : plan.photos) {
                const qv::Bytes bytes = qv::read_picture(p.address);
                const fs::path file =
                    peerFolder /
                    fs::path(
                        std::u8string(reinterpret_cast<const char8_t*>(qv::reviews::kExportPhotoFolder))) /
                    p.file_name;
                if (!bytes.empty() &&
                    qv::write_native_file(
                        file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
                    written.push_back(p.file_name);
                }
            }
            (void)qv::reviews::write_export_csv(peerFolder, qv::reviews::rows_with_photos(plan, written));
        });
        add(row);
    }

    // A burst of 200 keystrokes in 评语头, one every 5 ms; watched until half a second
    // after the last, when a pause in typing may write the setting.
    {
        // Emptied and focused so the keys go to it and the count afterwards shows how many
        // arrived.
        QPlainTextEdit* header = c.reviewHeader;
        header->setPlainText({});
        header->setFocus();
        int typed = 0;
        QTimer typist;
        typist.setTimerType(Qt::PreciseTimer);
        // Each tick types one character, 好 and a in turn, and the timer stops itself at the 200th.
        QObject::connect(&typist, &QTimer::timeout, [&] {
            const QString ch = typed % 2 == 0 ? u"好"_s : u"a"_s;
            QTest::sendKeyEvent(QTest::Click, header, Qt::Key_unknown, ch, Qt::NoModifier);
            if (++typed == kKeystrokes) {
                typist.stop();
            }
        });
        // Ends at the 200th key but is watched 700 ms more for a write after the pause in typing.
        Row row{u"评语头, %1 keystrokes"_s.arg(kKeystrokes),
                measure([&] { typist.start(5); }, [&] { return typed == kKeystrokes; }, 700),
                {},
                u"a settings write per keystroke in one go"_s,
                u"%1 characters in the box"_s.arg(header->toPlainText().size())};
        // The peer writes the setting 200 times, its value one character longer each time, in GBK.
        const qv::GbkText key = qv::settings_key_review_header();
        row.peer = direct([&] {
            std::string value;
            for (int i = 0; i < kKeystrokes; ++i) {
                value += i % 2 == 0 ? qv::utf8_to_gbk("好") : qv::GbkText("a");
                (void)qv::write_setting(key, value);
            }
        });
        add(row);
    }

    // A review page of 10 MB handed over by the browser, to the end of its page events.
    {
        // Built before the measure so building is not in the stall.
        const QString page = big_review_page(u"520000000001"_s, kBigPageBytes);
        bool handled = false;
        QObject pageScope;
        QObject::connect(&reviews, &qv::reviews::ReviewsController::pageHandled, &pageScope,
                         [&] { handled = true; });
        Row row{u"评论页到达 (10 MB)"_s,
                measure([&] { reviews.handlePageSource(page); }, [&] { return handled; }),
                {},
                u"converted, shown and written to C:\\p.txt in the event"_s,
                u"%1 MB of UTF-8"_s.arg(page.toUtf8().size() / (qsizetype{1024} * 1024))};
        // Its extraction is not part of the arrival.
        shell.browserWindow().controls().extractionTimer->setPeriod(0);
        // The peer converts the page to UTF-8 and then GBK, makes the box's text, writes the
        // working file and works out the page events for the product.
        row.peer = direct([&] {
            const QByteArray utf8 = page.toUtf8();
            const qv::reviews::PageSource source = qv::reviews::PageSource::from_utf8(
                std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
            const QString box = qv::to_qstring(source.gbk);
            (void)qv::write_file(qv::work::working_file(), source.gbk);
            (void)qv::reviews::page_event_actions(source.gbk, qv::reviews::review_page_markers(),
                                                  qv::site_hosts(), "520000000001", 1);
            (void)box;
        });
        add(row);
    }

    // A switch of the 评论 menu, to its setting in config.ini.
    {
        // Ends on the saver's written signal; its flag says whether the write succeeded.
        auto& saver = qv::ui::settings_saver(main);
        bool written = false;
        bool writtenOk = false;
        QObject writtenScope;
        QObject::connect(&saver, &qv::ui::SettingsSaver::written, &writtenScope, [&](bool ok) {
            written = true;
            writtenOk = ok;
        });
        Row row{u"评论菜单：包含追评"_s,
                measure([&] { c.includeFollowUps->trigger(); }, [&] { return written; }),
                {},
                u"one config.ini rewrite per option in the click"_s,
                {}};
        row.note =
            written ? (writtenOk ? u"config.ini written once"_s : u"config.ini not written"_s) : QString();
        // The options after the switch; the peer writes each of their entries.
        const auto options = reviews.options();
        row.peer = direct([&] {
            for (const qv::ProfileEntry& entry : qv::reviews::review_option_entries(options)) {
                (void)qv::write_setting(entry.key, entry.value);
            }
        });
        // Switched back and waited for its write so the later cases run with the option as before.
        written = false;
        c.includeFollowUps->trigger(); // as it was, for what follows
        (void)qv::bench::wait_until([&] { return written; }, kActionTimeoutMs);
        add(row);
    }

    // 从文件导入… of a list of 100,000 products, to the table showing them all.
    {
        const QString listFile = out.path() + u"/十万个商品.txt"_s;
        {
            QByteArray text;
            // Each line is a product address with its id and CRLF.
            for (long long n = 0; n < kListLines; ++n) {
                text +=
                    "https://item.taobao.com/item.htm?id=" + QByteArray::number(kFirstBatchId + n) + "\r\n";
            }
            QFile f(listFile);
            if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
                std::fprintf(stderr, "the list file could not be written\n");
                return 1;
            }
        }
        auto& panel = qv::bench::part<qv::batch::BatchPanel>(main);
        const qv::ui::BatchControls& bc = panel.window().controls();
        (void)qv::bench::wait_until([&panel] { return !panel.reading(); }, kActionTimeoutMs);
        Row row{u"导入 %1 行的商品列表"_s.arg(kListLines),
                measure([&] { panel.addFiles({listFile}); }, [&panel] { return !panel.reading(); }),
                {},
                u"read, checked and put in a QTableWidget row by row"_s,
                u"%1 rows"_s.arg(bc.rows->rowCount())};
        // The peer: the list read on the window thread, each product checked against the
        // ones before it and given its table row as it comes, the way the window took a
        // list before.
        row.peer = direct([&] {
            // Each entry is compared with every one kept before it, so 100,000 distinct ids make
            // about 5 billion comparisons.
            const auto list = qv::batch::read_address_file(fs::path(listFile.toStdU16String()));
            std::vector<qv::batch::BatchEntry> kept;
            // A table of its own, gone with the lambda, so the panel's table is untouched.
            QTableWidget table(0, qv::ui::kColumnCount);
            for (const qv::batch::BatchEntry& entry : list.entries) {
                if (std::any_of(kept.begin(), kept.end(),
                                [&](const qv::batch::BatchEntry& e) { return e.item_id == entry.item_id; })) {
                    continue;
                }
                kept.push_back(entry);
                const int at = table.rowCount();
                table.insertRow(at);
                // The texts of one row: address, item id, an empty column, 等待 and another empty
                // one.
                const QString texts[] = {qv::to_qstring(entry.address), qv::to_qstring(entry.item_id),
                                         QString(), u"等待"_s, QString()};
                for (int column = 0; column < qv::ui::kColumnCount; ++column) {
                    auto* item = new QTableWidgetItem(texts[column]);
                    item->setToolTip(texts[column]);
                    table.setItem(at, column, item);
                }
            }
        });
        // Cleared after the peer so the batch cases start from an empty list.
        QTest::mouseClick(bc.clearButton, Qt::LeftButton);
        add(row);
    }

    // A batch of 5 products, with a short pause between them.
    {
        // Five products from kFirstBatchId on, each address with its id.
        std::vector<qv::batch::BatchEntry> list;
        for (int n = 0; n < kBatchProducts; ++n) {
            const std::string id = std::to_string(kFirstBatchId + n);
            list.push_back({"https://item.taobao.com/item.htm?id=" + id, id});
        }
        qv::batch::PaceSettings pace;
        // A half-second pause base between products.
        pace.base = std::chrono::milliseconds(500);
        bool ended = false;
        QObject batchScope;
        QObject::connect(&batch, &qv::batch::BatchRunner::ended, &batchScope, [&] { ended = true; });
        bool started = false;
        // Ends when the runner signals ended, or at once when start refused; there is no peer.
        Row row{
            u"a batch of %1 products"_s.arg(kBatchProducts),
            measure([&] { started = batch.start(outPath / "batch", list, qv::batch::BatchSteps{}, pace); },
                    [&] { return ended || !started; }),
            {},
            {},
            {}};
        // Counts the products that reached Done.
        int done = 0;
        for (const auto& product : batch.batch()->products()) {
            done += product.state == qv::batch::ProductState::Done ? 1 : 0;
        }
        row.note = started ? u"%1 of %2 done"_s.arg(done).arg(kBatchProducts) : u"did not start"_s;
        add(row);
    }

    // 开始 on a folder whose state holds 100,000 products (an earlier version's CSV state,
    // taken up into the database at this start), to its first product running; then that
    // product, to its finish written at that size.
    {
        constexpr int kBigState = 100000;
        // The last two products of the state are the only ones still waiting.
        constexpr int kBigWaiting = 2; // sample site products at the end of the list
        const fs::path big = outPath / "big";
        std::vector<qv::batch::ProductRecord> products;
        products.reserve(kBigState);
        // Product 99998 gets kFirstBatchId and 99999 kFirstBatchId + 1, both waiting with no
        // attempts; every other one is done with one attempt and an id from a separate range.
        for (int i = 0; i < kBigState; ++i) {
            qv::batch::ProductRecord p;
            const bool waiting = i >= kBigState - kBigWaiting;
            p.item_id = std::to_string(waiting ? kFirstBatchId + (i - (kBigState - kBigWaiting))
                                               : 870000000000LL + i);
            p.address = "https://item.taobao.com/item.htm?id=" + p.item_id;
            p.state = waiting ? qv::batch::ProductState::Waiting : qv::batch::ProductState::Done;
            p.attempts = waiting ? 0 : 1;
            p.title = qv::utf8_to_gbk("夏季纯棉短袖T恤男宽松圆领半袖上衣");
            products.push_back(std::move(p));
        }
        // Written as the folder's state file, to be taken up when 开始 is clicked.
        const std::string text = qv::batch::state_file_text(products);
        fs::create_directories(big);
        if (!qv::write_native_file(qv::batch::batch_state_file(big), text)) {
            std::fprintf(stderr, "the 100,000-product state could not be written\n");
            return 1;
        }
        auto& panel = qv::bench::part<qv::batch::BatchPanel>(main);
        const qv::ui::BatchControls& bc = panel.window().controls();
        // No pause between products; Return makes the panel take the folder.
        bc.pauseSeconds->setValue(0);
        bc.outputFolder->setText(out.path() + u"/big"_s); // the folder `big` names
        QTest::keyClick(bc.outputFolder, Qt::Key_Return);
        (void)qv::bench::wait_until([&panel] { return !panel.reading(); }, kActionTimeoutMs);
        // 99998, the first waiting product, zero-based; the note shows it one-based.
        const std::size_t first = kBigState - kBigWaiting;
        Row start{u"开始 on a folder of %1 products"_s.arg(kBigState),
                  measure([&] { QTest::mouseClick(bc.startButton, Qt::LeftButton); },
                          [&] { return batch.current() == std::optional<std::size_t>(first); }),
                  {},
                  u"the CSV state read, checked and written twice on the window thread"_s,
                  batch.current() == std::optional<std::size_t>(first)
                      ? u"product %1 running"_s.arg(first + 1)
                      : u"did not start"_s};
        const fs::path peerFolder = outPath / "big-direct";
        // The peer writes the same state, reads it back, builds its text again and writes it as
        // backup and state.
        start.peer = direct([&] {
            fs::create_directories(peerFolder);
            (void)qv::write_native_file(qv::batch::batch_state_file(peerFolder), text);
            const qv::batch::CsvState read = qv::batch::read_csv_state(peerFolder);
            const std::string again = qv::batch::state_file_text(read.products);
            (void)qv::write_native_file(qv::batch::batch_backup_file(peerFolder), again);
            (void)qv::write_native_file(qv::batch::batch_state_file(peerFolder), again);
        });
        add(start);

        // Done when the product is neither running nor waiting any more.
        const auto finished = [&] {
            const qv::batch::Batch* b = batch.batch();
            return b && b->products()[first].state != qv::batch::ProductState::Running &&
                   b->products()[first].state != qv::batch::ProductState::Waiting;
        };
        // Nothing is clicked: the product has run since the start row, and this measures the rest
        // of its run up to its finish.
        Row finish{u"a batch product at %1 products"_s.arg(kBigState),
                   measure([] {}, finished),
                   {},
                   u"its finish as the whole state file and its backup, on the window thread"_s,
                   {}};
        finish.note =
            finished() ? qv::to_qstring(qv::batch::product_state_text(batch.batch()->products()[first].state))
                       : u"did not finish"_s;
        // The peer writes the state text again as backup and state, as a finish does at this size.
        finish.peer = direct([&] {
            const std::string again = qv::batch::state_file_text(products);
            (void)qv::write_native_file(qv::batch::batch_backup_file(peerFolder), text);
            (void)qv::write_native_file(qv::batch::batch_state_file(peerFolder), again);
        });
        add(finish);
        // Stopped so nothing runs while the bench closes.
        batch.stop();
    }

    // A row misses when it did not end or its stall is above the goal.
    int missed = 0;
    for (const Row& row : rows) {
        missed += row.ours.ended && row.ours.stall_ms <= kGoalMs ? 0 : 1;
    }
    std::printf("\nthe longest stall of each action, by the receivers of the events in it (class, event,\n"
                "count, time):\n");
    // Each action's longest stall with the events that filled it.
    for (const Row& row : rows) {
        std::printf("  %s %6.1f ms  %s\n", qPrintable(padded(row.action, 34)), row.ours.stall_ms,
                    qPrintable(row.ours.where));
    }
    std::printf("\ngoal: at most %.0f ms for every action; %d of %zu missed. Transfer time-outs %lld ms.\n",
                kGoalMs, missed, rows.size(), static_cast<long long>(kTransferTimeout.count()));

    // The window is closed before the site stops; the site ends when its standard input closes.
    main.close();
    qv::bench::stop_site(site);
    return 0;
}

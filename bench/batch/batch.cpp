// A batch of products against the sample shop site, beside the same products taken one
// at a time the way a user's clicks take them: 一键采集, 保存图片, 导出评论… and 合成图片
// with photos 1-3 ticked. For each product it prints the batch's own record of its time
// (the pause between products and waits for the user left out) beside the single flow's
// time, both also less the review list's fixed wait for the extraction timer, and the
// longest the window thread went without returning to its event loop during the batch
// and during the single flows, where a 1 ms timer notes the longest gap between its ticks.
//
// The review list comes through a stand-in for the web engine that reads the pages over
// the network on a worker, as the engine loads them (its own work runs in its own
// processes and is not what is measured).
//
// Run: build/bench/batch/bench_batch [--products N] [--pause-ms MS]   (offscreen or Xvfb)
//   --products  how many products (default 20; the site's failing ones are left out)
//   --pause-ms  the base pause between products (default the program's own, 3000 ms)

#include "batch/batch.h"
#include "app/shell.h"
#include "batch/batch_runner.h"
#include "bench/site_bench.h"
#include "collect/collection.h"
#include "common/clock.h"
#include "common/context.h"
#include "common/folders.h"
#include "common/gbk.h"
#include "compose/composer.h"
#include "coupon/card.h"
#include "reviews/browser_logic.h"
#include "reviews/review_exporter.h"
#include "tests/support/temp_data_dir.h"
#include "ui/browser_window.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/notice.h"
#include "ui/qtext.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;
using qv::batch::BatchRunner;

using qv::bench::kFirstBatchId;
// Products 41-49 of the site fail on purpose, each in its own way.
constexpr int kFirstFailing = 41;
constexpr int kLastFailing = 49;
// Outside the list: the run that warms up connections, fonts and the GIF maker.
constexpr int kWarmUpProduct = 50;
constexpr int kFlowTimeoutMs = 120000;
constexpr int kIdleMs = 5000;

QString product_address(int n)
{
    return u"https://item.taobao.com/item.htm?id=%1"_s.arg(kFirstBatchId + n);
}

const char* phase_name(BatchRunner::Phase phase)
{
    switch (phase) {
    case BatchRunner::Phase::Idle:
        return "idle";
    case BatchRunner::Phase::Pausing:
        return "pause";
    case BatchRunner::Phase::Collecting:
        return "collecting";
    case BatchRunner::Phase::Reviews:
        return "reviews";
    case BatchRunner::Phase::WaitingForUser:
        return "waiting for the user";
    case BatchRunner::Phase::Exporting:
        return "exporting";
    case BatchRunner::Phase::Composing:
        return "composing";
    case BatchRunner::Phase::Paused:
        return "paused";
    case BatchRunner::Phase::Finished:
        return "finished";
    }
    return "?";
}

// The fixed wait of the review stage: once the review data is in, the extraction
// timer's first tick comes a whole period later, in the batch and in the single flow
// alike. Counted at its period for every time the timer is set going.
class TimerWaits
{
public:
    TimerWaits(qv::reviews::ReviewsController& reviews, qv::ui::PeriodTimer& timer)
    {
        QObject::connect(&reviews, &qv::reviews::ReviewsController::pageHandled, &reviews, [this, &timer] {
            if (!armed_ && timer.isRunning()) {
                armed_ = true;
                total_ms_ += timer.period();
            }
        });
        QObject::connect(&timer, &qv::ui::PeriodTimer::tick, &timer, [this] { armed_ = false; });
    }
    // The waits since the last call.
    qint64 take() { return std::exchange(total_ms_, 0); }

private:
    bool armed_ = false;
    qint64 total_ms_ = 0;
};

// The program's parts, as the shell installed them.
struct Parts
{
    qv::ui::MainWindow& main;
    const qv::ui::MainControls& c;
    BatchRunner& batch;
    qv::collect::Collection& collection;
    qv::reviews::ReviewsController& reviews;
    qv::coupon::Card& card;
    qv::reviews::ReviewExporter& exporter;
    qv::compose::Composer& composer;
};

// What a product gave: reviews, photos exported, composites saved.
struct Made
{
    int reviews = 0;
    int photos = 0;
    int gifs = 0;
    QString text() const { return u"%1/%2/%3"_s.arg(reviews).arg(photos).arg(gifs); }
};

// The steps the window thread went through since the watchdog last asked, so that a
// stall is told by the steps it spans.
class StepTrail
{
public:
    void enter(const char* step)
    {
        if (std::strcmp(step, current_) != 0) {
            current_ = step;
            trail_ += u" > "_s + QString::fromLatin1(step);
        }
    }
    QString take() { return std::exchange(trail_, QString::fromLatin1(current_)); }

private:
    const char* current_ = "idle";
    QString trail_ = u"idle"_s;
};

// The single flow's steps.
enum Step { Collection, CardStep, Export, Composites, kSteps };
constexpr const char* kStepNames[kSteps] = {"collection and reviews", "card", "export", "composites"};

struct Flow
{
    double ms = 0; // the steps together
    std::array<double, kSteps> step_ms{};
    qint64 timer_ms = 0;
    Made made;
    QString failure; // empty when every step went through
};

// One product the way a user's clicks take it, on the program's own objects: the
// address into cjdz and 一键采集 up to the end of the review extraction, then the card
// as 保存图片 writes it, the review export into `folder` and 合成图片 of photos 1-3
// into the save folder. Between two steps the event loop
// runs for a moment, as it does between a user's clicks; that moment is not counted.
Flow single_flow(const Parts& p, TimerWaits& waits, const QString& address, const fs::path& folder,
                 StepTrail& trail)
{
    Flow flow;
    qv::ui::setEditText(p.c.productAddress, address);
    QObject scope; // the connections of this run
    bool reviewsEnded = false;
    QObject::connect(&p.collection, &qv::collect::Collection::finished, &scope, [&](bool handedOver) {
        trail.enter("reviews");
        if (!handedOver) {
            flow.failure = u"the collection failed"_s;
            reviewsEnded = true;
        }
    });
    QObject::connect(&p.reviews, &qv::reviews::ReviewsController::extractionFinished, &scope,
                     [&] { reviewsEnded = true; });
    QObject::connect(&p.reviews, &qv::reviews::ReviewsController::reviewsFailed, &scope,
                     [&](const qv::GbkText& reason) {
                         flow.failure = qv::to_qstring(reason);
                         reviewsEnded = true;
                     });
    bool exported = false;
    QObject::connect(&p.exporter, &qv::reviews::ReviewExporter::finished, &scope, [&] { exported = true; });

    waits.take();
    QElapsedTimer clock;
    const auto step = [&](Step which, const char* name, const std::function<void()>& work) {
        if (!flow.failure.isEmpty()) {
            return;
        }
        trail.enter("between steps");
        qv::bench::settle(2);
        trail.enter(name);
        clock.start();
        work();
        flow.step_ms[which] = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        flow.ms += flow.step_ms[which];
    };
    step(Collection, "collecting", [&] {
        QTest::mouseClick(p.c.collectButton, Qt::LeftButton);
        if (!qv::bench::wait_until([&] { return reviewsEnded; }, kFlowTimeoutMs)) {
            flow.failure = u"no end to the review stage"_s;
        }
        flow.made.reviews = static_cast<int>(p.reviews.collected().records.size());
    });
    step(CardStep, "card", [&] {
        if (!p.card.writeCouponPicture()) {
            flow.failure = u"the card was not saved"_s;
        }
    });
    step(Export, "exporting", [&] {
        p.exporter.exportTo(folder, qv::ui::Reporting::Quiet);
        if (!qv::bench::wait_until([&] { return exported; }, kFlowTimeoutMs) ||
            !p.exporter.report().table_written) {
            flow.failure = u"the review export failed"_s;
        }
        flow.made.photos = static_cast<int>(p.exporter.report().photos);
    });
    step(Composites, "composites", [&] {
        for (QCheckBox* tick : p.c.photoTicks()) {
            tick->setChecked(true);
        }
        std::optional<int> saved;
        QObject::connect(
            &p.composer, &qv::compose::Composer::compositesMade, &scope,
            [&saved](const qv::GbkText&, const std::vector<qv::compose::Composer::Composite>& made) {
                saved = static_cast<int>(
                    std::count_if(made.begin(), made.end(), [](const auto& c) { return c.saved; }));
            });
        QTest::mouseClick(p.c.composeButton, Qt::LeftButton);
        if (!qv::bench::wait_until([&] { return saved.has_value(); }, kFlowTimeoutMs)) {
            flow.failure = u"no end to the composites"_s;
            return;
        }
        flow.made.gifs += *saved;
    });
    flow.timer_ms = waits.take();
    trail.enter("idle");
    qv::bench::settle(2);
    return flow;
}

struct Options
{
    int products = 20;
    std::optional<int> pause_ms;
};

std::optional<Options> parse_options(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--products") == 0 && hasValue) {
            options.products = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--pause-ms") == 0 && hasValue) {
            options.pause_ms = std::atoi(argv[++i]);
        } else {
            return std::nullopt;
        }
    }
    // The normal products run out at 90 (100 less the failing nine).
    if (options.products < 1 || options.products > 90 || options.pause_ms.value_or(0) < 0) {
        return std::nullopt;
    }
    return options;
}

double mean(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : std::accumulate(values.begin(), values.end(), 0.0) / values.size();
}

QString ratio_text(double ours, double peer)
{
    return peer > 0 ? u"%1x"_s.arg(ours / peer, 0, 'f', 2) : u"-"_s;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: %s [--products 1..90] [--pause-ms MS]\n", argv[0]);
        return 2;
    }
    qv::bench::Session session(argc, argv);
    QTemporaryDir out;
    qv::bench::Site& site = session.site;
    if (!session.ready || !out.isValid()) {
        std::fprintf(stderr, "the sample site did not start\n");
        return 1;
    }
    auto hook = qv::ui::NoticeHook::install(); // a notice would wait for a click

    qv::CoreContext context = qv::core_context();
    context.site_hosts = site.hosts;
    qv::ScopedCoreContext scoped(context);

    std::vector<int> numbers;
    for (int n = 0; static_cast<int>(numbers.size()) < options->products; ++n) {
        if (n < kFirstFailing || n > kLastFailing) {
            numbers.push_back(n);
        }
    }
    std::vector<qv::batch::BatchEntry> list;
    for (int n : numbers) {
        const std::string id = std::to_string(kFirstBatchId + n);
        list.push_back({qv::from_qstring(product_address(n)), id});
    }

    qv::app::Shell shell(std::make_unique<qv::bench::SiteBrowser>());
    shell.show();
    (void)QTest::qWaitForWindowExposed(&shell.mainWindow());
    const Parts p{shell.mainWindow(),
                  shell.mainWindow().controls(),
                  qv::bench::part<BatchRunner>(shell.mainWindow()),
                  qv::bench::part<qv::collect::Collection>(shell.mainWindow()),
                  qv::bench::part<qv::reviews::ReviewsController>(shell.browserWindow()),
                  qv::bench::part<qv::coupon::Card>(shell.mainWindow()),
                  qv::bench::part<qv::reviews::ReviewExporter>(shell.mainWindow()),
                  qv::bench::part<qv::compose::Composer>(shell.mainWindow())};
    TimerWaits waits(p.reviews, *shell.browserWindow().controls().extractionTimer);
    StepTrail trail;
    const fs::path singles = fs::path(out.path().toStdString()) / "single";

    const Flow warmUp = single_flow(p, waits, product_address(kWarmUpProduct), singles / "warm-up", trail);
    if (!warmUp.failure.isEmpty()) {
        std::fprintf(stderr, "the warm-up product failed: %s\n", qPrintable(warmUp.failure));
        return 1;
    }

    // The batch, with the program's own pace unless told otherwise.
    qv::batch::PaceSettings pace;
    if (options->pause_ms) {
        pace.base = std::chrono::milliseconds(*options->pause_ms);
    }
    std::vector<qint64> batchTimerMs(list.size(), 0);
    QObject scope;
    QObject::connect(&p.batch, &BatchRunner::productChanged, &scope, [&](std::size_t index) {
        const qint64 taken = waits.take();
        if (p.batch.batch()->products()[index].state != qv::batch::ProductState::Running) {
            batchTimerMs[index] += taken;
        }
    });
    QElapsedTimer pauseClock;
    double pausesMs = 0;
    int pauses = 0;
    BatchRunner::Phase lastPhase = BatchRunner::Phase::Idle;
    QObject::connect(&p.batch, &BatchRunner::phaseChanged, &scope, [&] {
        const BatchRunner::Phase now = p.batch.phase();
        if (now == BatchRunner::Phase::Pausing && lastPhase != now) {
            pauseClock.start();
        } else if (lastPhase == BatchRunner::Phase::Pausing && now != lastPhase) {
            pausesMs += static_cast<double>(pauseClock.nsecsElapsed()) / 1e6;
            ++pauses;
        }
        lastPhase = now;
    });
    bool ended = false;
    QObject::connect(&p.batch, &BatchRunner::ended, &scope, [&ended] { ended = true; });

    const fs::path batchFolder = fs::path(out.path().toStdString()) / "batch";
    QObject::connect(&p.batch, &BatchRunner::phaseChanged, &scope,
                     [&] { trail.enter(phase_name(p.batch.phase())); });
    qv::bench::Watchdog batchWatch([&trail] { return trail.take(); });
    QElapsedTimer batchClock;
    batchWatch.start();
    batchClock.start();
    if (!p.batch.start(batchFolder, list, qv::batch::BatchSteps{}, pace)) {
        std::fprintf(stderr, "the batch did not start: %s\n", qPrintable(qv::to_qstring(p.batch.error())));
        return 1;
    }
    const bool batchEnded = qv::bench::wait_until([&ended] { return ended; }, kFlowTimeoutMs * 20);
    const double batchWallMs = static_cast<double>(batchClock.nsecsElapsed()) / 1e6;
    qv::bench::settle(20); // the watchdog's next tick measures the last stretch
    const double batchStall = batchWatch.stop();
    if (!batchEnded) {
        std::fprintf(stderr, "the batch did not end\n");
        return 1;
    }

    // The same products one by one.
    trail.enter("idle");
    qv::bench::Watchdog singleWatch([&trail] { return trail.take(); });
    std::vector<Flow> flows;
    flows.reserve(list.size());
    singleWatch.start();
    for (std::size_t i = 0; i < list.size(); ++i) {
        flows.push_back(single_flow(p, waits, product_address(numbers[i]), singles / list[i].item_id, trail));
    }
    qv::bench::settle(20);
    const double singleStall = singleWatch.stop();
    // The same watch with the program idle: what the machine itself adds.
    qv::bench::Watchdog idleWatch;
    idleWatch.start();
    qv::bench::settle(kIdleMs);
    const double idleStall = idleWatch.stop();

    const auto& products = p.batch.batch()->products();
    std::printf("bench_batch: %zu products of the sample site, by the batch and then one by one as a user's\n"
                "clicks take them (一键采集, 保存图片, 导出评论…, 合成图片 with photos 1-3 ticked).\n"
                "The review list is read over the network on a worker by a stand-in for the web engine.\n"
                "batch ms: the batch's record of the product's time (the pause before it and waits for the\n"
                "user left out); single ms: from the click to the last composite; timer ms: the fixed\n"
                "wait for the extraction timer inside both; work: the time less that wait.\n"
                "made: reviews/photos exported/composites, batch | single.\n\n",
                list.size());
    std::printf("%-13s %9s %9s %7s %8s %10s %11s %10s  %s\n", "item id", "batch ms", "single ms", "ratio",
                "timer ms", "batch work", "single work", "work ratio", "made");
    std::vector<double> batchMs;
    std::vector<double> singleMs;
    std::vector<double> batchWork;
    std::vector<double> singleWork;
    int failures = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const qv::batch::ProductRecord& product = products[i];
        const Flow& flow = flows[i];
        const Made made{product.reviews, product.photos, product.gifs};
        const auto ms = static_cast<double>(product.elapsed_ms);
        const double work = ms - static_cast<double>(batchTimerMs[i]);
        const double singleWorkMs = flow.ms - static_cast<double>(flow.timer_ms);
        QString note;
        if (product.state != qv::batch::ProductState::Done) {
            note += u"  batch: %1 %2"_s.arg(qv::to_qstring(qv::batch::product_state_text(product.state)),
                                            qv::to_qstring(product.reason));
        }
        if (!flow.failure.isEmpty()) {
            note += u"  single: "_s + flow.failure;
        }
        const bool ok = note.isEmpty();
        failures += ok ? 0 : 1;
        if (ok) {
            batchMs.push_back(ms);
            singleMs.push_back(flow.ms);
            batchWork.push_back(work);
            singleWork.push_back(singleWorkMs);
        }
        std::printf("%-13s %9.0f %9.0f %7s %8lld %10.0f %11.0f %10s  %s | %s%s\n",
                    qPrintable(qv::to_qstring(product.item_id)), ms, flow.ms,
                    qPrintable(ratio_text(ms, flow.ms)), static_cast<long long>(batchTimerMs[i]), work,
                    singleWorkMs, qPrintable(ratio_text(work, singleWorkMs)), qPrintable(made.text()),
                    qPrintable(flow.made.text()), qPrintable(note));
    }
    std::printf("%-13s %9.0f %9.0f %7s %8s %10.0f %11.0f %10s\n", "mean", mean(batchMs), mean(singleMs),
                qPrintable(ratio_text(mean(batchMs), mean(singleMs))), "", mean(batchWork), mean(singleWork),
                qPrintable(ratio_text(mean(batchWork), mean(singleWork))));
    if (failures > 0) {
        std::printf("(%d product(s) left out of the means: see their notes)\n", failures);
    }
    std::printf("\nthe single flow's steps, mean (longest) ms:");
    for (int k = 0; k < kSteps; ++k) {
        double sum = 0;
        double longest = 0;
        for (const Flow& flow : flows) {
            sum += flow.step_ms[k];
            longest = std::max(longest, flow.step_ms[k]);
        }
        std::printf("%s %s %.0f (%.0f)", k == 0 ? "" : ",", kStepNames[k], sum / flows.size(), longest);
    }
    std::printf("\n");
    std::printf("\npauses between products: %d, %.1f s in all (base %.1f s, spread %.0f%%); the batch took\n"
                "%.1f s from its start to its end, %.1f s of it the products' own time.\n",
                pauses, pausesMs / 1000.0, static_cast<double>(pace.base.count()) / 1000.0, pace.spread * 100,
                batchWallMs / 1000.0,
                std::accumulate(products.begin(), products.end(), 0.0, [](double sum, const auto& product) {
                    return sum + product.elapsed_ms;
                }) / 1000.0);
    constexpr double kGoalMs = 50;
    const auto goal = [](double stall) { return stall <= kGoalMs ? "met" : "MISSED"; };
    std::printf("longest window-thread stall (goal at most %.0f ms):\n"
                "  during the batch         %6.1f ms  %-6s (%s)\n"
                "  during the single flows  %6.1f ms  %-6s (%s)\n",
                kGoalMs, batchStall, goal(batchStall), qPrintable(batchWatch.longestWhere()), singleStall,
                goal(singleStall), qPrintable(singleWatch.longestWhere()));
    std::printf(
        "  with the program idle    %6.1f ms  (%d s after the single flows: the machine's own share)\n",
        idleStall, kIdleMs / 1000);
    std::printf("the longest stalls by the steps they span:\n");
    for (const auto* watch : {&batchWatch, &singleWatch}) {
        for (const auto& [where, ms] : watch->worst(4)) {
            std::printf("  %-7s %6.1f ms  %s\n", watch == &batchWatch ? "batch" : "single", ms,
                        qPrintable(where));
        }
    }
    if (!hook.notices().isEmpty()) {
        std::printf("notices shown: %lld, the first: %s\n", static_cast<long long>(hook.notices().size()),
                    qPrintable(hook.notices().first().message));
    }

    shell.mainWindow().close();
    qv::bench::stop_site(site);
    return 0;
}

// Compares our animation maker with ImageMagick, ffmpeg and gifski on the composite
// animation the program makes: a review photo stretched to 408x480 (shown 0.6 s,
// then again 0.3 s) and the coupon card (20 s), looping forever.
//
//   gif_bench prepare PHOTO PRODUCT OUTDIR   the 408x480 frames (BMP and PNG) of one case
//   gif_bench make OUT.gif PHOTO.bmp CARD.bmp   our maker alone (a child of `compare`)
//   gif_bench compare RUNS CASEDIR...        runs every tool, measures and prints the table
//
// Peers are found through $CONVERT, $FFMPEG and $GIFSKI (a tool whose variable is
// empty is skipped). bench/gif.sh installs them and runs the whole thing.

#include "gifanim/gif_maker.h"
#include "tests/gifanim/picture_checks.h"

#include <QGuiApplication>
#include <QImageReader>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace qv::gif;

namespace {

constexpr int kWidth = 408;
constexpr int kHeight = 480;

int prepare(const char* photo_path, const char* product_path, const fs::path& out)
{
    fs::create_directories(out);
    QImageReader photo_reader(QString::fromLocal8Bit(photo_path));
    const QImage photo = photo_reader.read();
    QImageReader product_reader(QString::fromLocal8Bit(product_path));
    product_reader.setScaledSize(QSize(300, 300));
    const QImage product = product_reader.read();
    if (photo.isNull() || product.isNull()) {
        std::fprintf(stderr, "cannot read %s or %s\n", photo_path, product_path);
        return 1;
    }
    // As the composite builder fits it: stretched, proportions not kept.
    const QImage fitted = photo.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    // The card carries the product's picture besides its flat panels and text.
    QImage card = test::make_card(kWidth, kHeight);
    {
        QPainter p(&card);
        p.drawImage(QRect(24, 340, 130, 130), product);
    }
    const auto path = [&](const char* name) { return QString::fromStdString((out / name).string()); };
    bool ok = fitted.save(path("photo.bmp"), "BMP") && fitted.save(path("photo.png"), "PNG") &&
              card.save(path("card.png"), "PNG") &&
              test::write_bytes(out / "card.bmp", test::bmp32_bytes(card));
    std::printf("%s: %dx%d -> %s\n", photo_path, photo.width(), photo.height(), out.c_str());
    return ok ? 0 : 1;
}

FrameInfo frame(int delay)
{
    FrameInfo info;
    info.delay_cs = std::int16_t(delay);
    return info;
}

bool make_one(GifMaker& maker, const std::string& out, const std::string& photo, const std::string& card)
{
    AnimationInfo info;
    info.loop_forever = 1;
    return maker.Begin(info) && maker.AddFrame(frame(60), photo) && maker.AddFrame(frame(30), photo) &&
           maker.AddFrame(frame(2000), card) && maker.Save(out);
}

struct RunResult
{
    bool ok = false;
    double ms = 0;
    double cpu_ms = 0; // user + system, all threads
    double peak_mb = 0;
};

RunResult run_process(const std::vector<std::string>& argv)
{
    RunResult result;
    std::fflush(stdout); // or the child would write our buffered lines again
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        return result;
    }
    if (pid == 0) {
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet < 0 || dup2(quiet, STDOUT_FILENO) < 0) {
            _exit(126);
        }
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        return result;
    }
    result.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    result.peak_mb = double(usage.ru_maxrss) / 1024.0;
    const auto to_ms = [](timeval t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    result.cpu_ms = to_ms(usage.ru_utime) + to_ms(usage.ru_stime);
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

struct Measure
{
    std::string tool;
    bool ok = false;
    double ms = 0;
    double cpu_ms = 0;
    double peak_mb = 0;
    double kb = 0;
    std::string timing; // delays of the frames, in hundredths
    double psnr[3] = {};
    double ssim[3] = {};
    double blurred[3] = {};
};

std::vector<std::string> tool_command(const std::string& tool, const fs::path& dir, const fs::path& out,
                                      const std::string& self)
{
    const std::string photo_bmp = (dir / "photo.bmp").string();
    const std::string card_bmp = (dir / "card.bmp").string();
    if (tool == "ours") {
        return {self, "make", out.string(), photo_bmp, card_bmp};
    }
    if (tool == "imagemagick") {
        return {std::getenv("CONVERT"),
                "-delay",
                "60",
                photo_bmp,
                "-delay",
                "30",
                photo_bmp,
                "-delay",
                "2000",
                card_bmp,
                "-alpha",
                "off",
                "-loop",
                "0",
                "-layers",
                "OptimizeFrame",
                out.string()};
    }
    if (tool == "ffmpeg") {
        return {std::getenv("FFMPEG"),
                "-v",
                "error",
                "-y",
                "-f",
                "concat",
                "-safe",
                "0",
                "-i",
                (dir / "frames.txt").string(),
                "-vf",
                "split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1",
                "-fps_mode",
                "passthrough",
                "-enc_time_base",
                "1/100",
                "-final_delay",
                "2000",
                "-loop",
                "0",
                out.string()};
    }
    // gifski keeps one frame rate: its timing is not the animation's, only its pictures are compared.
    return {std::getenv("GIFSKI"),
            "-q",
            "--no-sort",
            "-r",
            "2",
            "-Q",
            "100",
            "-W",
            "408",
            "-H",
            "480",
            "--repeat",
            "0",
            "-o",
            out.string(),
            (dir / "photo.png").string(),
            (dir / "photo.png").string(),
            (dir / "card.png").string()};
}

Measure measure(const std::string& tool, const fs::path& dir, int runs, const std::string& self)
{
    Measure m;
    m.tool = tool;
    const fs::path out = dir / (tool + ".gif");
    std::vector<double> times;
    std::vector<double> cpu_times;
    for (int i = 0; i < runs; ++i) {
        fs::remove(out);
        const RunResult r = run_process(tool_command(tool, dir, out, self));
        if (!r.ok) {
            return m;
        }
        times.push_back(r.ms);
        cpu_times.push_back(r.cpu_ms);
        m.peak_mb = std::max(m.peak_mb, r.peak_mb);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu_times.begin(), cpu_times.end());
    m.ms = times[times.size() / 2];
    m.cpu_ms = cpu_times[cpu_times.size() / 2];
    m.kb = double(fs::file_size(out)) / 1024.0;
    const test::DecodedGif gif = test::decode_gif(out);
    if (!gif.ok || gif.shown.empty()) {
        return m;
    }
    for (const auto& f : gif.frames) {
        if (!m.timing.empty()) {
            m.timing += '/';
        }
        m.timing.append(std::to_string(f.delay_cs));
    }
    QImage photo(QString::fromStdString((dir / "photo.png").string()));
    QImage card(QString::fromStdString((dir / "card.png").string()));
    photo = photo.convertToFormat(QImage::Format_RGB32);
    card = card.convertToFormat(QImage::Format_RGB32);
    // Frames 1 and 2 show the photo, the last one the card; a tool that merged the
    // repeated photo into one frame is measured on what it shows.
    const QImage* shown[3] = {&gif.shown.front(), gif.shown.size() >= 3 ? &gif.shown[1] : &gif.shown.front(),
                              &gif.shown.back()};
    const QImage* sources[3] = {&photo, &photo, &card};
    for (int i = 0; i < 3; ++i) {
        m.psnr[i] = test::psnr(*shown[i], *sources[i]);
        m.ssim[i] = test::ssim(*shown[i], *sources[i]);
        m.blurred[i] = test::blurred_psnr(*shown[i], *sources[i]);
    }
    m.ok = true;
    return m;
}

void write_concat_list(const fs::path& dir)
{
    FILE* f = std::fopen((dir / "frames.txt").c_str(), "w");
    if (!f) {
        return;
    }
    const std::string photo = (dir / "photo.bmp").string();
    const std::string card = (dir / "card.bmp").string();
    std::fprintf(f, "file '%s'\nduration 0.6\nfile '%s'\nduration 0.3\nfile '%s'\nduration 20\n",
                 photo.c_str(), photo.c_str(), card.c_str());
    std::fclose(f);
}

// Ours against the best peer: a ratio for cost figures (below 1 is better), a
// difference for dB (above 0 is better) and SSIM.
void print_table(const std::string& name, const std::vector<Measure>& all)
{
    std::printf("\n== %s ==\n", name.c_str());
    std::printf("%-12s %8s %8s %8s %8s %-14s %7s %7s %7s %7s %7s %7s %7s\n", "tool", "ms", "cpu ms", "peakMB",
                "KB", "delays", "PSNR1", "PSNR2", "PSNR3", "SSIM1", "SSIM3", "blur1", "blur3");
    for (const auto& m : all) {
        if (!m.ok) {
            std::printf("%-12s failed\n", m.tool.c_str());
            continue;
        }
        std::printf("%-12s %8.1f %8.1f %8.1f %8.1f %-14s %7.2f %7.2f %7.2f %7.4f %7.4f %7.2f %7.2f\n",
                    m.tool.c_str(), m.ms, m.cpu_ms, m.peak_mb, m.kb, m.timing.c_str(), m.psnr[0], m.psnr[1],
                    m.psnr[2], m.ssim[0], m.ssim[2], m.blurred[0], m.blurred[2]);
    }
    const Measure* ours = nullptr;
    std::vector<const Measure*> peers;
    for (const auto& m : all) {
        if (m.ok && m.tool == "ours") {
            ours = &m;
        } else if (m.ok) {
            peers.push_back(&m);
        }
    }
    if (!ours || peers.empty()) {
        return;
    }
    const auto best = [&](auto get, bool lower) {
        double v = get(*peers.front());
        for (const auto* p : peers) {
            v = lower ? std::min(v, get(*p)) : std::max(v, get(*p));
        }
        return v;
    };
    std::printf("%-12s %7.2fx %7.2fx %7.2fx %7.2fx %-14s %+7.2f %+7.2f %+7.2f %+7.4f %+7.4f %+7.2f %+7.2f\n",
                "ours vs best", ours->ms / best([](const Measure& m) { return m.ms; }, true),
                ours->cpu_ms / best([](const Measure& m) { return m.cpu_ms; }, true),
                ours->peak_mb / best([](const Measure& m) { return m.peak_mb; }, true),
                ours->kb / best([](const Measure& m) { return m.kb; }, true), "",
                ours->psnr[0] - best([](const Measure& m) { return m.psnr[0]; }, false),
                ours->psnr[1] - best([](const Measure& m) { return m.psnr[1]; }, false),
                ours->psnr[2] - best([](const Measure& m) { return m.psnr[2]; }, false),
                ours->ssim[0] - best([](const Measure& m) { return m.ssim[0]; }, false),
                ours->ssim[2] - best([](const Measure& m) { return m.ssim[2]; }, false),
                ours->blurred[0] - best([](const Measure& m) { return m.blurred[0]; }, false),
                ours->blurred[2] - best([](const Measure& m) { return m.blurred[2]; }, false));
}

// The composite builder's click: one maker, three composites, the card reused.
void in_process(const std::vector<fs::path>& dirs)
{
    GifMaker maker;
    std::printf("\nin-process maker, one maker for all cases (as one click):");
    for (const auto& dir : dirs) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = make_one(maker, (dir / "inproc.gif").string(), (dir / "photo.bmp").string(),
                                 (dir / "card.bmp").string());
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf(" %s %.1f ms%s", dir.filename().c_str(), ms, ok ? "" : " (failed)");
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc == 5) {
        GifMaker maker;
        return make_one(maker, argv[2], argv[3], argv[4]) ? 0 : 1;
    }
    if (mode == "prepare" && argc == 5) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        QGuiApplication app(argc, argv);
        return prepare(argv[2], argv[3], argv[4]);
    }
    if (mode == "compare" && argc >= 4) {
        const int runs = std::max(1, std::atoi(argv[2]));
        const std::string self = fs::canonical("/proc/self/exe").string();
        std::vector<std::string> tools = {"ours"};
        for (const auto& [tool, var] : std::vector<std::pair<std::string, const char*>>{
                 {"imagemagick", "CONVERT"}, {"ffmpeg", "FFMPEG"}, {"gifski", "GIFSKI"}}) {
            if (const char* v = std::getenv(var); v && *v) {
                tools.push_back(tool);
            }
        }
        if (FILE* load = std::fopen("/proc/loadavg", "r")) {
            char text[64] = {};
            if (std::fgets(text, sizeof text, load)) {
                std::printf("load average at start: %s", text);
            }
            std::fclose(load);
        }
        std::map<std::string, std::vector<Measure>> by_tool;
        std::vector<fs::path> dirs;
        for (int i = 3; i < argc; ++i) {
            const fs::path dir = argv[i];
            dirs.push_back(dir);
            write_concat_list(dir);
            std::vector<Measure> all;
            for (const auto& tool : tools) {
                all.push_back(measure(tool, dir, runs, self));
                by_tool[tool].push_back(all.back());
            }
            print_table(dir.filename().string(), all);
        }
        // Means over the cases.
        std::vector<Measure> means;
        for (const auto& tool : tools) {
            Measure mean;
            mean.tool = tool;
            mean.ok = std::all_of(by_tool[tool].begin(), by_tool[tool].end(),
                                  [](const Measure& m) { return m.ok; });
            const double n = double(by_tool[tool].size());
            for (const auto& m : by_tool[tool]) {
                mean.ms += m.ms / n;
                mean.cpu_ms += m.cpu_ms / n;
                mean.peak_mb = std::max(mean.peak_mb, m.peak_mb);
                mean.kb += m.kb / n;
                mean.timing = m.timing;
                for (int k = 0; k < 3; ++k) {
                    mean.psnr[k] += m.psnr[k] / n;
                    mean.ssim[k] += m.ssim[k] / n;
                    mean.blurred[k] += m.blurred[k] / n;
                }
            }
            means.push_back(mean);
        }
        print_table("mean over all cases (peak memory: the largest)", means);
        in_process(dirs);
        return 0;
    }
    std::fprintf(stderr, "usage: gif_bench prepare PHOTO PRODUCT OUTDIR | make OUT PHOTO CARD | "
                         "compare RUNS CASEDIR...\n");
    return 2;
}

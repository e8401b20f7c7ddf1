// Compares the composite animation as a click on "合成图片" makes it with ImageMagick,
// ffmpeg and gifski, each of which stretches the original photo to 408x480 itself,
// and with our maker alone given a photo already stretched by ImageMagick's Lanczos.
// The animation: the photo (0.6 s, then again 0.3 s) and the coupon card (20 s),
// looping forever. Every frame is measured against a Lanczos-3 stretch of the
// original photo (ref.png) or against the card.
//
//   gif_bench prepare PRODUCT CASEDIR        the card of one case (card.png, card.bmp)
//                                            and the reference rounded (ref.png)
//   gif_bench make OUT.gif PHOTO.bmp CARD.bmp   our maker alone (a child of `compare`)
//   gif_bench click RUNS RESULTS CASEDIR...  the composer's click on the real main
//                                            window (a child of `compare`)
//   gif_bench compare RUNS CASEDIR...        runs everything, measures, prints tables
//
// A case folder holds photo.jpg (the review photo), photo.bmp and photo.png (the
// same pixels, for tools that take no JPEG in a sequence), ref16.png (ImageMagick's
// Lanczos-3 stretch at 16 bits), ref.png and ref.bmp (the reference stretch). Peers are found through
// $CONVERT, $FFMPEG and $GIFSKI (a tool whose variable is empty is skipped). bench/gif.sh installs them and
// runs it all.

#include "bench/median.h"
#include "common/gbk.h"
#include "common/paths.h"
#include "common/work_files.h"
#include "compose/composer.h"
#include "gifanim/gif_maker.h"
#include "tests/gifanim/picture_checks.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/notice.h"

#include <QApplication>
#include <QCheckBox>
#include <QImageReader>
#include <QPushButton>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace qv::gif;

namespace {

constexpr int kWidth = 408;
constexpr int kHeight = 480;
constexpr int kFrames = 3;

int prepare(const char* product_path, const fs::path& dir)
{
    QImageReader product_reader(QString::fromLocal8Bit(product_path));
    product_reader.setScaledSize(QSize(300, 300));
    const QImage product = product_reader.read();
    if (product.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", product_path);
        return 1;
    }
    // The card carries the product's picture besides its flat panels and text.
    QImage card = test::make_card(kWidth, kHeight);
    {
        QPainter p(&card);
        p.drawImage(QRect(24, 340, 130, 130), product);
    }
    // The reference rounded from ImageMagick's 16-bit stretch to the nearest level.
    const QImage wide =
        QImage(QString::fromStdString((dir / "ref16.png").string())).convertToFormat(QImage::Format_RGBX64);
    if (wide.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", (dir / "ref16.png").c_str());
        return 1;
    }
    QImage ref(wide.size(), QImage::Format_RGB32);
    for (int y = 0; y < wide.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgba64*>(wide.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(ref.scanLine(y));
        const auto level = [](quint16 v) { return (int(v) * 255 + 32767) / 65535; };
        for (int x = 0; x < wide.width(); ++x) {
            to[x] = qRgb(level(from[x].red()), level(from[x].green()), level(from[x].blue()));
        }
    }
    const bool ok = card.save(QString::fromStdString((dir / "card.png").string()), "PNG") &&
                    test::write_bytes(dir / "card.bmp", test::bmp32_bytes(card)) &&
                    ref.save(QString::fromStdString((dir / "ref.png").string()), "PNG");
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

double cpu_ms_now()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

double ms_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

using qv::bench::median;

// Resident memory of this process in MB: now, and its peak since the last reset.
double status_mb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
        }
    }
    return 0;
}

void reset_peak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// What a piece of work adds to the resident memory at its peak.
template <typename Work> double added_mb(Work&& work)
{
    reset_peak();
    const double before = status_mb("VmRSS:");
    work();
    return std::max(0.0, status_mb("VmHWM:") - before);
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
    result.ms = ms_since(start);
    result.peak_mb = double(usage.ru_maxrss) / 1024.0;
    const auto to_ms = [](timeval t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    result.cpu_ms = to_ms(usage.ru_utime) + to_ms(usage.ru_stime);
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

// --- The click, inside the running program ---

void copy_over(const fs::path& from, const std::string& program_path)
{
    const fs::path to = qv::native_path(program_path);
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// Runs in its own process on a scratch data folder: the real main window with the
// composer attached, the photos put where collection leaves them, "合成图片" clicked.
// Writes each case's animation to click.gif in its folder and the timings to RESULTS.
int click(int runs, const fs::path& results, const std::vector<fs::path>& dirs, int argc, char** argv)
{
    std::string scratch = (fs::temp_directory_path() / "quorvix-gif-click-XXXXXX").string();
    if (!::mkdtemp(scratch.data())) {
        return 1;
    }
    ::setenv("QUORVIX_DATA_DIR", scratch.c_str(), 1);
    QApplication app(argc, argv);
    qv::ui::MainWindow main;
    qv::compose::install_composer(main);
    const qv::ui::NoticeHook notices;
    QPushButton* button = main.controls().composeButton;
    const auto box = [&](int n) { return main.controls().photoTicks()[static_cast<std::size_t>(n - 1)]; };
    const fs::path saved = qv::native_path(qv::utf8_to_gbk("C:\\Quorvix\\合成图"));
    copy_over(dirs.front() / "card.bmp", qv::work::coupon_picture());

    std::ofstream out(results);
    const auto one_click = [&](const std::vector<fs::path>& photos, double& ms, double& cpu, double& mb) {
        fs::remove_all(saved);
        for (std::size_t i = 0; i < photos.size(); ++i) {
            copy_over(photos[i] / "photo.jpg", qv::work::photo_file(int(i) + 1));
            box(int(i) + 1)->setChecked(true);
        }
        mb = added_mb([&] {
            const double cpu_start = cpu_ms_now();
            const auto start = std::chrono::steady_clock::now();
            button->click();
            ms = ms_since(start);
            cpu = cpu_ms_now() - cpu_start;
        });
    };
    const auto repeat = [&](const std::vector<fs::path>& photos) {
        std::vector<double> times;
        std::vector<double> cpu_times;
        double peak = 0;
        for (int r = 0; r < runs; ++r) {
            double ms = 0;
            double cpu = 0;
            double mb = 0;
            one_click(photos, ms, cpu, mb);
            times.push_back(ms);
            cpu_times.push_back(cpu);
            peak = std::max(peak, mb);
        }
        out << median(times) << ' ' << median(cpu_times) << ' ' << peak << '\n';
    };
    for (const auto& dir : dirs) {
        out << "case " << dir.string() << ' ';
        repeat({dir});
        for (const auto& e : fs::directory_iterator(saved)) {
            fs::copy_file(e.path(), dir / "click.gif", fs::copy_options::overwrite_existing);
        }
        // The fitted photo that replaced the collected one: the GIF's input.
        fs::copy_file(qv::native_path(qv::work::photo_file(1)), dir / "click-fitted.bmp",
                      fs::copy_options::overwrite_existing);
    }
    if (dirs.size() >= 3) {
        out << "click3 ";
        repeat({dirs[0], dirs[1], dirs[2]});
    }
    fs::remove_all(scratch);
    return out ? 0 : 1;
}

// --- Measures ---

struct Measure
{
    std::string tool;
    bool ok = false;
    double ms = 0;      // wall time per GIF: of a whole process, or inside one where said
    double cpu_ms = 0;  // whole process only
    double peak_mb = 0; // peak resident memory of the process, or what the work adds to it
    double kb = 0;
    std::string timing; // delays of the frames, in hundredths
    double psnr[kFrames] = {};
    double ssim[kFrames] = {};
    double blurred[kFrames] = {};
};

// Frames 1 and 2 show the photo, the last one the card; a tool that merged the
// repeated photo into one frame is measured on what it shows.
void measure_gif(Measure& m, const fs::path& dir, const fs::path& gif_path)
{
    m.kb = double(fs::file_size(gif_path)) / 1024.0;
    const test::DecodedGif gif = test::decode_gif(gif_path);
    if (!gif.ok || gif.shown.empty()) {
        return;
    }
    for (const auto& f : gif.frames) {
        if (!m.timing.empty()) {
            m.timing += '/';
        }
        m.timing.append(std::to_string(f.delay_cs));
    }
    const QImage ref =
        QImage(QString::fromStdString((dir / "ref.png").string())).convertToFormat(QImage::Format_RGB32);
    const QImage card =
        QImage(QString::fromStdString((dir / "card.png").string())).convertToFormat(QImage::Format_RGB32);
    const QImage* shown[kFrames] = {
        &gif.shown.front(), gif.shown.size() >= 3 ? &gif.shown[1] : &gif.shown.front(), &gif.shown.back()};
    const QImage* sources[kFrames] = {&ref, &ref, &card};
    for (int i = 0; i < kFrames; ++i) {
        m.psnr[i] = test::psnr(*shown[i], *sources[i]);
        m.ssim[i] = test::ssim(*shown[i], *sources[i]);
        m.blurred[i] = test::blurred_psnr(*shown[i], *sources[i]);
    }
    m.ok = true;
}

std::vector<std::string> tool_command(const std::string& tool, const fs::path& dir, const fs::path& out,
                                      const std::string& self)
{
    const std::string card_bmp = (dir / "card.bmp").string();
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "!";
    if (tool == "ours maker") {
        return {self, "make", out.string(), (dir / "ref.bmp").string(), card_bmp};
    }
    if (tool == "imagemagick") {
        const std::string photo = (dir / "photo.jpg").string();
        return {std::getenv("CONVERT"),
                "-delay",
                "60",
                photo,
                "-delay",
                "30",
                photo,
                "-delay",
                "2000",
                card_bmp,
                "-filter",
                "Lanczos",
                "-resize",
                size,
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
                "scale=" + std::to_string(kWidth) + ":" + std::to_string(kHeight) +
                    ":flags=lanczos,split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1",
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
            std::to_string(kWidth),
            "-H",
            std::to_string(kHeight),
            "--repeat",
            "0",
            "-o",
            out.string(),
            (dir / "photo.png").string(),
            (dir / "photo.png").string(),
            (dir / "card.png").string()};
}

Measure measure_tool(const std::string& tool, const fs::path& dir, int runs, const std::string& self)
{
    Measure m;
    m.tool = tool;
    std::string name = tool;
    std::replace(name.begin(), name.end(), ' ', '-');
    const fs::path out = dir / (name + ".gif");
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
    m.ms = median(times);
    m.cpu_ms = median(cpu_times);
    measure_gif(m, dir, out);
    return m;
}

void write_concat_list(const fs::path& dir)
{
    std::ofstream f(dir / "frames.txt");
    const std::string photo = (dir / "photo.bmp").string();
    const std::string card = (dir / "card.bmp").string();
    f << "file '" << photo << "'\nduration 0.6\nfile '" << photo << "'\nduration 0.3\nfile '" << card
      << "'\nduration 20\n";
}

// Ours against the best peer: a ratio for cost figures (below 1 is better), a
// difference for dB (above 0 is better) and SSIM.
void print_table(const std::string& name, const std::vector<Measure>& all)
{
    std::printf("\n== %s ==\n", name.c_str());
    std::printf("%-16s %7s %7s %7s %7s %-12s", "tool", "ms", "cpu ms", "MB", "KB", "delays");
    for (const char* what : {"PSNR", "SSIM", "blur"}) {
        for (int k = 1; k <= kFrames; ++k) {
            std::printf(" %6s%d", what, k);
        }
    }
    std::printf("\n");
    for (const auto& m : all) {
        if (!m.ok) {
            std::printf("%-16s failed\n", m.tool.c_str());
            continue;
        }
        std::printf("%-16s %7.1f %7.1f %7.1f %7.1f %-12s", m.tool.c_str(), m.ms, m.cpu_ms, m.peak_mb, m.kb,
                    m.timing.c_str());
        for (int k = 0; k < kFrames; ++k) {
            std::printf(" %7.2f", m.psnr[k]);
        }
        for (int k = 0; k < kFrames; ++k) {
            std::printf(" %7.4f", m.ssim[k]);
        }
        for (int k = 0; k < kFrames; ++k) {
            std::printf(" %7.2f", m.blurred[k]);
        }
        std::printf("\n");
    }
    const Measure* ours = nullptr;
    std::vector<const Measure*> peers;
    for (const auto& m : all) {
        if (m.ok && m.tool == "ours click") {
            ours = &m;
        } else if (m.ok && m.tool.rfind("ours", 0) != 0) {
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
    std::printf("%-16s %6.2fx %7s %6.2fx %6.2fx %-12s", "click vs best",
                ours->ms / best([](const Measure& m) { return m.ms; }, true), "",
                ours->peak_mb / best([](const Measure& m) { return m.peak_mb; }, true),
                ours->kb / best([](const Measure& m) { return m.kb; }, true), "");
    for (int k = 0; k < kFrames; ++k) {
        std::printf(" %+7.2f", ours->psnr[k] - best([k](const Measure& m) { return m.psnr[k]; }, false));
    }
    for (int k = 0; k < kFrames; ++k) {
        std::printf(" %+7.4f", ours->ssim[k] - best([k](const Measure& m) { return m.ssim[k]; }, false));
    }
    for (int k = 0; k < kFrames; ++k) {
        std::printf(" %+7.2f",
                    ours->blurred[k] - best([k](const Measure& m) { return m.blurred[k]; }, false));
    }
    std::printf("\n");
}

std::vector<Measure> means(const std::vector<std::string>& tools,
                           std::map<std::string, std::vector<Measure>>& by_tool,
                           const std::vector<bool>& take)
{
    std::vector<Measure> result;
    for (const auto& tool : tools) {
        Measure mean;
        mean.tool = tool;
        mean.ok = true;
        double n = 0;
        for (std::size_t i = 0; i < by_tool[tool].size(); ++i) {
            n += take[i] ? 1 : 0;
        }
        for (std::size_t i = 0; i < by_tool[tool].size(); ++i) {
            const Measure& m = by_tool[tool][i];
            if (!take[i]) {
                continue;
            }
            mean.ok = mean.ok && m.ok;
            mean.ms += m.ms / n;
            mean.cpu_ms += m.cpu_ms / n;
            mean.peak_mb = std::max(mean.peak_mb, m.peak_mb);
            mean.kb += m.kb / n;
            mean.timing = m.timing;
            for (int k = 0; k < kFrames; ++k) {
                mean.psnr[k] += m.psnr[k] / n;
                mean.ssim[k] += m.ssim[k] / n;
                mean.blurred[k] += m.blurred[k] / n;
            }
        }
        result.push_back(mean);
    }
    return result;
}

// Our maker alone inside this process, one maker for all cases as in one click.
struct InProcess
{
    double ms = 0;
    double cpu_ms = 0;
    double added_mb = 0;
};

// A new maker each time, as each click has: the card is reduced in every run.
std::map<std::string, InProcess> maker_in_process(const std::vector<fs::path>& dirs, int runs)
{
    std::map<std::string, InProcess> result;
    for (const auto& dir : dirs) {
        std::vector<double> times;
        std::vector<double> cpu_times;
        double peak = 0;
        for (int r = 0; r < runs; ++r) {
            peak = std::max(peak, added_mb([&] {
                                const double cpu_start = cpu_ms_now();
                                const auto start = std::chrono::steady_clock::now();
                                GifMaker maker;
                                make_one(maker, (dir / "inproc.gif").string(), (dir / "ref.bmp").string(),
                                         (dir / "card.bmp").string());
                                times.push_back(ms_since(start));
                                cpu_times.push_back(cpu_ms_now() - cpu_start);
                            }));
        }
        result[dir.string()] = {median(times), median(cpu_times), peak};
    }
    return result;
}

int compare(int runs, const std::vector<fs::path>& dirs)
{
    const std::string self = fs::canonical("/proc/self/exe").string();
    std::vector<std::string> peers;
    for (const auto& [tool, var] : std::vector<std::pair<std::string, const char*>>{
             {"imagemagick", "CONVERT"}, {"ffmpeg", "FFMPEG"}, {"gifski", "GIFSKI"}}) {
        if (const char* v = std::getenv(var); v && *v) {
            peers.push_back(tool);
        }
    }
    if (FILE* load = std::fopen("/proc/loadavg", "r")) {
        char text[64] = {};
        if (std::fgets(text, sizeof text, load)) {
            std::printf("load average at start: %s", text);
        }
        std::fclose(load);
    }

    // The click first, in a child of its own (it needs a window system, even offscreen).
    const fs::path results = dirs.front() / "click-results.txt";
    std::vector<std::string> click_command = {self, "click", std::to_string(runs), results.string()};
    for (const auto& dir : dirs) {
        click_command.push_back(dir.string());
    }
    const RunResult click_run = run_process(click_command);
    std::map<std::string, InProcess> click_figures;
    std::optional<InProcess> whole_click;
    {
        std::ifstream in(results);
        std::string kind;
        while (in >> kind) {
            std::string dir;
            if (kind == "case") {
                in >> dir;
            }
            InProcess f;
            in >> f.ms >> f.cpu_ms >> f.added_mb;
            if (kind == "case") {
                click_figures[dir] = f;
            } else {
                whole_click = f;
            }
        }
    }
    const auto maker_figures = maker_in_process(dirs, runs);

    std::vector<std::string> tools = {"ours click", "ours maker", "ours maker in"};
    tools.insert(tools.end(), peers.begin(), peers.end());
    std::map<std::string, std::vector<Measure>> by_tool;
    std::vector<bool> review_photo;
    for (const auto& dir : dirs) {
        write_concat_list(dir);
        std::vector<Measure> all;
        Measure ours;
        ours.tool = "ours click";
        if (const auto it = click_figures.find(dir.string()); click_run.ok && it != click_figures.end()) {
            ours.ms = it->second.ms;
            ours.cpu_ms = it->second.cpu_ms;
            ours.peak_mb = it->second.added_mb;
            measure_gif(ours, dir, dir / "click.gif");
        }
        all.push_back(ours);
        const QImage ref(QString::fromStdString((dir / "ref.png").string()));
        const QImage fitted(QString::fromStdString((dir / "click-fitted.bmp").string()));
        std::printf("\n%s: the click's fitted photo against the reference, before any colour reduction: "
                    "PSNR %.2f dB, SSIM %.4f, blurred %.2f dB\n",
                    dir.filename().c_str(), test::psnr(fitted, ref), test::ssim(fitted, ref),
                    test::blurred_psnr(fitted, ref));
        all.push_back(measure_tool("ours maker", dir, runs, self));
        Measure inside = all.back();
        inside.tool = "ours maker in";
        inside.ms = maker_figures.at(dir.string()).ms;
        inside.cpu_ms = maker_figures.at(dir.string()).cpu_ms;
        inside.peak_mb = maker_figures.at(dir.string()).added_mb;
        all.push_back(inside);
        for (const auto& tool : peers) {
            all.push_back(measure_tool(tool, dir, runs, self));
        }
        for (const auto& m : all) {
            by_tool[m.tool].push_back(m);
        }
        const QSize photo = QImageReader(QString::fromStdString((dir / "photo.jpg").string())).size();
        review_photo.push_back(qint64(photo.width()) * photo.height() < 4'000'000);
        print_table(dir.filename().string() + " (" + std::to_string(photo.width()) + "x" +
                        std::to_string(photo.height()) + ")",
                    all);
    }
    print_table("mean over the review photos (under 4 megapixels; MB: the largest)",
                means(tools, by_tool, review_photo));
    if (whole_click) {
        std::printf("\nwhole click of the first three photos (three GIFs, one maker): %.1f ms (cpu %.1f ms), "
                    "adds %.1f MB\n",
                    whole_click->ms, whole_click->cpu_ms, whole_click->added_mb);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (mode == "make" && argc == 5) {
        GifMaker maker;
        return make_one(maker, argv[2], argv[3], argv[4]) ? 0 : 1;
    }
    if (mode == "prepare" && argc == 4) {
        QGuiApplication app(argc, argv);
        return prepare(argv[2], argv[3]);
    }
    if (mode == "click" && argc >= 5) {
        std::vector<fs::path> dirs(argv + 4, argv + argc);
        return click(std::max(1, std::atoi(argv[2])), argv[3], dirs, argc, argv);
    }
    if (mode == "compare" && argc >= 4) {
        QGuiApplication app(argc, argv);
        return compare(std::max(1, std::atoi(argv[2])), std::vector<fs::path>(argv + 3, argv + argc));
    }
    std::fprintf(stderr, "usage: gif_bench prepare PRODUCT CASEDIR | make OUT PHOTO CARD | "
                         "click RUNS RESULTS CASEDIR... | compare RUNS CASEDIR...\n");
    return 2;
}

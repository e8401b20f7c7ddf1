// The batch's state per product, at 100 and at 100,000 products: the time a product's
// changes cost the thread that makes them (start and finish), the time their writes take
// on the batch's worker, and the bytes the process writes for them (the database, its
// log and the summary row). Beside it, in the same run, the way the state was kept
// before: the whole CSV state file and its backup written again for every change.
//
//   build/bench/batch/bench_batch_state [--sample N]

#include "batch/batch.h"
#include "bench/median.h"
#include "common/files.h"
#include "common/gbk.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Bytes this process has handed to write() so far, its threads included.
long long bytes_written()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "wchar:") {
            return value;
        }
    }
    return -1;
}

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<qv::batch::BatchEntry> entries(int count)
{
    std::vector<qv::batch::BatchEntry> list;
    list.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string id = std::to_string(880000000000LL + i);
        list.push_back({"https://item.taobao.com/item.htm?id=" + id, id});
    }
    return list;
}

qv::batch::ProductReport report()
{
    qv::batch::ProductReport r;
    r.ok = true;
    r.title = qv::utf8_to_gbk("夏季纯棉短袖T恤男宽松圆领半袖上衣");
    r.shop = qv::utf8_to_gbk("棉语小铺");
    r.price = "79.00-99.00";
    r.coupon = "39";
    r.after_coupon = "40";
    r.reviews = 20;
    r.photos = 5;
    r.gifs = 3;
    r.files = {fs::path(u8"880000000001-夏季/优惠券.bmp"), fs::path(u8"880000000001-夏季/优惠券.png")};
    return r;
}

// The sample is products one after another, as a batch takes them, from the middle of
// the list (all of a list no longer than the sample).
std::size_t first_of_sample(int size, int sample)
{
    return static_cast<std::size_t>(std::max(0, size / 2 - sample / 2));
}

struct Cost
{
    double caller_ms = 0; // per product, on the thread that makes the changes
    double total_ms = 0;  // per product, until its writes are on disk
    double bytes = 0;     // per product
};

// `sample` products of a batch of `size` (no more than it holds), each started and
// finished, its writes waited for.
Cost ours(const fs::path& folder, int size, int sample)
{
    qv::batch::Batch batch(folder);
    if (!batch.open(entries(size)) || !batch.flush()) {
        std::fprintf(stderr, "the batch did not open: %s\n", qv::gbk_to_utf8(batch.error()).c_str());
        std::exit(1);
    }
    const qv::batch::ProductReport done = report();
    std::vector<double> caller;
    std::vector<double> total;
    const long long before = bytes_written();
    for (int n = 0; n < sample; ++n) {
        const std::size_t index = first_of_sample(size, sample) + static_cast<std::size_t>(n);
        const Clock::time_point start = Clock::now();
        if (!batch.start(index, 0) || !batch.finish(index, done, 10)) {
            std::fprintf(stderr, "a change was refused: %s\n", qv::gbk_to_utf8(batch.error()).c_str());
            std::exit(1);
        }
        caller.push_back(ms_since(start));
        if (!batch.flush()) {
            std::fprintf(stderr, "a write failed: %s\n", qv::gbk_to_utf8(batch.error()).c_str());
            std::exit(1);
        }
        total.push_back(ms_since(start));
    }
    const long long after = bytes_written();
    return {qv::bench::median(caller), qv::bench::median(total),
            static_cast<double>(after - before) / sample};
}

// The earlier way: every change wrote the whole state file, the previous one kept as the
// backup first (two changes a product: started, finished).
Cost whole_file(const fs::path& folder, int size, int sample)
{
    fs::create_directories(folder);
    std::vector<qv::batch::ProductRecord> products;
    for (const qv::batch::BatchEntry& e : entries(size)) {
        qv::batch::ProductRecord p;
        p.address = e.address;
        p.item_id = e.item_id;
        products.push_back(std::move(p));
    }
    std::string saved = qv::batch::state_file_text(products);
    static_cast<void>(qv::write_native_file(qv::batch::batch_state_file(folder), saved));
    const qv::batch::ProductReport done = report();
    std::vector<double> total;
    const long long before = bytes_written();
    for (int n = 0; n < sample; ++n) {
        const std::size_t index = first_of_sample(size, sample) + static_cast<std::size_t>(n);
        const Clock::time_point start = Clock::now();
        for (const qv::batch::ProductState state :
             {qv::batch::ProductState::Running, qv::batch::ProductState::Done}) {
            qv::batch::ProductRecord& p = products[index];
            p.state = state;
            p.title = done.title;
            p.shop = done.shop;
            std::string text = qv::batch::state_file_text(products);
            static_cast<void>(qv::write_native_file(qv::batch::batch_backup_file(folder), saved));
            if (!qv::write_native_file(qv::batch::batch_state_file(folder), text)) {
                std::fprintf(stderr, "the state file could not be written\n");
                std::exit(1);
            }
            saved = std::move(text);
        }
        total.push_back(ms_since(start));
    }
    const long long after = bytes_written();
    const double t = qv::bench::median(total);
    return {t, t, static_cast<double>(after - before) / sample};
}

} // namespace

int main(int argc, char** argv)
{
    int sample = 200;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--sample") {
            sample = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    const fs::path root = fs::temp_directory_path() / ("bench_batch_state." + std::to_string(::getpid()));
    fs::remove_all(root);
    std::printf("The batch's state per product (median of %d products one after another from the middle of "
                "the list; bytes: "
                "all that the process wrote for them, divided by their number)\n\n",
                sample);
    std::printf(
        "| products | ours: caller ms | ours: on disk ms | ours: bytes | whole file: ms | whole file: bytes "
        "| time ratio | bytes ratio |\n|---|---|---|---|---|---|---|---|\n");
    std::vector<Cost> kept;
    for (const int size : {100, 100000}) {
        const Cost a = ours(root / ("ours" + std::to_string(size)), size, std::min(size, sample));
        // The whole file at 100,000 products takes seconds a change: a few are enough.
        const Cost b =
            whole_file(root / ("csv" + std::to_string(size)), size, size > 1000 ? 3 : std::min(size, sample));
        std::printf("| %d | %.3f | %.2f | %.0f | %.2f | %.0f | %.1f | %.1f |\n", size, a.caller_ms,
                    a.total_ms, a.bytes, b.total_ms, b.bytes, b.total_ms / a.total_ms, b.bytes / a.bytes);
        kept.push_back(a);
    }
    std::printf("\nours at 100,000 against ours at 100: time %.2fx, bytes %.2fx (flat is 1)\n",
                kept[1].total_ms / kept[0].total_ms, kept[1].bytes / kept[0].bytes);
    fs::remove_all(root);
    return 0;
}

// The address lists' reading time against their size: a pasted line of glued "http://"
// words, and a list file of one address a line. For each it prints the CPU time of a
// small input and of one 16 times its size, and the ratio: about 16 is linear, about
// 256 would be the square of the size.
//
// Then the glued line side by side with the scan the list reader used before it read a
// line once (kept below as the peer): from every "http" of the line to the end of its
// word, then whether that word names a product. Both at two sizes, four times apart.
//
// Run: build/bench/address_list/bench_address_list

#include "batch/batch.h"
#include "collect/product.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace {

double cpu_seconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// The best of three runs, in seconds of CPU time.
template <class Work> double timed(Work work)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const double start = cpu_seconds();
        work();
        best = std::min(best, cpu_seconds() - start);
    }
    return best;
}

std::string glued_line(std::size_t bytes)
{
    std::string line;
    while (line.size() < bytes) {
        line += "http://";
    }
    return line + "\n";
}

std::string list_file(int lines)
{
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += "https://item.taobao.com/item.htm?id=" + std::to_string(880000000000LL + i) + "\r\n";
    }
    return text;
}

template <class Make> void compare(const char* what, Make make, std::size_t small)
{
    const std::string a = make(small);
    const std::string b = make(small * 16);
    std::size_t kept = 0;
    const double ta = timed([&] { qv::batch::parse_address_text(a); });
    const double tb = timed([&] { kept = qv::batch::parse_address_text(b).entries.size(); });
    std::printf("%-28s %9zu bytes %8.4f s   %9zu bytes %8.4f s   ratio %6.1f  (%zu kept of the larger)\n",
                what, a.size(), ta, b.size(), tb, ta > 0 ? tb / ta : 0.0, kept);
}

// The peer: the first product address among the words of a line, as the list reader
// found it before. Every "http" starts a walk to the end of its word, so a line of
// glued "http://" words is walked once per "http" in it.
std::optional<qv::GbkText> scan_before(std::string_view line)
{
    const qv::GbkText cleaned = qv::collect::clean_address(line);
    for (std::size_t at = cleaned.find("http"); at != qv::GbkText::npos; at = cleaned.find("http", at + 4)) {
        const std::string_view rest = std::string_view(cleaned).substr(at);
        if (rest.substr(0, 7) != "http://" && rest.substr(0, 8) != "https://") {
            continue;
        }
        std::size_t end = 0;
        while (end < rest.size() && static_cast<unsigned char>(rest[end]) > 0x20 &&
               static_cast<unsigned char>(rest[end]) < 0x80) {
            ++end;
        }
        const std::string_view word = rest.substr(0, end);
        const qv::GbkText id = qv::collect::item_id(word);
        if (!id.empty() && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
            (word.find("?id=" + id) != std::string_view::npos ||
             word.find("&id=" + id) != std::string_view::npos)) {
            return qv::GbkText(word);
        }
    }
    return std::nullopt;
}

void side_by_side(std::size_t small)
{
    std::printf("\nglued http:// line, side by side with the scan before (CPU seconds, best of three)\n");
    std::printf("%12s %12s %12s %10s\n", "bytes", "ours", "before", "before/ours");
    double ours_small = 0;
    double before_small = 0;
    for (const std::size_t bytes : {small, small * 4}) {
        const std::string line = glued_line(bytes);
        const double ours = timed([&] { qv::batch::parse_address_text(line); });
        const double before = timed([&] { scan_before(line); });
        std::printf("%12zu %12.4f %12.4f %10.1f\n", line.size(), ours, before,
                    ours > 0 ? before / ours : 0.0);
        if (bytes == small) {
            ours_small = ours;
            before_small = before;
        } else {
            std::printf("growth for 4 times the bytes: ours %.1f, before %.1f (4 is linear, 16 the square)\n",
                        ours_small > 0 ? ours / ours_small : 0.0,
                        before_small > 0 ? before / before_small : 0.0);
        }
    }
}

} // namespace

int main()
{
    compare(
        "glued http:// line", [](std::size_t n) { return glued_line(n); }, std::size_t{256} * 1024);
    compare(
        "one address a line", [](std::size_t n) { return list_file(static_cast<int>(n)); }, 6250);
    side_by_side(std::size_t{64} * 1024);
    return 0;
}

// The address lists' reading time against their size: a pasted line of glued "http://"
// words, and a list file of one address a line. For each it prints the CPU time of a
// small input and of one 16 times its size, and the ratio: about 16 is linear, about
// 256 would be the square of the size.
//
// Run: build/bench/address_list/bench_address_list

#include "batch/batch.h"

#include <cstdio>
#include <ctime>
#include <string>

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

} // namespace

int main()
{
    compare(
        "glued http:// line", [](std::size_t n) { return glued_line(n); }, std::size_t{256} * 1024);
    compare(
        "one address a line", [](std::size_t n) { return list_file(static_cast<int>(n)); }, 6250);
    return 0;
}

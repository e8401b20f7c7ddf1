// Cutting a field out of a large product page: our cut_between against a naive
// byte-by-byte search that walks the character grid from the start of the text, on an
// ordinary page and on a crafted one (a long run of two-byte characters in which the
// marker matches everywhere off the grid).
//
// Run: build/bench/bench_cut_between [page size in MB]

#include "common/text.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// The plain way: walk the text character by character and compare at each start.
std::string naive_cut(const std::string& text, const std::string& start, const std::string& end)
{
    auto char_length = [&](std::size_t i) -> std::size_t {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto t = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        return c >= 0x80 && t >= 0x40 && t != 0x7F && t != 0xFF ? 2 : 1;
    };
    auto find = [&](const std::string& what, std::size_t from) -> std::size_t {
        std::size_t i = 0;
        while (i < text.size()) {
            if (i >= from && text.compare(i, what.size(), what) == 0) {
                return i;
            }
            i += char_length(i);
        }
        return std::string::npos;
    };
    const std::size_t s = find(start, 0);
    if (s == std::string::npos) {
        return {};
    }
    const std::size_t c = s + start.size();
    const std::size_t e = find(end, c);
    return e == std::string::npos ? std::string() : text.substr(c, e - c);
}

template <class F> double time_per_call_us(F&& f, int rounds)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        f();
    }
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / rounds;
}

struct Page
{
    const char* name;
    std::string text;
    std::string start;
    std::string end;
    std::string expected;
};

// Markup and GBK text (runs of two-byte characters), the price near the end.
Page ordinary_page(std::size_t bytes)
{
    std::mt19937 rng(42);
    Page page{"ordinary page", {}, "<em class=\"tb-rmb-num\">", "</em></strong>", "99.00"};
    page.text.reserve(bytes + 64);
    while (page.text.size() < bytes) {
        page.text += "<div class=\"tb-item\" data-x=\"";
        for (int i = 0; i < 20; ++i) {
            page.text.push_back(static_cast<char>(0xB0 + rng() % 0x30));
            page.text.push_back(static_cast<char>(0xA1 + rng() % 0x5D));
        }
        page.text += "\"></div>\n";
    }
    page.text += "<em class=\"tb-rmb-num\">99.00</em></strong>";
    return page;
}

// One run of B0 A1 characters: the marker A1 B0 matches at every second byte, never on
// the grid, until the field after the run.
Page crafted_page(std::size_t bytes)
{
    Page page{"crafted page", "<p>", "\xA1\xB0", "\xA1\xB0", "x"};
    page.text.reserve(bytes + 64);
    while (page.text.size() < bytes) {
        page.text += "\xB0\xA1";
    }
    page.text += "<i>\xA1\xB0x\xA1\xB0</i>";
    return page;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 5;
    std::printf("page %zu MB, markers at the end\n", mb);
    std::printf("%-16s %-24s %12s %10s\n", "", "", "us per call", "ratio");
    for (const Page& page : {ordinary_page(mb << 20), crafted_page(mb << 20)}) {
        std::string ours;
        std::string naive;
        const double t_ours =
            time_per_call_us([&] { ours = qv::cut_between(page.text, page.start, page.end); }, 50);
        const double t_naive =
            time_per_call_us([&] { naive = naive_cut(page.text, page.start, page.end); }, 5);
        if (ours != naive || ours != page.expected) {
            std::fprintf(stderr, "%s: results differ: '%s' vs '%s'\n", page.name, ours.c_str(),
                         naive.c_str());
            return 1;
        }
        std::printf("%-16s %-24s %12.1f %10.2f\n", page.name, "cut_between", t_ours, 1.0);
        std::printf("%-16s %-24s %12.1f %10.2f\n", page.name, "naive character walk", t_naive,
                    t_naive / t_ours);
    }
    return 0;
}

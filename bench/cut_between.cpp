// Cutting a field out of a large product page: our cut_between against a naive
// byte-by-byte search that checks character boundaries from the start of the text.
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
    auto find = [&](const std::string& what, std::size_t from) -> std::size_t {
        std::size_t i = 0;
        while (i < text.size()) {
            if (i >= from && text.compare(i, what.size(), what) == 0) {
                return i;
            }
            i += static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1;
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

} // namespace

int main(int argc, char** argv)
{
    const std::size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 5;
    // A page of mixed markup and GBK text (runs of two-byte characters), markers near the end.
    std::mt19937 rng(42);
    std::string page;
    page.reserve(mb << 20);
    while (page.size() < (mb << 20)) {
        page += "<div class=\"tb-item\" data-x=\"";
        for (int i = 0; i < 20; ++i) {
            page.push_back(static_cast<char>(0xB0 + rng() % 0x30));
            page.push_back(static_cast<char>(0xA1 + rng() % 0x5D));
        }
        page += "\"></div>\n";
    }
    page += "<em class=\"tb-rmb-num\">99.00</em></strong>";

    const std::string start = "<em class=\"tb-rmb-num\">";
    const std::string end = "</em></strong>";
    std::string ours;
    std::string naive;
    const double t_ours = time_per_call_us([&] { ours = qv::cut_between(page, start, end); }, 50);
    const double t_naive = time_per_call_us([&] { naive = naive_cut(page, start, end); }, 5);
    if (ours != naive || ours != "99.00") {
        std::fprintf(stderr, "results differ: '%s' vs '%s'\n", ours.c_str(), naive.c_str());
        return 1;
    }
    std::printf("page %zu MB, markers at the end\n", mb);
    std::printf("%-28s %12s %10s\n", "", "us per call", "ratio");
    std::printf("%-28s %12.1f %10.2f\n", "cut_between", t_ours, 1.0);
    std::printf("%-28s %12.1f %10.2f\n", "naive character walk", t_naive, t_naive / t_ours);
    return 0;
}

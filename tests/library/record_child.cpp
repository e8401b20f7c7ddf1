// A program that records observations into the 商品库 in `folder` as fast as it can and
// prints "ready" once the library is open, then the number of each one after its commit
// has returned, for the test that kills
// it at random moments (test_library_kill.cpp).

#include "library/library.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv)
try {
    if (argc != 3) {
        std::fprintf(stderr, "usage: library_record_child <folder> <first number>\n");
        return 2;
    }
    auto library = qv::library::Library::open(argv[1]);
    if (!library) {
        std::fprintf(stderr, "%s\n", library.error().message().c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (long n = std::strtol(argv[2], nullptr, 10);; ++n) {
        qv::library::Observation o;
        o.item_id = std::to_string(100000 + n % 50);
        o.time = n;
        o.ok = n % 4 != 0;
        o.title = "标题 " + std::to_string(n % 7);
        if (o.ok) {
            o.price_text = std::to_string(10 + n % 30) + ".00";
            o.low = (10 + n % 30) * 100;
            o.high = o.low;
        } else {
            o.reason = "商品页面无法打开";
        }
        if (!library->record(o)) {
            return 1;
        }
        std::printf("%ld\n", n);
        std::fflush(stdout);
    }
} catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
}

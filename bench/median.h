#pragma once

#include <algorithm>
#include <vector>

namespace qv::bench {

// The middle of the runs' figures (the upper middle of an even count); 0 for none.
inline double median(std::vector<double> v)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace qv::bench

#pragma once
// One side of a comparison that takes turns with the other within each iteration, so that a busy
// machine slows both alike: its thread CPU time per turn, and the median of them.
//
//     bench::Side ours, theirs;
//     for (auto _ : state) { ours.time([&] { ... }); theirs.time([&] { ... }); }
//     std::fprintf(stderr, "%.2fx\n", theirs.median() / ours.median());

#include <algorithm>
#include <ctime>
#include <vector>

namespace bench {

inline double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

class Side {
public:
    template <class F>
    void time(F&& run) {
        const double start = thread_cpu_seconds();
        run();
        seconds_.push_back(thread_cpu_seconds() - start);
    }
    double median() {
        std::sort(seconds_.begin(), seconds_.end());
        return seconds_.empty() ? 0.0 : seconds_[seconds_.size() / 2];
    }

private:
    std::vector<double> seconds_;
};

}  // namespace bench

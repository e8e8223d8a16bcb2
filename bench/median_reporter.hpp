#pragma once
// A console reporter that keeps every repetition of every benchmark, so that a summary printed
// after the run reads the median of the repetitions (the figure the aggregate line shows under
// --benchmark_repetitions), not whichever repetition came last; under
// --benchmark_report_aggregates_only, which hands over no repetition, the median line itself. A
// run's time is its CPU time per iteration, or the time the benchmark measured itself where it
// sets one (manual time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The middle value, or the mean of the two middle ones; -1 for none.
inline double median(std::vector<double> values) {
    if (values.empty()) return -1.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1) return *middle;
    return (*middle + *std::max_element(values.begin(), middle)) / 2.0;
}

class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            const bool median_line = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median_line) continue;
            const double total = run.run_name.time_type == "manual_time" ? run.real_accumulated_time
                                                                         : run.cpu_accumulated_time;
            Samples& samples = runs_[run.run_name.str()];
            // The median line, where there is one, stands for every repetition before it.
            if (median_line) samples = Samples{};
            samples.seconds.push_back(total / static_cast<double>(run.iterations));
            for (const auto& [counter, value] : run.counters) samples.counters[counter].push_back(value);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median seconds per iteration of the benchmark named `name`, or of the one whose name
    // continues it with "/" (a fixed iteration count or manual time adds a suffix); -1 for none.
    double seconds(const std::string& name) const {
        const Samples* samples = find(name);
        return samples ? median(samples->seconds) : -1.0;
    }
    // The median of a counter (a rate is already per second), or -1 when the run has none.
    double counter(const std::string& name, const std::string& counter) const {
        const Samples* samples = find(name);
        if (!samples) return -1.0;
        const auto it = samples->counters.find(counter);
        return it == samples->counters.end() ? -1.0 : median(it->second);
    }
    // The names of every benchmark that ran and set `counter`, in name order.
    std::vector<std::string> names_with(const std::string& counter) const {
        std::vector<std::string> out;
        for (const auto& [name, samples] : runs_)
            if (samples.counters.count(counter) != 0) out.push_back(name);
        return out;
    }

private:
    struct Samples {
        std::vector<double> seconds;
        std::map<std::string, std::vector<double>> counters;
    };
    const Samples* find(const std::string& name) const {
        for (const auto& [key, samples] : runs_)
            if (key == name || key.rfind(name + "/", 0) == 0) return &samples;
        return nullptr;
    }
    std::map<std::string, Samples> runs_;
};

}  // namespace bench

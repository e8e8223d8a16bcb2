#pragma once
// A reporter that keeps every repetition of every benchmark, so that a summary printed
// after the run reads the median of the repetitions (the figure the aggregate line shows under
// --benchmark_repetitions), not whichever repetition came last; under
// --benchmark_report_aggregates_only, which hands over no repetition, the median line itself. A
// run's time is its CPU time per iteration, or the time the benchmark measured itself where it
// sets one (manual time).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>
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

// Stands between the run and the reporter that --benchmark_format chooses (console or json),
// so that what goes to standard output stays in that format; the summaries the programs print
// after the run go to standard error. Construct it before benchmark::Initialize, which takes the
// flags out of argv.
class MedianReporter : public benchmark::BenchmarkReporter {
public:
    MedianReporter(int argc, char** argv) {
        std::string format = "console";
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            constexpr std::string_view flag = "--benchmark_format=";
            if (arg.substr(0, flag.size()) == flag) format = std::string(arg.substr(flag.size()));
        }
        if (format == "json")
            inner_ = std::make_unique<benchmark::JSONReporter>();
        else
            inner_ = std::make_unique<benchmark::ConsoleReporter>(
                isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                      : benchmark::ConsoleReporter::OO_Tabular);
    }

    // Gives the benchmark reported second of `numerator` and `denominator` the counter `counter`:
    // the first one's median time over this run's time (or the reverse), so that the ratio the
    // summary prints is also in the machine-readable output.
    void add_ratio(std::string counter, std::string numerator, std::string denominator) {
        ratios_.push_back({std::move(counter), std::move(numerator), std::move(denominator)});
    }

    bool ReportContext(const Context& context) override { return inner_->ReportContext(context); }
    void Finalize() override { inner_->Finalize(); }

    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> out = runs;
        for (Run& run : out) {
            if (run.error_occurred || run.iterations == 0) continue;
            const bool median_line = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median_line) continue;
            const double total = run.run_name.time_type == "manual_time" ? run.real_accumulated_time
                                                                         : run.cpu_accumulated_time;
            const std::string name = run.run_name.str();
            Samples& samples = runs_[name];
            // The median line, where there is one, stands for every repetition before it.
            if (median_line) samples = Samples{};
            const double own = total / static_cast<double>(run.iterations);
            samples.seconds.push_back(own);
            for (const auto& [counter, value] : run.counters) samples.counters[counter].push_back(value);
            for (const Ratio& ratio : ratios_) {
                const bool is_numerator = names(name, ratio.numerator);
                if (!is_numerator && !names(name, ratio.denominator)) continue;
                const double other = seconds(is_numerator ? ratio.denominator : ratio.numerator);
                if (other <= 0 || own <= 0) continue;
                run.counters[ratio.counter] = benchmark::Counter(is_numerator ? own / other : other / own);
            }
        }
        inner_->ReportRuns(out);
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
    struct Ratio {
        std::string counter, numerator, denominator;
    };
    struct Samples {
        std::vector<double> seconds;
        std::map<std::string, std::vector<double>> counters;
    };
    // Whether the run `key` is the benchmark `name` (see `seconds`).
    static bool names(const std::string& key, const std::string& name) {
        return key == name || key.rfind(name + "/", 0) == 0;
    }
    const Samples* find(const std::string& name) const {
        for (const auto& [key, samples] : runs_)
            if (names(key, name)) return &samples;
        return nullptr;
    }
    std::unique_ptr<benchmark::BenchmarkReporter> inner_;
    std::vector<Ratio> ratios_;
    std::map<std::string, Samples> runs_;
};

}  // namespace bench

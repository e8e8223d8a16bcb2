// Reading and writing a generated settings-like document of about 1 MB as RON, against
// platform_json reading and writing the same data as a JSON tree in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/tree.hpp"
#include "platform/ron/reader.hpp"
#include "platform/ron/writer.hpp"

namespace {

using engine_core::Result;
using platform_ron::Reader;

// One row of the generated data. Both formats are fed from the same rows, so a field added here
// needs a line in `entries`, `write_ron`, `read_ron` and `to_json` alike, or the two sides stop
// carrying equal data.
struct Entry {
    std::string action;
    std::uint32_t width = 0;
    bool enabled = false;
    // An index into `MODES.variants`, not a number that appears in either text: both writers put
    // out the variant's name.
    std::size_t mode = 0;
    std::optional<std::uint32_t> limit;
    float scale = 0;
    std::uint8_t color[3] = {0, 0, 0};
};

// The order counts: `write_ron` and `to_json` turn an index into a name through this list,
// `read_ron` turns the name back, and `entries` draws indices with `% 3`, so that divisor has to
// follow the number of variants.
const platform_ron::EnumSpec MODES{"Mode", {"Fifo", "Mailbox", "Immediate"}};

std::vector<Entry> entries() {
    std::vector<Entry> out;
    // A fixed seed and unsigned arithmetic that wraps at 2^32 give the same 6000 rows in every
    // run, so the texts keep their size from run to run.
    std::uint32_t x = 12345;
    while (out.size() < 6000) {
        // The first step takes 12345 to 87628868, which gives the row "aktion_28868", width 3140,
        // disabled, mode 2 (Immediate), no limit, scale 108.5 and color 68, 28, 57.
        x = x * 1664525u + 1013904223u;
        Entry e;
        // When x divides by 3 the name gains a suffix with a non-ASCII letter, so the strings are
        // not all plain ASCII.
        e.action = "aktion_" + std::to_string(x % 100000) + (x % 3 == 0 ? " zurück" : "");
        e.width = x % 4096;
        e.enabled = (x >> 3) & 1;
        e.mode = (x >> 5) % 3;
        // Bit 7 decides whether there is a limit at all; a drawn limit lies in 0 to 239, so a
        // present 0 and an absent limit are different rows.
        if ((x >> 7) & 1) e.limit = (x >> 9) % 240;
        // Eighths from 0 to 124.875, which a float holds exactly.
        e.scale = static_cast<float>(x % 1000) / 8.0f;
        e.color[0] = x & 0xff, e.color[1] = (x >> 8) & 0xff, e.color[2] = (x >> 16) & 0xff;
        out.push_back(std::move(e));
    }
    return out;
}

// Streams the rows straight into the writer without a tree between. Record and field names must
// match the specs in `read_ron`, and every begin needs its end in nesting order.
std::string write_ron(const std::vector<Entry>& list) {
    platform_ron::Writer w(platform_ron::pretty("\n", true));
    w.begin_record("Settings");
    w.field("schema_version"), w.integer(1);
    w.field("entries");
    w.begin_list();
    for (const Entry& e : list) {
        w.begin_record("Entry");
        w.field("action"), w.string(e.action);
        w.field("width"), w.integer(e.width);
        w.field("enabled"), w.boolean(e.enabled);
        w.field("mode"), w.unit_variant(MODES.variants[e.mode]);
        w.field("limit");
        if (e.limit) {
            w.begin_some();
            w.integer(*e.limit);
            w.end_some();
        } else {
            // An absent limit is still written as a field, so each record carries all seven.
            w.none();
        }
        w.field("scale"), w.f32(e.scale);
        w.field("color");
        w.begin_tuple();
        for (std::uint8_t c : e.color) w.integer(c);
        w.end_tuple();
        w.end_record();
    }
    w.end_list();
    w.end_record();
    return w.finish().value();
}

// Reads the text straight into `Entry` records. The reader hands each callback the position of a
// field in its spec's list, so the numbers tested below follow the order of the names in `top` and
// `entry`, not their order in the text.
Result<std::vector<Entry>, platform_ron::Error> read_ron(std::string_view text) {
    // Static, so that the specs are built on the first call and not again in each timed run.
    static const platform_ron::RecordSpec top{"Settings", {"schema_version", "entries"}, {}};
    static const platform_ron::RecordSpec entry{
        "Entry", {"action", "width", "enabled", "mode", "limit", "scale", "color"}, {}};
    return platform_ron::read_document<std::vector<Entry>>(
        text, [](Reader& r) -> Result<std::vector<Entry>, platform_ron::Error> {
            std::vector<Entry> list;
            std::uint32_t version = 0;
            auto res =
                r.read_record(top, [&](Reader& vr4, std::size_t f) -> Result<void, platform_ron::Error> {
                    if (f == 0) return vr4.read_into(version);
                    return vr4.read_list([&](Reader& vr3) -> Result<void, platform_ron::Error> {
                        // The row is appended first and filled in place. The reference stays valid
                        // because nothing else is appended to `list` until this record has been
                        // read.
                        Entry& e = list.emplace_back();
                        return vr3.read_record(
                            entry, [&](Reader& vr2, std::size_t field) -> Result<void, platform_ron::Error> {
                                switch (field) {
                                    case 0:
                                        return vr2.read_into(e.action);
                                    case 1:
                                        return vr2.read_into(e.width);
                                    case 2:
                                        return vr2.read_into(e.enabled);
                                    case 3: {
                                        auto m = ENGINE_TRY(vr2.read_unit_enum(MODES));
                                        e.mode = m;
                                        return {};
                                    }
                                    case 4: {
                                        // The number lands in a local first, since `e.limit` must
                                        // stay empty when the option holds nothing.
                                        std::uint32_t v = 0;
                                        auto some = ENGINE_TRY(
                                            vr2.read_option([&](Reader& vr) { return vr.read_into(v); }));
                                        if (some) e.limit = v;
                                        return {};
                                    }
                                    case 5:
                                        return vr2.read_into(e.scale);
                                    // Position 6, the color; a field added to `entry` after it
                                    // would also land here without a case of its own.
                                    default:
                                        return vr2.read_tuple("a tuple of size 3", 3,
                                                              [&](Reader& vr, std::size_t i) {
                                                                  return vr.read_into(e.color[i]);
                                                              });
                                }
                            });
                    });
                });
            if (!res) return std::unexpected(res.error());
            return list;
        });
}

// Builds the whole tree in memory, with the mode as its name and an absent limit as the unit
// value.
platform_json::TextValue to_json(const std::vector<Entry>& list) {
    using platform_json::TextValue;
    TextValue arr = TextValue::of_seq();
    for (const Entry& e : list) {
        arr.push(platform_json::json_object(
            {{"action", TextValue::of_text(e.action)},
             {"width", TextValue::of_unsigned(e.width)},
             {"enabled", TextValue::of_bool(e.enabled)},
             {"mode", TextValue::of_text(MODES.variants[e.mode])},
             {"limit", e.limit ? TextValue::of_unsigned(*e.limit) : TextValue::of_unit()},
             {"scale", TextValue::of_f32(e.scale)},
             {"color",
              TextValue::of_seq({TextValue::of_unsigned(e.color[0]), TextValue::of_unsigned(e.color[1]),
                                 TextValue::of_unsigned(e.color[2])})}}));
    }
    return platform_json::json_object(
        {{"schema_version", TextValue::of_unsigned(1)}, {"entries", std::move(arr)}});
}

std::string json_text(const std::vector<Entry>& list) {
    return platform_json::json_text(to_json(list), platform_json::JsonStyle::Pretty);
}

// Generated on first use and shared by all five benchmarks, so no timed loop pays for making the
// rows.
const std::vector<Entry>& data() {
    static const std::vector<Entry> d = entries();
    return d;
}

void BM_RonReadTyped(benchmark::State& state) {
    const std::string text = write_ron(data());
    // The result is a temporary that dies within the iteration, so the time includes freeing the
    // records.
    for (auto _ : state) benchmark::DoNotOptimize(read_ron(text));
    // Total bytes over all iterations, from which the library derives a rate: 10 runs over 1 000
    // 000 bytes count as 10 000 000.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

// The closer counterpart of `BM_JsonParseSameData`, as both end in a generic tree rather than in
// records.
void BM_RonReadValueTree(benchmark::State& state) {
    const std::string text = write_ron(data());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            platform_ron::read_document<platform_ron::Value>(text, [](Reader& r) { return r.read_value(); }));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

void BM_RonWritePretty(benchmark::State& state) {
    // An extra write before the loop finds the size and also has `data()` generated outside the
    // timing.
    const std::size_t size = write_ron(data()).size();
    for (auto _ : state) benchmark::DoNotOptimize(write_ron(data()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

void BM_JsonParseSameData(benchmark::State& state) {
    const std::string text = json_text(data());
    for (auto _ : state) benchmark::DoNotOptimize(platform_json::parse_tree(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    // The JSON text has its own length, so compare times for equal data; bytes per second are
    // relative to each format's own text.
    state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_JsonWriteSameData(benchmark::State& state) {
    const std::size_t size = json_text(data()).size();
    // Each iteration builds the tree from the rows and then prints it, whereas the RON write has
    // no tree to build.
    for (auto _ : state) benchmark::DoNotOptimize(json_text(data()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

BENCHMARK(BM_RonReadTyped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RonReadValueTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RonWritePretty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParseSameData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonWriteSameData)->Unit(benchmark::kMillisecond);

}  // namespace

// Outside the unnamed namespace, because the `main` it defines must be the global one.
BENCHMARK_MAIN();

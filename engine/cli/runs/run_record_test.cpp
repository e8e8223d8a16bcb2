/*
 * Checks the run record and the snapshot recipe in process, without starting the program. Both
 * formats go through save, load and parse, and each refusal is matched on its error code and,
 * where a text is given, on its message. The cases that touch the disk share a fixture with its
 * own temporary folder; those on text, paths and checkpoint ticks need none. `sample()` supplies a
 * record with extreme values and `SMALL_TEXT` the exact text of a small one, which the refusal
 * cases then damage one spot at a time.
 */
#include "engine/cli/runs/run_record.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "engine/cli/runs/snapshot_recipe.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_cli::run_record {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;

class RunRecordFiles : public ::testing::Test {
protected:
    // Stands before `dir_` because members initialise in declaration order, and `dir_` asks this
    // one for its path.
    engine_test_support::TempDir tmp_{"run-record"};
    fs::path dir_ = tmp_.path();

    // Binary mode lets a byte such as 0xff reach the file unchanged. The temporary stream closes
    // at the end of the statement, so the text is on disk when the caller goes on.
    void write(const fs::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }
    // A file that cannot be opened yields an empty string, so the failure shows in the caller's
    // comparison.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// 250 steps at a spacing of 100 put the checkpoints at 0, 100, 200 and 250. The last one holds the
// ends of the ranges, an all-ones checksum, a zero entity checksum and the largest 32-bit
// `nan_fields`, so a round trip that narrows or changes the sign of a value fails.
RunRecord sample() {
    return RunRecord{"skirmish",
                     60,
                     "0x0000000000000007",
                     250,
                     std::string("../in/x.jsonl"),
                     100,
                     {{0, 0xeef7f366d4c33c1a, 0xa96991eb7020b7f1, 6, 24, 0},
                      {100, 1, 2, 7, 28, 0},
                      {200, 3, 4, 21, 92, 1},
                      {250, 0xffffffffffffffff, 0, 30, 130, 4294967295u}}};
}

// The pretty form as the replay and a reader in another language both see it.
constexpr std::string_view SMALL_TEXT = R"({
  "scenario": "skirmish",
  "tick_rate_hz": 60,
  "seed": "0x0000000000000007",
  "ticks": 0,
  "input": null,
  "checkpoint_every": 1,
  "checkpoints": [
    {
      "tick": 0,
      "checksum": "0x00000000000000ab",
      "entity_checksum": "0x00000000000000cd",
      "entity_count": 6,
      "component_values": 24,
      "nan_fields": 0
    }
  ]
}
)";

TEST_F(RunRecordFiles, RecordsSurviveSaveAndLoadAndReplaceExistingFiles) {
    // None of the three folders exists yet, so this first save also has to create the whole chain.
    const fs::path path = dir_ / "a" / "b" / "c" / "run.json";
    RunRecord rec = sample();
    ASSERT_TRUE(rec.save(path));
    auto back = RunRecord::load(path);
    ASSERT_TRUE(back) << back.error().to_text();
    EXPECT_EQ(*back, rec);
    const std::string text = read(path);
    // Together with the one-byte-longer tail this rules out a missing line feed and a doubled one,
    // as either would change the last two characters.
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");

    // Turns the sample into the record that `SMALL_TEXT` spells out. Scenario, rate and seed
    // already match; the cleared input must come out as `null`.
    rec.input.reset();
    rec.checkpoints.resize(1);
    rec.ticks = 0;
    rec.checkpoint_every = 1;
    rec.checkpoints[0] = {0, 0xab, 0xcd, 6, 24, 0};
    ASSERT_TRUE(rec.save(path));
    // Comparing every byte pins the key order, the indentation and the zero padding: 0xab has to
    // appear as 0x and fourteen zeros before `ab`.
    EXPECT_EQ(read(path), SMALL_TEXT);
    // Nothing is left behind beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);

    // An empty list stays on one line as `[]`. Only the writer is asked here, since a record
    // without checkpoints is not one a run would leave.
    RunRecord empty = rec;
    empty.checkpoints.clear();
    EXPECT_NE(to_text(empty).find("\"checkpoints\": []\n}"), std::string::npos);
}

TEST(RunRecordText, ReaderFormsAndRefusals) {
    const std::string file = "runs/r.json";
    // The checksum ends in an upper-case `AB` while `SMALL_TEXT` has it in lower case; both must
    // read as 0xab.
    const std::string cp =
        R"({"tick":0,"checksum":"0x00000000000000AB","entity_checksum":"0x00000000000000cd",)"
        R"("entity_count":6,"component_values":24,"nan_fields":0})";
    // `head` holds the members under test and must end in a comma, because the fixed members
    // follow it directly.
    auto rec_with = [&](std::string_view head) {
        return std::string("{") + std::string(head) +
               R"("tick_rate_hz":60,"seed":"0x0000000000000007","ticks":0,)" +
               R"("checkpoint_every":1,"checkpoints":[)" + cp + "]}";
    };
    struct Accepted {
        std::string text;
        std::optional<std::string> input;
    };
    // Forms other than the writer's that must still load: a missing `input` counts as `null`,
    // members may come in another order, a plain array gives the values in field order, and blanks
    // may follow the object.
    const Accepted accepted[] = {
        {std::string(SMALL_TEXT), std::nullopt},
        {rec_with(R"("scenario":"skirmish",)"), std::nullopt},  // no input key
        {rec_with(R"("input":"x.jsonl","scenario":"skirmish",)"), "x.jsonl"},
        {R"(["skirmish",60,"0x0000000000000007",0,null,1,[)" + cp + "]]", std::nullopt},
        {rec_with(R"("scenario":"skirmish",)") + " \t\r\n", std::nullopt},
    };
    // All five texts describe the same scenario and first checksum, so only the input differs from
    // one to the next.
    for (const Accepted& a : accepted) {
        auto r = parse(a.text, file);
        ASSERT_TRUE(r) << a.text << "\n" << r.error().to_text();
        EXPECT_EQ(r->input, a.input);
        EXPECT_EQ(r->checkpoints.at(0).checksum, 0xabu);
        EXPECT_EQ(r->scenario, "skirmish");
    }
    // The seed's form is the commands' business.
    auto odd_seed =
        parse(rec_with(R"("scenario":"skirmish",)")
                  .replace(rec_with(R"("scenario":"skirmish",)").find("0x0000000000000007"), 18, "7"),
              file);
    // The 18 characters of the seed were swapped for a bare `7`. Parsing keeps the string as
    // written and leaves judging it to whoever uses it.
    ASSERT_TRUE(odd_seed);
    EXPECT_EQ(odd_seed->seed, "7");

    struct Refused {
        std::string text;
        std::string message;
        std::uint32_t line;
    };
    std::string twice = std::string(SMALL_TEXT);
    twice.insert(twice.find("  \"ticks\""), "  \"seed\": \"0x0000000000000007\",\n");
    std::string extra = std::string(SMALL_TEXT);
    extra.insert(extra.find("  \"ticks\""), "  \"speed\": 1,\n");
    // Fifteen digits after the prefix. The next text has seventeen characters but no prefix, so
    // both strings are equally long and both errors end at column 37.
    std::string short_sum = std::string(SMALL_TEXT);
    short_sum.replace(short_sum.find("0x00000000000000ab"), 18, "0x0000000000000ab");
    std::string no_prefix = std::string(SMALL_TEXT);
    no_prefix.replace(no_prefix.find("0x00000000000000ab"), 18, "000000000000000ab");
    // 4294967296 is 2 to the 32nd, the first value a 32-bit field cannot hold.
    std::string wide_rate = std::string(SMALL_TEXT);
    wide_rate.replace(wide_rate.find("60"), 2, "4294967296");
    std::string negative = std::string(SMALL_TEXT);
    negative.replace(negative.find("\"ticks\": 0"), 10, "\"ticks\": -1");
    std::string fraction = std::string(SMALL_TEXT);
    fraction.replace(fraction.find("\"entity_count\": 6"), 17, "\"entity_count\": 6.5");
    std::string missing = std::string(SMALL_TEXT);
    missing.erase(missing.find("  \"checkpoint_every\""), 25);
    // Each entry gives the text, the expected message after the common lead, and the line. An
    // empty message, as for the byte order mark, leaves the wording open and still checks code,
    // file and line.
    const Refused refused[] = {
        {twice, "duplicate field \"seed\" at line 5 column 8", 5},
        {extra,
         "unknown field \"speed\", expected one of `scenario`, `tick_rate_hz`, `seed`, `ticks`, `input`, "
         "`checkpoint_every`, `checkpoints` at line 5 column 9",
         5},
        {short_sum,
         "expected 0x followed by exactly 16 hex digits, got \"0x0000000000000ab\" at line 11 column 37", 11},
        {no_prefix,
         "expected 0x followed by exactly 16 hex digits, got \"000000000000000ab\" at line 11 column 37", 11},
        {wide_rate, "invalid value: integer `4294967296`, expected u32 at line 3 column 28", 3},
        {negative, "invalid value: integer `-1`, expected u64 at line 5 column 13", 5},
        {fraction, "invalid type: floating point `6.5`, expected u32 at line 13 column 25", 13},
        {missing, "missing field \"checkpoint_every\" at line 17 column 1", 17},
        {std::string(SMALL_TEXT) + "x", "trailing characters at line 19 column 1", 19},
        {"\xEF\xBB\xBF" + std::string(SMALL_TEXT), "", 1},
    };
    for (const Refused& r : refused) {
        auto got = parse(r.text, file);
        ASSERT_FALSE(got) << r.text;
        EXPECT_EQ(got.error().code, ErrorCode::RECORD_PARSE_FAILED);
        if (!r.message.empty()) {
            EXPECT_EQ(got.error().message, "cannot read this run record: " + r.message);
        }
        EXPECT_EQ(got.error().file, file);
        EXPECT_EQ(got.error().line, r.line) << got.error().message;
    }
}

TEST_F(RunRecordFiles, UnreadableFilesAreReadErrorsWithTheirHint) {
    // 0xff can't occur in UTF-8. Such a file counts as unreadable, not as badly formed, so the
    // code below is the read error.
    write(dir_ / "bad.json", "{\"scenario\": \"\xff\"}");
    // The three ways to fail are bad bytes, no file at all, and a folder in place of the file.
    for (const fs::path& p : {dir_ / "bad.json", dir_ / "none.json", dir_}) {
        auto r = RunRecord::load(p);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, ErrorCode::IO_READ_FAILED);
        // `rfind(x, 0) == 0` tests for a prefix. What follows the colon depends on the cause and
        // is left open.
        EXPECT_EQ(r.error().message.rfind("cannot read the run record " + p.string() + ": ", 0), 0u);
        EXPECT_EQ(r.error().hint, "engine play writes one with --record");
        // The same three paths through the recipe's loader give the same code, but the hint must
        // name the command that writes recipes.
        auto s = snapshot::Snapshot::load(p);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().code, ErrorCode::IO_READ_FAILED);
        EXPECT_EQ(s.error().hint, "engine save writes one with --out");
    }
    // A folder standing where the file should go: the error says so and creates nothing.
    fs::create_directories(dir_ / "taken.json" / "x");
    // `taken.json` is a folder that isn't empty, so a rename over it cannot succeed and the save
    // has to report failure.
    auto saved = sample().save(dir_ / "taken.json");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, ErrorCode::IO_WRITE_FAILED);
    EXPECT_EQ(saved.error().message.rfind("cannot write the run record " + (dir_ / "taken.json").string(), 0),
              0u);
    // The half-made file does not stay behind, and what stood there is untouched.
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    // The entry inside shows that the folder was neither emptied nor replaced.
    EXPECT_TRUE(fs::exists(dir_ / "taken.json" / "x"));
    // Here a plain file stands where the parent folder should be. The error must name that folder,
    // not the record's own path.
    write(dir_ / "file", "x");
    auto folder = sample().save(dir_ / "file" / "run.json");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message.rfind("cannot create " + (dir_ / "file").string() + ": ", 0), 0u);
}

TEST(RunRecordPaths, NormaliseStoreAndResolve) {
    // The `.` is dropped and `..` takes `x` with it. Below, a `..` at the root has nothing to
    // remove, the third `..` after `a/b` is dropped and leaves an empty path, and doubled or
    // trailing slashes vanish.
    EXPECT_EQ(normalize("/w/./x/../y"), fs::path("/w/y"));
    EXPECT_EQ(normalize("/../a"), fs::path("/a"));
    EXPECT_EQ(normalize("a/b/../../.."), fs::path(""));
    EXPECT_EQ(normalize("a//b/"), fs::path("a/b"));

    const fs::path cwd = fs::current_path();
    struct Case {
        fs::path input, record;
        std::string stored;
    };
    // A relative input is rewritten as seen from the record's folder, after its own dots are
    // worked out; an absolute one is stored exactly as given, even with a `.` inside. In the last
    // case one `..` climbs from `/elsewhere` to the root, and the path down to the working
    // directory follows.
    const Case cases[] = {
        {"inputs/x.jsonl", "runs/a.json", "../inputs/x.jsonl"},
        {"runs/x.jsonl", "runs/a.json", "x.jsonl"},
        {"x.jsonl", "a.json", "x.jsonl"},
        {"runs/./sub/../x.jsonl", "runs/deep/a.json", "../x.jsonl"},
        {"/abs/x.jsonl", "runs/a.json", "/abs/x.jsonl"},
        {"/abs/./x.jsonl", "runs/a.json", "/abs/./x.jsonl"},
        {"x.jsonl", "/elsewhere/a.json", fs::relative(cwd / "x.jsonl", "/").string().insert(0, "../")},
    };
    for (const Case& c : cases) {
        auto stored = input_field_for_record(c.input, c.record);
        ASSERT_TRUE(stored);
        EXPECT_EQ(*stored, c.stored) << c.input << " " << c.record;
        // Resolved from the record's place, the stored text leads back to the same file.
        const fs::path back = resolve_stored_input(*stored, c.record);
        // The resolved path may still hold `..`, so both sides are made absolute and normalised
        // before they are compared.
        EXPECT_EQ(normalize(fs::absolute(back)), normalize(fs::absolute(c.input))) << back;
    }
    // Resolving only joins: the `..` stays in the result. A record without a folder part resolves
    // against `.`, which is why the next line expects `./x.jsonl`.
    EXPECT_EQ(resolve_stored_input("../inputs/x.jsonl", "runs/a.json"), fs::path("runs/../inputs/x.jsonl"));
    EXPECT_EQ(resolve_stored_input("x.jsonl", "a.json"), fs::path("./x.jsonl"));
    EXPECT_EQ(resolve_stored_input("/abs/x.jsonl", "runs/a.json"), fs::path("/abs/x.jsonl"));
    // The sample does have an input; without one there is no path to resolve, and the answer is
    // empty instead of the record's folder.
    RunRecord none = sample();
    none.input.reset();
    EXPECT_EQ(none.input_path("runs/a.json"), std::nullopt);
}

TEST(RunRecordTicks, ExpectedCheckpointTicksAndDistinctChecksums) {
    struct Case {
        std::uint64_t ticks, every;
        std::vector<std::uint64_t> want;
    };
    // The end is not repeated when it is itself a multiple, as with 90 at 30. A spacing above the
    // length leaves just the two ends, zero steps leave one tick, and a spacing of 0 counts as 1.
    const Case cases[] = {
        {100, 30, {0, 30, 60, 90, 100}}, {90, 30, {0, 30, 60, 90}},      {10, 1000, {0, 10}}, {0, 5, {0}},
        {5, 0, {0, 1, 2, 3, 4, 5}},      {250, 100, {0, 100, 200, 250}},
    };
    for (const Case& c : cases) {
        const ExpectedTicks e = expected_checkpoint_ticks(c.ticks, c.every);
        std::vector<std::uint64_t> got;
        for (std::uint64_t i = 0; i < e.size(); ++i) got.push_back(e[i]);
        EXPECT_EQ(got, c.want) << c.ticks << " at " << c.every;
    }
    // The largest record is counted, never listed.
    const ExpectedTicks big = expected_checkpoint_ticks(MAX_RUN_TICKS, 1);
    // One more than the step count, since tick 0 has a checkpoint too. Filling a vector here would
    // take about eight gigabytes.
    EXPECT_EQ(big.size(), MAX_RUN_TICKS + 1);
    EXPECT_EQ(big[MAX_RUN_TICKS], MAX_RUN_TICKS);
    // The ticks are 0 and the maximum. Adding the spacing to the step count before dividing would
    // wrap round in 64 bits and give a wrong size.
    EXPECT_EQ(expected_checkpoint_ticks(UINT64_MAX, UINT64_MAX).size(), 2u);

    EXPECT_EQ(distinct_entity_checksums({}), 0u);
    std::vector<Checkpoint> same(3, Checkpoint{0, 1, 9, 0, 0, 0});
    EXPECT_EQ(distinct_entity_checksums(same), 1u);
    // The entity checksums are now 9, 8 and 9, hence two distinct ones. The changed full checksum
    // on the next line must not count as a third.
    same[1].entity_checksum = 8;
    same[2].checksum = 5;
    EXPECT_EQ(distinct_entity_checksums(same), 2u);
}

TEST_F(RunRecordFiles, RecipesSurviveSaveAndLoadAndRefuseTheRecordsKeys) {
    // A recipe holds a single state where a record holds a list, and the tick appears both at the
    // top and inside that state.
    const snapshot::Snapshot recipe{"skirmish", 30,           "0x0000000000000003",
                                    120,        std::nullopt, {120, 1, 2, 10, 43, 0}};
    const fs::path path = dir_ / "new" / "s.json";
    ASSERT_TRUE(recipe.save(path));
    auto back = snapshot::Snapshot::load(path);
    ASSERT_TRUE(back) << back.error().to_text();
    EXPECT_EQ(*back, recipe);
    const std::string text = read(path);
    EXPECT_EQ(text, R"({
  "scenario": "skirmish",
  "tick_rate_hz": 30,
  "seed": "0x0000000000000003",
  "tick": 120,
  "input": null,
  "state": {
    "tick": 120,
    "checksum": "0x0000000000000001",
    "entity_checksum": "0x0000000000000002",
    "entity_count": 10,
    "component_values": 43,
    "nan_fields": 0
  }
}
)");
    std::string no_input = text;
    // The 16 characters run from the indent to the comma. The line feed that stays behind is only
    // a blank to the parser.
    no_input.erase(no_input.find("  \"input\""), 16);
    auto without = snapshot::parse(no_input, "s.json");
    ASSERT_TRUE(without) << without.error().to_text();
    EXPECT_EQ(*without, recipe);

    std::string ticks = text;
    // The first match is the top-level key, so the state keeps its valid `tick` and the refusal
    // can only be about the renamed one.
    ticks.replace(ticks.find("\"tick\": 120"), 6, "\"ticks\"");
    std::string no_state = text.substr(0, text.find(",\n  \"state\"")) + "\n}\n";
    std::string short_state = text;
    // The cut begins at the comma before the key, which keeps the JSON valid; otherwise a syntax
    // error would hide the missing field.
    short_state.erase(short_state.find(",\n    \"nan_fields\""), 21);
    const std::pair<std::string, std::string> refused[] = {
        {ticks, "unknown field \"ticks\""},
        {no_state, "missing field \"state\""},
        {short_state, "missing field \"nan_fields\""},
        {"\xEF\xBB\xBF" + text, "expected value"},
    };
    for (const auto& [bad, lead] : refused) {
        auto r = snapshot::parse(bad, "s.json");
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().code, ErrorCode::RECORD_PARSE_FAILED);
        // Matches the lead only, because the position and the list of known fields follow it.
        EXPECT_EQ(r.error().message.rfind("cannot read this snapshot: " + lead, 0), 0u) << r.error().message;
        EXPECT_EQ(r.error().file, "s.json");
    }
    snapshot::Snapshot with_input = recipe;
    with_input.input = "../in/x.jsonl";
    // As with a record, the path is joined to the recipe's folder and not normalised.
    EXPECT_EQ(with_input.input_path(dir_ / "new" / "s.json"), dir_ / "new" / "../in/x.jsonl");
}

}  // namespace
}  // namespace engine_cli::run_record

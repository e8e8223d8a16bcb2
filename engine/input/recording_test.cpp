#include "engine/input/recording.hpp"

#include "engine/sim/command_json.hpp"
#include "engine/test_support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace engine_input {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;

class Recording : public ::testing::Test {
protected:
    engine_test_support::TempDir tmp_{"recording"};
    fs::path dir_ = tmp_.path();

    fs::path write(const std::string& text) {
        const fs::path p = dir_ / "rec.jsonl";
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
};

const std::string STOP = R"({"kind":"stop","entity":{"index":1,"generation":0}})";

std::string line(int tick, int player = 0) {
    return "{\"tick\":" + std::to_string(tick) + ",\"player\":" + std::to_string(player) +
           ",\"command\":" + STOP + "}";
}

TEST_F(Recording, LoadsInOrderAndHandsOutTickByTick) {
    EXPECT_TRUE(InputLog::load(write("\n  \n\t\n")).value().records().empty());
    const std::string text = "[1, 1, " + STOP + "]\r\n" + line(2) + "\n\n" + line(2, 3) + "  \n" + line(4);
    const InputLog log = InputLog::load(write(text)).value();
    ASSERT_EQ(log.records().size(), 4u);
    EXPECT_EQ(log.records()[0].player, 1);
    EXPECT_EQ(log.records()[2].player, 3);
    LogCursor cursor = log.cursor();
    EXPECT_EQ(cursor.take(2).size(), 2u);  // tick 1 is passed over
    EXPECT_TRUE(cursor.take(3).empty());
    ASSERT_EQ(cursor.take(4).size(), 1u);
    EXPECT_TRUE(cursor.take(4).empty());
}

TEST_F(Recording, RefusalsNameTheFileAndLine) {
    struct Case {
        std::string text;
        ErrorCode code;
        std::uint32_t line;
        std::string message;
    };
    const Case cases[] = {
        {line(3) + "\n" + line(2), ErrorCode::RECORD_OUT_OF_ORDER, 2,
         "tick 2 follows tick 3, but a recording must never go backwards"},
        {line(0) + "\n\n// comment", ErrorCode::RECORD_PARSE_FAILED, 3,
         "cannot read this input record: expected value at line 1 column 1"},
        {R"({"tick":0,"player":0,"command":{"kind":"stop"}})", ErrorCode::RECORD_PARSE_FAILED, 1,
         "cannot read this input record: missing field `entity` at line 1 column 47"},
        {R"({"tick":0,"player":0,"command":{"kind":"stop","entity":[1,0]},"x":1})",
         ErrorCode::RECORD_PARSE_FAILED, 1,
         "cannot read this input record: unknown field `x`, expected one of `tick`, `player`, `command` at "
         "line 1 column 65"},
        {R"({"tick":0,"player":0})", ErrorCode::RECORD_PARSE_FAILED, 1,
         "cannot read this input record: missing field `command` at line 1 column 21"},
        {R"({"tick":0,"tick":0,"player":0,"command":{"kind":"stop","entity":[1,0]}})",
         ErrorCode::RECORD_PARSE_FAILED, 1,
         "cannot read this input record: duplicate field `tick` at line 1 column 16"},
        {R"({"tick":0,"player":256,"command":{"kind":"stop","entity":[1,0]}})",
         ErrorCode::RECORD_PARSE_FAILED, 1,
         "cannot read this input record: invalid value: integer `256`, expected u8 at line 1 column 22"},
        {R"([0, 1])", ErrorCode::RECORD_PARSE_FAILED, 1,
         "cannot read this input record: invalid length 2, expected struct InputRecord with 3 elements at "
         "line 1 column 6"},
        {R"(5)", ErrorCode::RECORD_PARSE_FAILED, 1,
         "cannot read this input record: invalid type: integer `5`, expected struct InputRecord at line 1 "
         "column 1"},
        {line(0) + " x", ErrorCode::RECORD_PARSE_FAILED, 1,
         "cannot read this input record: trailing characters at line 1 column 85"},
    };
    for (const Case& c : cases) {
        auto r = InputLog::load(write(c.text));
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().code, c.code) << c.text;
        EXPECT_EQ(r.error().line, c.line) << c.text;
        EXPECT_EQ(r.error().file, (dir_ / "rec.jsonl").string());
        EXPECT_EQ(r.error().message, c.message) << c.text;
    }
    auto comment = InputLog::load(write("// no comments"));
    EXPECT_EQ(comment.error().hint, "one JSON object per line, and JSON Lines has no comment syntax");
}

TEST_F(Recording, MissingFileAndRecordsInMemory) {
    auto missing = InputLog::load(dir_ / "nope.jsonl");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ErrorCode::IO_READ_FAILED);
    EXPECT_FALSE(missing.error().file.has_value());
    EXPECT_EQ(missing.error().hint,
              "a recording is one JSON object per line: {\"tick\":0,\"player\":0,\"command\":{...}}");
    EXPECT_EQ(InputLog::load(write("\xff\n")).error().code, ErrorCode::IO_READ_FAILED);

    const engine_sim::Command stop = engine_sim::command_from_json_bytes(STOP).value();
    auto backwards = InputLog::from_records({{5, 0, stop}, {1, 0, stop}});
    ASSERT_FALSE(backwards);
    EXPECT_EQ(backwards.error().code, ErrorCode::RECORD_OUT_OF_ORDER);
    EXPECT_FALSE(backwards.error().file.has_value());
    EXPECT_FALSE(backwards.error().line.has_value());
    EXPECT_TRUE(InputLog::from_records({}));
    EXPECT_TRUE(InputLog::from_records({{9, 0, stop}}));
}

TEST_F(Recording, WriterCreatesFoldersAndWritesWhatTheReaderReads) {
    const fs::path path = dir_ / "neu" / "tief" / "rec.jsonl";
    const engine_sim::Command stop = engine_sim::command_from_json_bytes(STOP).value();
    {
        InputWriter w = InputWriter::create(path).value();
        ASSERT_TRUE(w.write({0, 0, stop}));
        ASSERT_TRUE(w.write({7, 2, stop}));
        ASSERT_TRUE(w.flush());
    }
    const InputLog log = InputLog::load(path).value();
    EXPECT_EQ(log.records(), (std::vector<InputRecord>{{0, 0, stop}, {7, 2, stop}}));
    { InputWriter again = InputWriter::create(path).value(); }
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_EQ(input_record_to_json({0, 0, stop}).value(), line(0));
}

}  // namespace
}  // namespace engine_input

/*
 * Pins the exact text, JSON and diagnostic forms of EngineError, the order of the error codes and
 * the way ENGINE_TRY passes errors up. The forms are compared as whole strings, so a changed key
 * order, space or escape fails here. Small helper functions below return results that succeed or
 * fail by their argument, and the last test drives ENGINE_TRY through them.
 */
#include "engine/core/error.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "engine/test_support/error_matchers.hpp"

namespace engine_core {
namespace {

using engine_test_support::HasMessage;

TEST(EngineError, TextFormShowsCodeMessageAndOptionalHint) {
    EngineError plain(ErrorCode::INVALID_TICK_RATE, "tick rate 0 is out of range");
    EXPECT_EQ(plain.to_text(), "[INVALID_TICK_RATE] tick rate 0 is out of range");
    // Works on a copy, so `plain` stays without a hint for the checks that follow.
    EXPECT_EQ(EngineError(plain).with_hint("use 1 to 1000").to_text(),
              "[INVALID_TICK_RATE] tick rate 0 is out of range (use 1 to 1000)");
    EXPECT_EQ(EngineError(plain).with_hint("").to_text(),
              "[INVALID_TICK_RATE] tick rate 0 is out of range ()");
    // File, line and asset are for tools, not part of the text.
    EXPECT_EQ(EngineError(plain).with_file("a.ron", 3).with_asset("x").to_text(), plain.to_text());
}

TEST(EngineError, JsonFormKeysInOrderAbsentOnesOmitted) {
    struct Case {
        EngineError error;
        const char* json;
    };
    EngineError line_only(ErrorCode::MAP_PARSE_FAILED, "m");
    // Set directly, since with_file would fill the file as well; the line must appear without it.
    line_only.line = 7;
    const Case cases[] = {
        {EngineError(ErrorCode::GPU_NO_ADAPTER, "none"),
         R"({"level":"error","code":"GPU_NO_ADAPTER","message":"none"})"},
        {EngineError(ErrorCode::IO_READ_FAILED, "").with_file("dir/a.ron", 12).with_asset("a").with_hint("h"),
         R"({"level":"error","code":"IO_READ_FAILED","message":"","file":"dir/a.ron","line":12,"asset":"a","hint":"h"})"},
        {std::move(line_only), R"({"level":"error","code":"MAP_PARSE_FAILED","message":"m","line":7})"},
        {EngineError(ErrorCode::ASSET_MISSING, "x").with_asset("tiles/gras.png"),
         R"({"level":"error","code":"ASSET_MISSING","message":"x","asset":"tiles/gras.png"})"},
        {EngineError(ErrorCode::INVALID_ARGUMENT, "q\"b\\n\nt\t\x01\x1f\x7f/ Größe").with_hint(""),
         "{\"level\":\"error\",\"code\":\"INVALID_ARGUMENT\",\"message\":"
         "\"q\\\"b\\\\n\\nt\\t\\u0001\\u001f\x7f/ "
         "Größe\",\"hint\":\"\"}"},
        // Bytes that are not UTF-8 never make invalid JSON.
        {EngineError(ErrorCode::INVALID_ARGUMENT, "bad \xff"),
         "{\"level\":\"error\",\"code\":\"INVALID_ARGUMENT\",\"message\":\"bad \xef\xbf\xbd\"}"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.error.to_json(), c.json);
}

TEST(EngineError, BuildersReplaceEarlierValues) {
    // Each call acts on a temporary, so this chain runs the && overloads.
    EngineError e = EngineError(ErrorCode::SCENE_INVALID, "m")
                        .with_hint("first")
                        .with_hint("second")
                        .with_file("a", 1)
                        .with_file("b", 2)
                        .with_asset("x")
                        .with_asset("y");
    EXPECT_EQ(e.hint, "second");
    EXPECT_EQ(e.file, "b");
    EXPECT_EQ(e.line, 2u);
    EXPECT_EQ(e.asset, "y");
}

TEST(ErrorCode, FiftyTwoDistinctNamesInFixedOrder) {
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < ERROR_CODE_COUNT; ++i) names.insert(as_str(static_cast<ErrorCode>(i)));
    // The set drops duplicates, but a single missing text would still leave 52 entries, one of
    // them empty. The check of code 51 below catches that, and the one of code 34 notices an
    // insertion or removal before it.
    EXPECT_EQ(names.size(), 52u);
    EXPECT_EQ(as_str(ErrorCode::GPU_NO_ADAPTER), "GPU_NO_ADAPTER");
    EXPECT_EQ(static_cast<int>(ErrorCode::SNAPSHOT_SCHEMA_MISMATCH), 34);
    EXPECT_EQ(as_str(static_cast<ErrorCode>(51)), "PROJECT_PATH_ESCAPE");
    EXPECT_EQ(variant_name(ErrorCode::IO_READ_FAILED), "IoReadFailed");
    EXPECT_EQ(variant_name(ErrorCode::UI_PARSE_FAILED), "UiParseFailed");
}

TEST(EngineError, DiagnosticFormNamesEveryField) {
    EngineError e = EngineError(ErrorCode::GPU_DEVICE_LOST, "lost").with_hint("restart");
    EXPECT_EQ(
        e.to_diagnostic(),
        "EngineError { level: \"error\", code: GpuDeviceLost, message: \"lost\", file: None, line: None, "
        "asset: None, hint: Some(\"restart\") }");
}

Result<int> half(int v) {
    // Comparing with 0 also catches negative odd numbers, whose remainder is -1.
    if (v % 2 != 0) return fail(ErrorCode::INVALID_ARGUMENT, std::to_string(v) + " is odd");
    return v / 2;
}

Result<void> check_positive(int v) {
    if (v <= 0) return fail(ErrorCode::INVALID_ARGUMENT, "not positive");
    return {};
}

Result<int> quarter(int v) {
    // Both uses of the macro: as a statement on a Result<void>, then as an expression giving the
    // value. 12 passes the check, halves to 6 and then to 3.
    ENGINE_TRY(check_positive(v));
    const int h = ENGINE_TRY(half(v));
    return ENGINE_TRY(half(h));
}

// Another error type converts on the way up; move-only values are moved, not copied.
Result<std::unique_ptr<int>, std::string> boxed(bool ok) {
    // Holds a const char*, which the returned result converts to its std::string error.
    if (!ok) return std::unexpected("no box");
    return std::make_unique<int>(7);
}
Result<int, std::string> unbox(bool ok) {
    // The pointer is moved out of the result; a copy would not compile.
    std::unique_ptr<int> p = ENGINE_TRY(boxed(ok));
    return *p;
}

TEST(EngineTry, PassesTheFirstErrorUpAndYieldsValues) {
    EXPECT_EQ(quarter(12), 3);
    EXPECT_THAT(quarter(6), HasMessage("3 is odd"));
    // -4 would halve twice without error, to -1, so this message shows that the failed check ended
    // `quarter` at once.
    EXPECT_THAT(quarter(-4), HasMessage("not positive"));
    EXPECT_EQ(unbox(true), 7);
    EXPECT_EQ(unbox(false).error(), "no box");
}

}  // namespace
}  // namespace engine_core

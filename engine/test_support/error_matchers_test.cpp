/*
 * Checks the matchers in three ways: on bare errors, on results holding them, and on results whose
 * error is another type. Matching is tested through EXPECT_THAT, often negated with Not, while
 * descriptions, printed values and explanations are compared as exact text. A change of wording in
 * a matcher or in the diagnostic form therefore fails here too.
 */
#include "engine/test_support/error_matchers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace engine_test_support {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;
using ::testing::AllOf;
using ::testing::Not;

// Runs the matcher only for its explanation and drops the verdict, so a caller must pick a value
// that gives the text it wants.
template <class M, class T>
std::string explain(const M& matcher, const T& value) {
    ::testing::StringMatchResultListener listener;
    ::testing::ExplainMatchResult(matcher, value, &listener);
    return listener.str();
}

TEST(ErrorMatchers, EachFieldMatchesOnAnErrorAndOnAFailedResult) {
    const EngineError e = EngineError(ErrorCode::SCENE_INVALID, "a scene needs a name")
                              .with_hint("add name: \"...\"")
                              .with_file("maps/a.ron", 7);
    const Result<int> failed = std::unexpected(e);
    EXPECT_THAT(e, FailsWith(ErrorCode::SCENE_INVALID, "a scene needs a name"));
    EXPECT_THAT(failed, AllOf(FailsWith(ErrorCode::SCENE_INVALID), HasMessage("a scene needs a name"),
                              MessageContains("needs"), HasHint("add name: \"...\""), InFile("maps/a.ron"),
                              AtLine(7), AtPosition("maps/a.ron", 7)));
    EXPECT_THAT(failed, Not(FailsWith(ErrorCode::SCENE_PARSE_FAILED)));
    // A prefix of the real message must not match, since FailsWith compares the whole text;
    // MessageContains is the one that takes a part.
    EXPECT_THAT(failed, Not(FailsWith(ErrorCode::SCENE_INVALID, "a scene needs")));
    EXPECT_THAT(failed, Not(HasMessage("a scene needs")));
    EXPECT_THAT(failed, Not(HasNoHint()));
    EXPECT_THAT(failed, Not(AtLine(8)));
    const EngineError bare(ErrorCode::IO_READ_FAILED, "gone");
    // Absent differs from empty or zero: HasHint("") needs a hint that is present and empty, and
    // AtLine(0) needs a line that is 0.
    EXPECT_THAT(bare,
                AllOf(HasNoHint(), HasNoFile(), HasNoLine(), HasNoAsset(), Not(HasHint("")), Not(AtLine(0))));
    EXPECT_THAT(EngineError(bare).with_asset("tiles/a.png"), HasAsset("tiles/a.png"));
    EXPECT_THAT(failed,
                AllOf(HintThat(::testing::HasSubstr("name")), Not(HintThat(::testing::HasSubstr("x")))));
    // The wildcard accepts any string, so only the missing hint can make this fail to match.
    EXPECT_THAT(bare, Not(HintThat(::testing::_)));
}

TEST(ErrorMatchers, ASuccessNeverMatchesAndAMismatchShowsTheWholeError) {
    EXPECT_THAT(Result<void>{}, Not(FailsWith(ErrorCode::SCENE_INVALID)));
    // Every string contains "", so the mismatch can come only from the result having succeeded.
    EXPECT_THAT(Result<int>(3), Not(MessageContains("")));
    const Result<void> failed =
        std::unexpected(EngineError(ErrorCode::IO_READ_FAILED, "gone").with_hint("h"));
    EXPECT_EQ(::testing::DescribeMatcher<Result<void>>(FailsWith(ErrorCode::SCENE_INVALID, "m")),
              "fails with code SCENE_INVALID and message \"m\"");
    EXPECT_EQ(
        ::testing::PrintToString(failed),
        "failure EngineError { level: \"error\", code: IoReadFailed, message: \"gone\", file: None, line: "
        "None, asset: None, hint: Some(\"h\") }");
    EXPECT_EQ(::testing::PrintToString(Result<int>(3)), "success 3");
}

// Any error with a message() and to_string(), as the RON reader's.
struct TextError {
    std::string text;
    // A function here, where EngineError has a data member; message_of tells the two apart at
    // compile time.
    std::string message() const { return text; }
    // The "1:2: " prefix is missing from message(), so the explanation checked below proves that
    // error_text took to_string().
    std::string to_string() const { return "1:2: " + text; }
};

TEST(ErrorMatchers, MessageMatchersTakeErrorsWithAMessageFunction) {
    const Result<int, TextError> failed = std::unexpected(TextError{"Unexpected end of RON"});
    EXPECT_THAT(failed, AllOf(HasMessage("Unexpected end of RON"), MessageContains("end of")));
    EXPECT_EQ(explain(HasMessage("x"), failed), "which failed with 1:2: Unexpected end of RON");
    EXPECT_EQ(explain(HasMessage("x"), Result<int, TextError>(1)), "which succeeded");
}

}  // namespace
}  // namespace engine_test_support

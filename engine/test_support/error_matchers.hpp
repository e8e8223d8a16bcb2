#pragma once
// GoogleMock matchers for failed results and error values. Each takes an `EngineError`, a
// `Result<T>` (which must have failed) or, for the message matchers, any other error with a
// message (`platform_ron::Error`, `platform_cli::UsageError`) or a result holding one; they
// compose with `AllOf`:
//
//     EXPECT_THAT(load(path), FailsWith(ErrorCode::SCENE_INVALID, "a scene needs a name"));
//     EXPECT_THAT(r, AllOf(FailsWith(ErrorCode::SCENE_PARSE_FAILED), MessageContains("`units`"),
//                          HasHint("write units as a list"), AtPosition(path.string(), 7)));
//
// A mismatch prints the whole error (its diagnostic form; `to_string()` for a RON error), or
// says that the result succeeded.

#include <gmock/gmock.h>

#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/core/error.hpp"

namespace engine_test_support {
namespace detail {

template <class T>
struct IsExpected : std::false_type {};
template <class T, class E>
struct IsExpected<std::expected<T, E>> : std::true_type {};

template <class E>
std::string message_of(const E& e) {
    if constexpr (requires { e.message(); }) {
        return e.message();
    } else {
        return e.message;
    }
}

template <class E>
std::string error_text(const E& e) {
    if constexpr (requires { e.to_diagnostic(); }) {
        return e.to_diagnostic();
    } else if constexpr (requires { e.to_string(); }) {
        return e.to_string();
    } else {
        return ::testing::PrintToString(message_of(e));
    }
}

// GoogleTest prints an EngineError, or a result holding one, whole through the PrintTo functions
// below; other errors are shown by the explanation.
template <class E>
inline constexpr bool PRINTED = std::is_same_v<E, engine_core::EngineError>;

// One check on an error; `Check` has `bool matches(const E&) const` and `describe(std::ostream*)`.
template <class Check>
class ErrorMatcher {
public:
    explicit ErrorMatcher(Check check) : check_(std::move(check)) {}

    template <class T>
    bool MatchAndExplain(const T& value, ::testing::MatchResultListener* listener) const {
        if constexpr (IsExpected<T>::value) {
            if (value.has_value()) {
                if constexpr (!PRINTED<typename T::error_type>) *listener << "which succeeded";
                return false;
            }
            return match_error(value.error(), listener);
        } else {
            return match_error(value, listener);
        }
    }
    void DescribeTo(std::ostream* os) const {
        *os << "fails with ";
        check_.describe(os);
    }
    void DescribeNegationTo(std::ostream* os) const {
        *os << "does not fail with ";
        check_.describe(os);
    }

private:
    template <class E>
    bool match_error(const E& e, ::testing::MatchResultListener* listener) const {
        if constexpr (!PRINTED<E>) *listener << "which failed with " << error_text(e);
        return check_.matches(e);
    }

    Check check_;
};

struct CodeCheck {
    engine_core::ErrorCode code;
    std::optional<std::string> message;
    bool matches(const engine_core::EngineError& e) const {
        return e.code == code && (!message || e.message == *message);
    }
    void describe(std::ostream* os) const {
        *os << "code " << engine_core::as_str(code);
        if (message) *os << " and message " << ::testing::PrintToString(*message);
    }
};

struct MessageCheck {
    ::testing::Matcher<const std::string&> text;
    template <class E>
    bool matches(const E& e) const {
        return text.Matches(message_of(e));
    }
    void describe(std::ostream* os) const {
        *os << "a message that ";
        text.DescribeTo(os);
    }
};

// A text field of EngineError (hint, file or asset): absent, or present and matched.
struct TextFieldCheck {
    const char* name;
    std::optional<std::string> engine_core::EngineError::*field;
    std::optional<::testing::Matcher<const std::string&>> text;  // empty: the field must be absent
    bool matches(const engine_core::EngineError& e) const {
        const auto& value = e.*field;
        if (!text) return !value;
        return value && text->Matches(*value);
    }
    void describe(std::ostream* os) const {
        if (!text) {
            *os << "no " << name;
            return;
        }
        *os << "a " << name << " that ";
        text->DescribeTo(os);
    }
};

struct LineCheck {
    std::optional<std::uint32_t> line;  // empty: no line
    bool matches(const engine_core::EngineError& e) const { return e.line == line; }
    void describe(std::ostream* os) const {
        if (line) {
            *os << "line " << *line;
        } else {
            *os << "no line";
        }
    }
};

template <class Check>
::testing::PolymorphicMatcher<ErrorMatcher<Check>> make(Check check) {
    return ::testing::MakePolymorphicMatcher(ErrorMatcher<Check>(std::move(check)));
}

}  // namespace detail

// The code, and the exact message when one is given.
inline auto FailsWith(engine_core::ErrorCode code) {
    return detail::make(detail::CodeCheck{code, std::nullopt});
}
inline auto FailsWith(engine_core::ErrorCode code, std::string_view message) {
    return detail::make(detail::CodeCheck{code, std::string(message)});
}

// The message, exactly, containing a text, or matched by any string matcher.
inline auto MessageThat(::testing::Matcher<const std::string&> text) {
    return detail::make(detail::MessageCheck{std::move(text)});
}
inline auto HasMessage(std::string_view text) {
    return MessageThat(::testing::Eq(std::string(text)));
}
inline auto MessageContains(std::string_view text) {
    return MessageThat(::testing::HasSubstr(std::string(text)));
}

inline auto HintThat(::testing::Matcher<const std::string&> text) {
    return detail::make(detail::TextFieldCheck{"hint", &engine_core::EngineError::hint, std::move(text)});
}
inline auto HasHint(std::string_view text) {
    return HintThat(::testing::Eq(std::string(text)));
}
inline auto HasNoHint() {
    return detail::make(detail::TextFieldCheck{"hint", &engine_core::EngineError::hint, {}});
}
// For tables whose rows may expect no hint: absent when `hint` is, else equal to it.
template <class Optional>
requires std::same_as<Optional, std::optional<std::string>>
auto HasHint(const Optional& hint) {
    std::optional<::testing::Matcher<const std::string&>> text;
    if (hint) text = ::testing::Eq(*hint);
    return detail::make(detail::TextFieldCheck{"hint", &engine_core::EngineError::hint, std::move(text)});
}

inline auto InFile(std::string_view file) {
    return detail::make(
        detail::TextFieldCheck{"file", &engine_core::EngineError::file, ::testing::Eq(std::string(file))});
}
inline auto HasNoFile() {
    return detail::make(detail::TextFieldCheck{"file", &engine_core::EngineError::file, {}});
}
inline auto AtLine(std::uint32_t line) {
    return detail::make(detail::LineCheck{line});
}
inline auto HasNoLine() {
    return detail::make(detail::LineCheck{std::nullopt});
}
// File and line together.
inline auto AtPosition(std::string_view file, std::uint32_t line) {
    return ::testing::AllOf(InFile(file), AtLine(line));
}

inline auto HasNoAsset() {
    return detail::make(detail::TextFieldCheck{"asset", &engine_core::EngineError::asset, {}});
}
inline auto HasAsset(std::string_view asset) {
    return detail::make(
        detail::TextFieldCheck{"asset", &engine_core::EngineError::asset, ::testing::Eq(std::string(asset))});
}

}  // namespace engine_test_support

// How GoogleTest prints an error or a result in a failure: the whole error, not its bytes.
namespace engine_core {

void PrintTo(const EngineError& error, std::ostream* os);

template <class T>
void PrintTo(const std::expected<T, EngineError>& result, std::ostream* os) {
    if (!result) {
        *os << "failure " << result.error().to_diagnostic();
    } else if constexpr (std::is_void_v<T>) {
        *os << "success";
    } else {
        *os << "success " << ::testing::PrintToString(*result);
    }
}

}  // namespace engine_core

// The plug-in side in process: the handles over a table whose slots answer what each test
// needs, and the generated wrappers called the way the host calls them.
#include "engine/plugin_api/plugin.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace engine_plugin_api {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Borrows the string's bytes, so the tests pass named strings that outlive each use of the slice.
// One made from a temporary would dangle after its statement.
RawSlice view(const std::string& text) {
    return slice_of(text);
}

// A game-form table whose slots answer `answer` and record what they were handed.
struct Table {
    // Zeroed first, so the fields the constructor does not set, such as `world_access` and
    // `command_sink`, are null.
    EngineAbiHost host{};
    // Only a view: the string behind it has to stay alive while slots are called.
    RawSlice answer{nullptr, 0};
    // What `restore_world` and `enqueue_command` answer, kept as a byte so a test can try values
    // other than 0 and 1.
    std::uint8_t yes = 0;
    // One list in call order for the slots that take arguments. The plain text getters and
    // `snapshot_world` add nothing to it.
    std::vector<std::string> seen;

    // Relies on `context` pointing at the Table that holds `host`. A copied Table would still lead
    // to the original, so the tests keep each one in place and pass its address.
    static Table& of(const EngineAbiHost* host) { return *static_cast<Table*>(host->context); }

    // The lambdas capture nothing, which is what lets them convert to the plain function pointers
    // of the table; they reach the object through `of`.
    Table() {
        host.context = this;
        host.log = [](const EngineAbiHost* h, std::uint32_t level, const std::uint8_t* text,
                      std::uint64_t len) {
            of(h).seen.push_back(std::to_string(level) + " " +
                                 std::string(reinterpret_cast<const char*>(text), len));
        };
        host.profile = [](const EngineAbiHost* h, std::uint32_t w, std::uint32_t ht, std::uint8_t ts) {
            of(h).seen.push_back(std::to_string(w) + "x" + std::to_string(ht) + " " + std::to_string(ts));
            return of(h).answer;
        };
        host.engine_version = [](const EngineAbiHost* h) { return of(h).answer; };
        // One function can serve all these slots because they share a signature, so a test tells
        // them apart only by which handle method it calls.
        host.exe_dir = host.engine_version;
        host.game_name = host.engine_version;
        host.game_version = host.engine_version;
        host.package_dir = host.engine_version;
        host.settings_path = host.engine_version;
        host.snapshot_world = host.engine_version;
        // Operation and arguments are joined by a space that stays when the arguments are empty,
        // hence the "op " expected later.
        host.tooling = [](const EngineAbiHost* h, RawSlice op, RawSlice args) {
            of(h).seen.push_back(lossy_text(op) + " " + lossy_text(args));
            return of(h).answer;
        };
        host.restore_world = [](const EngineAbiHost* h, RawSlice bytes) {
            of(h).seen.push_back(lossy_text(bytes));
            return of(h).yes;
        };
        host.enqueue_command = host.restore_world;
    }
};

TEST(LossyText, ReplacesEachMaximalInvalidPart) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // U+FFFD in UTF-8, the replacement that `lossy_text` puts in.
    const std::string R = "\xEF\xBF\xBD";
    // Some literals are split because a hex escape takes every hex digit that follows: "\xFFb"
    // would be read as one escape. For the expected counts, E2 82 is a valid start cut short and
    // gives one replacement, while in ED A0 80 the second byte cannot follow ED, so all three
    // bytes fail singly and give three.
    const Case cases[] = {
        {"plain \xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", "plain \xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a" + R + "b"},
        // A sequence cut short is one invalid part, at the end or before another character.
        {"\xE2\x82", R},
        {"\xE2\x82"
         "A",
         R + "A"},
        {"\xF0\x9F\x98", R},
        // Overlong forms, surrogates and values above U+10FFFF are invalid byte by byte.
        {"\xC0\xAF", R + R},
        {"\xE0\x80\xAF", R + R + R},
        {"\xED\xA0\x80", R + R + R},
        {"\xF4\x90\x80\x80", R + R + R + R},
        {"\x80\x80", R + R},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lossy_text(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()), c.text)
            << testing::PrintToString(c.bytes);
    }
    // The length must not be trusted when the pointer is null; reading five bytes here would
    // crash.
    EXPECT_EQ(lossy_text(nullptr, 5), "");
}

TEST(HostHandle, WithoutATableAnswersTheNeutralValues) {
    // Default construction leaves the table null, so each call below has to notice that before it
    // looks for a slot.
    const GameHostHandle none;
    none.log(0, "nobody hears this");
    EXPECT_EQ(none.engine_version(), "");
    EXPECT_EQ(none.exe_dir(), "");
    EXPECT_EQ(none.game_name(), "");
    EXPECT_EQ(none.settings_path(), "");
    EXPECT_EQ(none.tooling("op", "{}"), std::nullopt);
    EXPECT_EQ(none.profile_json(8, 8, true), std::nullopt);
    EXPECT_EQ(none.snapshot_world(), std::nullopt);
    EXPECT_FALSE(none.restore_world(Bytes{1, 2}));
    EXPECT_FALSE(none.enqueue_command("{}"));
}

TEST(HostHandle, CopiesWhatTheSlotsAnswer) {
    Table t;
    const GameHostHandle game(&t.host);
    // FF cannot occur in valid UTF-8, so this one answer shows both paths: text methods replace it
    // with U+FFFD, and the snapshot keeps the raw byte.
    const std::string answer = "v\xFF";
    t.answer = view(answer);
    EXPECT_EQ(game.engine_version(), "v\xEF\xBF\xBD");
    EXPECT_EQ(game.game_name(), "v\xEF\xBF\xBD");
    EXPECT_EQ(game.tooling("bench_render", "{\"w\":1}"), "v\xEF\xBF\xBD");
    EXPECT_EQ(game.profile_json(640, 480, true), "v\xEF\xBF\xBD");
    EXPECT_EQ(game.snapshot_world(), (Bytes{'v', 0xFF}));
    // A null pointer with a length is empty; an empty reply is none.
    t.answer = RawSlice{nullptr, 5};
    EXPECT_EQ(game.exe_dir(), "");
    EXPECT_EQ(game.snapshot_world(), std::nullopt);
    // Here the pointer is valid and the length is zero, the other way a reply can be empty.
    t.answer = RawSlice{reinterpret_cast<const std::uint8_t*>(answer.data()), 0};
    EXPECT_EQ(game.tooling("op", ""), std::nullopt);
    EXPECT_EQ(game.profile_json(1, 2, false), std::nullopt);

    // Level 7 has no meaning of its own, yet it has to reach the slot unchanged.
    game.log(7, "seven");
    EXPECT_FALSE(game.enqueue_command("{\"Move\":1}"));
    // 2 rather than 1 shows that any nonzero byte counts as true. The enqueue above ran while
    // `yes` was still 0.
    t.yes = 2;
    EXPECT_TRUE(game.restore_world(Bytes{'o', 'k'}));
    // Compares the whole order of calls at once; the true and false timestamp flags arrive as the
    // bytes 1 and 0.
    EXPECT_EQ(t.seen, (std::vector<std::string>{"bench_render {\"w\":1}", "640x480 1", "op ", "1x2 0",
                                                "7 seven", "{\"Move\":1}", "ok"}));
}

// Plug-in functions for the wrappers; `calls` records what they were handed.
std::vector<std::string> calls;

// Records before it throws, so even a failing call leaves its trace in `calls`. The result 3
// cannot be confused with 0 or with the wrapper's -1.
std::int32_t count_args(HostHandle host, const std::vector<std::string>& args) {
    calls.push_back(std::to_string(args.size()) + (host.table() ? " with host" : " without host"));
    for (const std::string& a : args) calls.push_back(a);
    if (!args.empty() && args[0] == "throw") throw std::runtime_error("no");
    return 3;
}

// A leading '!' asks for a fault; the emptiness test has to come first because an empty span has
// no first byte.
Bytes reverse(HostHandle, std::span<const std::uint8_t> args) {
    if (!args.empty() && args[0] == '!') throw std::runtime_error("no");
    return Bytes(args.rbegin(), args.rend());
}

// Calls back into the host through the game handle and answers a string, the other reply type
// ServiceReply accepts.
std::string game_reply(GameHostHandle game, std::span<const std::uint8_t> args) {
    return game.game_name() + ":" + std::to_string(args.size());
}

// Needs no return because it always throws; the declared type is still what `diagnostic` checks.
std::string report(HostHandle) {
    throw std::runtime_error("no");
}

// Button 3 pressed, then axis 2 at -0.5. The fourth value of each is the padding byte.
std::vector<GamepadInputEvent> two_events(HostHandle) {
    return {{0, 3, 1, 0, 0.0f}, {1, 2, 0, 0, -0.5f}};
}

std::int32_t failing_frame(GameHostHandle) {
    throw std::runtime_error("no");
}

TEST(Wrappers, SubcommandArgumentsAndFaults) {
    const CliSubcommandEntry entry = subcommand<count_args>("count", "Count the arguments");
    EXPECT_EQ(lossy_text(entry.name), "count");
    EXPECT_EQ(lossy_text(entry.about), "Count the arguments");
    Table t;
    const std::string bad = "x\xFF";
    // The second argument is null with length 4. It must arrive as an empty string and still be
    // counted, giving "2 with host".
    const RawSlice argv[] = {view(bad), RawSlice{nullptr, 4}};
    // `calls` is shared by the whole program, so entries of an earlier run have to go before the
    // exact comparison.
    calls.clear();
    EXPECT_EQ(entry.call(2, argv, &t.host), 3);
    // No arguments: an array that must not be read, or none at all.
    EXPECT_EQ(entry.call(0, argv, &t.host), 3);
    // With a null array the count of 3 is ignored, and the null host shows up as "0 without host".
    EXPECT_EQ(entry.call(3, nullptr, nullptr), 3);
    EXPECT_EQ(calls, (std::vector<std::string>{"2 with host", "x\xEF\xBF\xBD", "", "0 with host",
                                               "0 without host"}));
    const std::string word = "throw";
    const RawSlice thrown[] = {view(word)};
    // The exception from `count_args` has to end in the wrapper. It is noexcept, so one that got
    // out would terminate the program.
    EXPECT_EQ(entry.call(1, thrown, &t.host), -1);
}

TEST(Wrappers, ServiceRepliesOutliveTheCallAndFaultsAnswerEmpty) {
    const EngineServiceEntry entry = engine_service<reverse>("test.reverse");
    EXPECT_EQ(lossy_text(entry.id), "test.reverse");
    const std::string abc = "abc";
    // The slice points into the wrapper's thread-local buffer, so it is read before the entry is
    // called again, which replaces the contents.
    const RawSlice first = entry.call(nullptr, view(abc));
    ASSERT_EQ(first.len, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.data), 3), "cba");
    // Not a fault: `reverse` gets an empty span and answers no bytes. Only the length is compared,
    // because an empty vector may or may not have a null data pointer.
    EXPECT_EQ(entry.call(nullptr, RawSlice{nullptr, 9}).len, 0u);
    const std::string bang = "!x";
    // Here the null pointer is certain, since the wrapper's catch branch writes it explicitly.
    const RawSlice failed = entry.call(nullptr, view(bang));
    EXPECT_EQ(failed.data, nullptr);
    EXPECT_EQ(failed.len, 0u);

    Table t;
    const std::string name = "Kalmor";
    t.answer = view(name);
    const GameServiceEntry game = game_service<game_reply>("test.game");
    // "Kalmor" comes from the table through `game_name`, and 3 is the length of "abc", so handle
    // and arguments both got through.
    const RawSlice reply = game.call(&t.host, view(abc));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.data), reply.len), "Kalmor:3");
}

TEST(Wrappers, ReportsEventsAndFrameHooks) {
    const DiagnosticEntry diag = diagnostic<report>("test.diag");
    EXPECT_EQ(diag.call(nullptr).data, nullptr);
    const InputProviderEntry input = input_provider<two_events>("test.pad");
    // Can be read after the call because the events live in the wrapper's thread-local vector and
    // the entry is not called again.
    const GamepadInputSlice events = input.call(nullptr);
    ASSERT_EQ(events.len, 2u);
    EXPECT_EQ(events.data[0].index, 3);
    EXPECT_EQ(events.data[1].value, -0.5f);
    const GameFrameHookEntry frame = game_frame_hook<failing_frame>("test.frame");
    EXPECT_EQ(frame.call(nullptr), -1);
}

// Covers three outcomes of a hook: load succeeds and counts, match start throws, and match end is
// left to the base class, which answers 0.
class Counting final : public EnginePlugin {
public:
    std::int32_t on_load(HostHandle host) override {
        host.log(0, "loaded " + std::to_string(++loads));
        return 0;
    }
    std::int32_t on_match_start(HostHandle) override { throw std::runtime_error("no"); }
    int loads = 0;
};

// Kept at namespace scope because a registration stores only the address and length of its tables.
const CliSubcommandEntry CLI[] = {subcommand<count_args>("count", "")};
const EngineServiceEntry SERVICES[] = {engine_service<reverse>("a"), engine_service<reverse>("b")};
constexpr std::string_view MANIFEST = "(services: [])";

TEST(Registration, CarriesThisBuildAndThePluginsLifecycle) {
    // `auto` makes a copy here. The chained calls return a reference to the temporary
    // Registration, which is gone after this statement, so binding a reference instead would
    // dangle.
    const auto built = Registration<Counting>("counting", "1.2.3", ENGINE_PLUGIN_KIND_GAME)
                           .cli(CLI)
                           .engine_services(SERVICES);
    const EnginePluginRegistration& r = built.record();
    EXPECT_EQ(r.abi_version, 1u);
    EXPECT_EQ(r.build_compat_hash, ENGINE_BUILD_COMPAT_HASH);
    EXPECT_EQ(lossy_text(r.id), "counting");
    EXPECT_EQ(lossy_text(r.version), "1.2.3");
    EXPECT_EQ(r.kind, 1);
    // Compares addresses: the record must point at the table itself, not at a copy.
    EXPECT_EQ(r.cli, CLI);
    EXPECT_EQ(r.cli_len, 1u);
    EXPECT_EQ(r.engine_services_len, 2u);
    // Tables and texts that were not added keep the zero the record is initialized with.
    EXPECT_EQ(r.diagnostics, nullptr);
    EXPECT_EQ(r.game_services_len, 0u);
    EXPECT_EQ(r.services_manifest.data, nullptr);
    // The length is read within the statement that makes this Registration, while the temporary
    // still exists.
    EXPECT_EQ(Registration<Counting>("c", "1", 0).services_manifest(MANIFEST).record().services_manifest.len,
              MANIFEST.size());

    // Load, match start, match end; every hook reaches the one instance.
    ASSERT_EQ(r.lifecycle_len, 3u);
    EXPECT_EQ(r.lifecycle[0].tag, ENGINE_PLUGIN_ON_LOAD);
    EXPECT_EQ(r.lifecycle[1].tag, ENGINE_PLUGIN_ON_MATCH_START);
    EXPECT_EQ(r.lifecycle[2].tag, ENGINE_PLUGIN_ON_MATCH_END);
    Table t;
    // Loading twice is deliberate: a count that goes up by one shows that both calls reached the
    // same object.
    EXPECT_EQ(r.lifecycle[0].call(&t.host), 0);
    EXPECT_EQ(r.lifecycle[0].call(&t.host), 0);
    // The one instance lives as long as the program, so a repeated run finds it counted on.
    ASSERT_EQ(t.seen.size(), 2u);
    // Skips the level and the word, so "0 loaded 4" gives 4. Starting from the number found keeps
    // the test independent of earlier loads.
    const int first = std::stoi(t.seen[0].substr(std::string_view("0 loaded ").size()));
    EXPECT_EQ(t.seen, (std::vector<std::string>{"0 loaded " + std::to_string(first),
                                                "0 loaded " + std::to_string(first + 1)}));
    // The throwing override turns into -1, while the base class's own match-end hook below answers
    // 0.
    EXPECT_EQ(r.lifecycle[1].call(&t.host), -1);
    EXPECT_EQ(r.lifecycle[2].call(&t.host), 0);
}

}  // namespace
}  // namespace engine_plugin_api

// The six services as the game program's host reaches them: the built library loaded from a
// package's plugins/ folder, called with argument texts, answering RON and queueing JSON.
#include "plugins/cheat/services.hpp"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "plugins/cheat/package_test.hpp"

namespace cheatbox {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Dispatch replies and queued commands are compared byte for byte, so key order and the lack of
// blanks count. command(35, 7) gives
// {"kind":"game_verb","verb":35,"target":{"kind":"cell","at":7}}.
std::string command(std::uint16_t verb, std::uint64_t cell) {
    return R"({"kind":"game_verb","verb":)" + std::to_string(verb) + R"(,"target":{"kind":"cell","at":)" +
           std::to_string(cell) + "}}";
}

// The message goes in unescaped: a caller whose text holds a character that RON escapes has to
// pass it escaped already.
std::string ok(std::string_view message) {
    return "(ok:true,meldung:\"" + std::string(message) + "\",daten:[])";
}

std::string refused(std::string_view message) {
    return "(ok:false,meldung:\"" + std::string(message) + "\",daten:[])";
}

// Takes the detail as it stands in the RON text, so a quoted piece is written with its
// backslashes, as in \'x\'.
std::string bad_args(std::string_view detail) {
    return refused("Could not read the arguments: " + std::string(detail));
}

// One host serves the whole table, so each row also shows that the call before it left nothing
// behind.
TEST(CheatServices, TurnArgumentTextsIntoOneQueuedCommandAndAReply) {
    // An empty `queued` means that the call must leave the queue empty, not that the queue goes
    // unchecked.
    struct Case {
        std::string service;
        std::string args;
        std::string reply;
        std::optional<std::string> queued;
    };
    // The top byte of the cell is the second number for credits, power and instant build, but the
    // first for the spawns: "5000 1" packs to 16777216 + 5000 = 16782216, "2 300" to 33554432 +
    // 300 = 33554732. Zorvite has no target and uses all 32 bits. Rows with both numbers out of
    // range, such as "16777216 256" and "256 16777216", pin which check answers first.
    const Case cases[] = {
        {"cheat.credits", "5000 1", ok("Enqueued: give 5000 credits."), command(32, (1u << 24) + 5000)},
        {"cheat.credits", "16777215,255", ok("Enqueued: give 16777215 credits."), command(32, 4294967295u)},
        {"cheat.credits", "+5000 01", ok("Enqueued: give 5000 credits."), command(32, (1u << 24) + 5000)},
        {"cheat.credits", "5000,,1,", ok("Enqueued: give 5000 credits."), command(32, (1u << 24) + 5000)},
        {"cheat.credits", " 5000 , \t1 ", ok("Enqueued: give 5000 credits."), command(32, (1u << 24) + 5000)},
        // U+3000 and U+00A0 separate as well as a blank.
        {"cheat.credits", "5000\u30001\u00A0", ok("Enqueued: give 5000 credits."),
         command(32, (1u << 24) + 5000)},
        {"cheat.spawn_unit", "2 300", ok("Enqueued: spawn unit 2 on tile 300."),
         command(33, (2u << 24) + 300)},
        {"cheat.spawn_building", "3,40", ok("Enqueued: spawn building 3 on tile 40."),
         command(34, (3u << 24) + 40)},
        {"cheat.zorvite", "7", ok("Enqueued: set zorvite to mode 7."), command(35, 7)},
        {"cheat.zorvite", "4294967295", ok("Enqueued: set zorvite to mode 4294967295."),
         command(35, 4294967295u)},
        {"cheat.power", "1 0", ok("Enqueued: unlimited power set to 1."), command(36, 1)},
        // The switch value is not limited to 0 and 1.
        {"cheat.instant_build", "5 1", ok("Enqueued: instant build set to 5."), command(37, (1u << 24) + 5)},

        {"cheat.credits", "16777216 0", bad_args("the value must fit in 24 bits"), std::nullopt},
        {"cheat.credits", "16777216 256", bad_args("the value must fit in 24 bits"), std::nullopt},
        {"cheat.power", "1 256", bad_args("the target player must fit in one byte (0..255)"), std::nullopt},
        {"cheat.spawn_unit", "256 300", bad_args("the kind index must fit in one byte (0..255)"),
         std::nullopt},
        {"cheat.spawn_building", "256 16777216", bad_args("the kind index must fit in one byte (0..255)"),
         std::nullopt},
        {"cheat.spawn_unit", "2 16777216", bad_args("the tile must fit in 24 bits"), std::nullopt},
        {"cheat.credits", "", bad_args("expected 2 number(s), got 0"), std::nullopt},
        {"cheat.zorvite", " , ", bad_args("expected 1 number(s), got 0"), std::nullopt},
        {"cheat.credits", "5000 1 9", bad_args("expected 2 number(s), got 3"), std::nullopt},
        // The piece is quoted between apostrophes, which the RON text escapes.
        {"cheat.credits", "-5 1", bad_args(R"(\'-5\' is not a non-negative whole number)"), std::nullopt},
        {"cheat.credits", "5e3 1", bad_args(R"(\'5e3\' is not a non-negative whole number)"), std::nullopt},
        {"cheat.credits", "4294967296 1", bad_args(R"(\'4294967296\' is not a non-negative whole number)"),
         std::nullopt},
        {"cheat.instant_build", "+ 1", bad_args(R"(\'+\' is not a non-negative whole number)"), std::nullopt},
        {"cheat.power", "1.0 1", bad_args(R"(\'1.0\' is not a non-negative whole number)"), std::nullopt},
        {"cheat.credits", "5000 \xFF", bad_args("arguments are not valid UTF-8"), std::nullopt},
    };
    // Declared before the host and so destroyed after it: the folder the library was loaded from
    // outlives the host.
    const CheatPackage package;
    auto host = package.host();
    for (const Case& c : cases) {
        const auto reply = host.dispatch(c.service, bytes(c.args));
        // Stops the test on an empty reply, which the next line would otherwise dereference.
        ASSERT_TRUE(reply) << c.service;
        EXPECT_EQ(text(*reply), c.reply) << c.service << " [" << c.args << "]";
        // Drained on every row, refused or not. A refused row expects an empty queue, so a command
        // left over from an earlier row would fail it.
        const auto queued = host.drain_pending_commands();
        // ElementsAre with a single element also fails when a call queues its command twice.
        if (c.queued)
            EXPECT_THAT(queued, ElementsAre(bytes(*c.queued))) << c.service << " [" << c.args << "]";
        else
            EXPECT_TRUE(queued.empty()) << c.service << " [" << c.args << "]";
    }
}

// The rows that turn the cheats off show what may surround the field: a struct name, a trailing
// comment, an unknown field. A field given twice, a number for the bool, text after the value,
// text that is not RON and bytes that are not UTF-8 all leave them on.
TEST(CheatServices, TheSwitchFileIsReadAtEveryCallAndOnlyAReadableOffTurnsThemOff) {
    struct Case {
        std::optional<std::string> config;
        bool enabled;
    };
    const Case cases[] = {
        {std::nullopt, true},
        {"(enabled: false)", false},
        {"CheatConfig(enabled: false) // switched off for the tournament", false},
        {"(loud: [1, 2], enabled: false)", false},
        {"(enabled:true)", true},
        {"()", true},
        {"(enabled: false, enabled: false)", true},
        {"(enabled: 0)", true},
        {"(enabled: false) (enabled: false)", true},
        {"enabled = false", true},
        {"(enabled: false)\xFF", true},
    };
    // Package and host stay the same for all rows while the file changes under them; a switch
    // remembered from the first call would fail at the second row.
    const CheatPackage package;
    auto host = package.host();
    const std::string disabled = refused("Cheats are switched off, nothing was enqueued.");
    for (const Case& c : cases) {
        // Takes away the file of the row before; removing a file that is not there is no error,
        // which the first row relies on.
        std::filesystem::remove(package.dir() / "cheat.config.ron");
        if (c.config) package.dir().write("cheat.config.ron", *c.config);
        const std::string shown = c.config.value_or("no file");
        // Comparing two truth values checks both directions: a disabled row must give exactly this
        // reply, an enabled one anything but it.
        EXPECT_EQ(text(*host.dispatch("cheat.credits", bytes("5000 1"))) == disabled, !c.enabled) << shown;
        // Switched off, not even the arguments are looked at.
        const std::string malformed = text(*host.dispatch("cheat.zorvite", bytes("-1 x")));
        EXPECT_EQ(malformed == disabled, !c.enabled) << shown;
        // The one command comes from the credits call; "-1 x" queues nothing even with the cheats
        // on.
        EXPECT_EQ(host.drain_pending_commands().size(), c.enabled ? 1u : 0u) << shown;
    }
}

// A switch file that cannot be read as a file leaves the cheats on, for every service alike: a
// folder under its name, and a FIFO, which must not hold the call waiting for a writer.
TEST(CheatServices, ASwitchFileThatIsNoFileLeavesEveryServiceOn) {
    // Every text is well formed for its service, so a refusal here could not come from the
    // arguments.
    const std::pair<std::string_view, std::string_view> calls[] = {
        {"cheat.credits", "5000 1"}, {"cheat.spawn_unit", "2 300"}, {"cheat.spawn_building", "3 40"},
        {"cheat.zorvite", "1"},      {"cheat.power", "1 0"},        {"cheat.instant_build", "1 0"},
    };
    // Each kind gets a package of its own, since both use the same path.
    for (const std::string_view kind : {"folder", "fifo"}) {
        const CheatPackage package;
        const auto path = package.dir() / "cheat.config.ron";
        if (kind == "folder") std::filesystem::create_directory(path);
        if (kind == "fifo") {
            // Without the FIFO this would be the case of a missing file, which also leaves the
            // cheats on, and the test would pass without having tried anything. Nothing here opens
            // the writing end, so a plain blocking open for reading would hang.
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        }
        auto host = package.host();
        for (const auto& [service, args] : calls) {
            const auto reply = host.dispatch(service, bytes(args));
            ASSERT_TRUE(reply) << kind << " " << service;
            // The rest of the message differs by service, so just the common start is compared.
            EXPECT_THAT(text(*reply), testing::StartsWith("(ok:true,meldung:\"Enqueued: "))
                << kind << " " << service;
            EXPECT_EQ(host.drain_pending_commands().size(), 1u) << kind << " " << service;
        }
    }
}

// Calls the handlers directly instead of through a loaded library, with a default-made handle in
// place of a live host.
TEST(CheatServices, WithoutACommandQueueEveryWellFormedCallIsRefused) {
    using Handler = Bytes (*)(GameHostHandle, Args);
    const std::pair<Handler, std::string_view> calls[] = {
        {credits, "5000 1"}, {spawn_unit, "2 300"}, {spawn_building, "3 40"},
        {zorvite, "1"},      {power, "1 0"},        {instant_build, "1 1"},
    };
    const std::string no_host = refused("The command could not be enqueued; there is no live host.");
    for (const auto& [handler, args] : calls) {
        // The handlers take a span, which does not own its bytes; the local keeps them alive
        // during the call.
        const auto arg_bytes = bytes(args);
        EXPECT_EQ(text(handler(GameHostHandle(), arg_bytes)), no_host) << args;
    }
    // Arguments are still checked first.
    EXPECT_EQ(text(zorvite(GameHostHandle(), {})), bad_args("expected 1 number(s), got 0"));
}

TEST(CheatServices, TheRegistrationDescribesAGamePluginWithSixServices) {
    // Capturing starts before the host is made, because loading the plug-in writes the line
    // checked below. That check is for equality, so any further output on stderr fails it.
    testing::internal::CaptureStderr();
    const CheatPackage package;
    auto host = package.host();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[plugin:info] cheat plugin loaded (game kind, command primitive)\n");
    // The order matters as well as the names: the checks below pick entries of the manifest and of
    // the record by index, 0 for credits and 4 for power.
    EXPECT_THAT(host.game_service_names(),
                ElementsAre("cheat.credits", "cheat.spawn_unit", "cheat.spawn_building", "cheat.zorvite",
                            "cheat.power", "cheat.instant_build"));
    ASSERT_EQ(host.service_manifest().size(), 6u);
    const auto& power_entry = host.service_manifest()[4];
    EXPECT_EQ(power_entry.id, "cheat.power");
    EXPECT_EQ(power_entry.label, "Unlimited power");
    EXPECT_EQ(power_entry.category, "Cheats");
    EXPECT_EQ(power_entry.description, "Switch unlimited power off (0) or on (1) for the target player.");
    ASSERT_EQ(power_entry.args.size(), 2u);
    EXPECT_EQ(power_entry.args[0].label, "0 off, 1 on");
    EXPECT_EQ(host.service_manifest()[0].description, "Grant the target player the given amount of credits.");
    ASSERT_EQ(host.config_schema().size(), 1u);
    EXPECT_EQ(host.config_schema()[0].name, "enabled");
    // The default is held as text, not as a bool.
    EXPECT_EQ(host.config_schema()[0].default_, "true");
    EXPECT_EQ(host.config_schema()[0].description,
              "When off, the services enqueue nothing and return a message. On by default.");

    // The record itself, as the library hands it out.
    void* library =
        dlopen((package.dir() / "plugins" / "engine_plugin_cheat.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD gives a handle just for a library that is already mapped, so a null here means
    // the host did not load this file. The handle adds a reference, given back by dlclose at the
    // end.
    ASSERT_NE(library, nullptr);
    const auto entry = reinterpret_cast<EnginePluginEntry>(dlsym(library, ENGINE_PLUGIN_ENTRY_SYMBOL));
    ASSERT_NE(entry, nullptr);
    const EnginePluginRegistration* reg = entry(nullptr);
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->abi_version, 1u);
    EXPECT_EQ(reg->build_compat_hash, ENGINE_BUILD_COMPAT_HASH);
    EXPECT_EQ(reg->kind, ENGINE_PLUGIN_KIND_GAME);
    // Lengths are not negative, so a sum of zero means that each of these lists is empty.
    EXPECT_EQ(reg->cli_len + reg->diagnostics_len + reg->inputs_len + reg->game_frames_len +
                  reg->engine_services_len,
              0u);
    // Guards the indexing below; the hooks are expected in the order load, match start, match end.
    ASSERT_EQ(reg->lifecycle_len, 3u);
    EXPECT_EQ(reg->lifecycle[0].tag, ENGINE_PLUGIN_ON_LOAD);
    EXPECT_EQ(reg->lifecycle[1].tag, ENGINE_PLUGIN_ON_MATCH_START);
    EXPECT_EQ(reg->lifecycle[2].tag, ENGINE_PLUGIN_ON_MATCH_END);
    EXPECT_EQ(reg->lifecycle[1].call(&host.table()), 0);
    EXPECT_EQ(reg->lifecycle[2].call(&host.table()), 0);
    EXPECT_EQ(reg->config_schema.len, CONFIG_SCHEMA.size());
    // The line above compares with the constant linked into the test, which changes along with the
    // library's. The fixed number makes an edit of the schema text show up here.
    EXPECT_EQ(reg->config_schema.len, 166u);
    // A null argument reads as empty whatever length comes with it.
    const RawSlice reply = reg->game_services[0].call(&host.table(), RawSlice{nullptr, 5});
    // The slice carries its own length, so the string is built from that and not from a
    // terminator. Had the length 5 been believed, the null pointer would have been read.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.data), reply.len),
              bad_args("expected 2 number(s), got 0"));
    dlclose(library);
}

// The reply text holds the apostrophes as \', and the reader has to turn them back into plain
// ones. Two pieces are passed, the number credits expects, so the refusal concerns "x" and not the
// count.
TEST(CheatServices, ARefusalReadsBackThroughTheReplyReader) {
    const std::string_view detail = "'x' is not a non-negative whole number";
    const auto reply = read_outcome(bytes(text(credits(GameHostHandle(), bytes("x 1")))));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->meldung, "Could not read the arguments: " + std::string(detail));
    EXPECT_FALSE(reply->ok);
    EXPECT_TRUE(reply->daten.empty());
}

}  // namespace
}  // namespace cheatbox

#include "launcher/talvex.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "launcher/talvex_ron.hpp"

namespace launcher::talvex {
namespace {

using platform_ron::Error;
using platform_ron::Reader;
using platform_ron::Writer;

platform_ron::WriterSettings one_line() {
    platform_ron::WriterSettings s = platform_ron::compact();
    s.separator = "";
    s.item_separator = ",";
    return s;
}

template <class C, class T>
std::string write_with(const C& codec, const T& value, platform_ron::WriterSettings settings = one_line()) {
    Writer w(settings);
    codec.write(w, value);
    return w.finish().value();
}

template <class T, class C>
platform_ron::Result<T, Error> read_with(const C& codec, std::string_view text) {
    return platform_ron::read_document<T>(text, [&](Reader& r) -> platform_ron::Result<T, Error> {
        T value{};
        ENGINE_TRY(codec.read(r, value));
        return value;
    });
}

const auto ROW = platform_ron::codec_of(component_record());
const auto ROWS = platform_ron::list_of(component_record());
const auto UPDATING = platform_ron::optional_of(updating_summary_record());

Component status_row(ComponentStatus status) {
    return Component{
        "kalmor", "Kalmor3D", "Game source", "K3", "1a2b3c4", "5d6e7f8", ComponentKind::GameSource,
        status,   true};
}

TEST(ComponentRow, EveryStatusWritesItsFormAndReadsBack) {
    struct Case {
        ComponentStatus status;
        std::string text;
    };
    const std::string head =
        R"((id:"kalmor",label:"Kalmor3D",sublabel:"Game source",mono:"K3",current:"1a2b3c4",newest:"5d6e7f8",kind:GameSource,status:)";
    const std::vector<Case> cases = {
        {{ComponentStatus::Current{}}, head + "Current,dev:true)"},
        {{ComponentStatus::UpdateAvailable{}}, head + "UpdateAvailable,dev:true)"},
        {{ComponentStatus::Updating{300, 900, 100, 6}},
         head + "Updating(done_bytes:300,total_bytes:900,bytes_per_sec:100,eta_seconds:6),dev:true)"},
    };
    for (const Case& c : cases) {
        const Component value = status_row(c.status);
        EXPECT_EQ(write_with(ROW, value), c.text);
        auto back = read_with<Component>(ROW, c.text);
        ASSERT_TRUE(back) << back.error().to_string();
        EXPECT_EQ(*back, value);
    }
}

TEST(ComponentRow, PrettyLayoutPutsEachFieldOnItsOwnCrLfLine) {
    const std::vector<Component> rows = {status_row({ComponentStatus::Updating{1, 2, 3, 4}})};
    const std::string text = write_with(ROWS, rows, platform_ron::pretty("\r\n", false));
    EXPECT_EQ(
        text,
        "[\r\n    (\r\n        id: \"kalmor\",\r\n        label: \"Kalmor3D\",\r\n"
        "        sublabel: \"Game source\",\r\n        mono: \"K3\",\r\n        current: \"1a2b3c4\",\r\n"
        "        newest: \"5d6e7f8\",\r\n        kind: GameSource,\r\n"
        "        status: Updating(\r\n            done_bytes: 1,\r\n            total_bytes: 2,\r\n"
        "            bytes_per_sec: 3,\r\n            eta_seconds: 4,\r\n        ),\r\n"
        "        dev: true,\r\n    ),\r\n]");
    auto back = read_with<std::vector<Component>>(ROWS, text);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(*back, rows);

    EXPECT_EQ(write_with(ROWS, std::vector<Component>{}, platform_ron::pretty("\r\n", false)), "[]");
    auto empty = read_with<std::vector<Component>>(ROWS, "[]");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(ComponentRow, ReaderAcceptsNameAnyOrderCommentsAndSkipsUnknownFields) {
    const std::string text = R"(Component( // the game row
        status: UpdateAvailable, kind: Engine, icon: 7, extra: (a: [1, 2], b: Some("x")),
        newest: "2", current: "1", mono: "OT", sublabel: "s", label: "l", id: "studio",
    ))";
    auto back = read_with<Component>(ROW, text);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(*back, (Component{"studio",
                                "l",
                                "s",
                                "OT",
                                "1",
                                "2",
                                ComponentKind::Engine,
                                {ComponentStatus::UpdateAvailable{}},
                                false}));
}

TEST(ComponentRow, ReaderRefusesWithPositionedMessages) {
    const std::string fields = R"(id:"a",label:"b",sublabel:"c",mono:"d",current:"e",newest:"f")";
    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"(" + fields + ",status:Current)", "1:78: Unexpected missing field named `kind` in `Component`"},
        {"(" + fields + ",kind:3,status:Current)", "1:69: Expected identifier"},
        {"(" + fields + ",kind:\"Game\",status:Current)", "1:69: Expected identifier"},
        {"(" + fields + ",kind:game,status:Current)",
         "1:69-1:73: Unexpected variant named `game` in enum `ComponentKind`, expected one of `Engine`, "
         "`Toolchain`, `Launcher`, `GameSource`, or `Game` instead"},
        {"(" + fields + ",kind:Game,status:Updating)", "1:89: Expected opening `(`"},
        {"(" + fields + ",kind:Game,status:Updating(done_bytes:1,total_bytes:2,bytes_per_sec:0))",
         "1:132: Unexpected missing field named `eta_seconds` in `Updating`"},
        {"(" + fields + ",kind:Game,status:Current())", "1:88: Expected comma"},
        {"(" + fields + ",kind:Game,status:Done)",
         "1:81-1:85: Unexpected variant named `Done` in enum `ComponentStatus`, expected one of `Current`, "
         "`UpdateAvailable`, or `Updating` instead"},
        {"(" + fields + ",kind:Game,status:Current,kind:Engine)",
         "1:89-1:93: Unexpected duplicate field named `kind` in `Component`"},
        {"(" + fields + ",kind:Game,status:Current,dev:1)", "1:93: Expected boolean"},
        {"Row(" + fields + ")", "1:1-1:4: Expected struct `Component` but found `Row`"},
        {"5", "1:1: Expected opening `(` for struct `Component`"},
    };
    for (const Case& c : cases) {
        auto r = read_with<Component>(ROW, c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().to_string(), c.error) << c.text;
    }
}

TEST(UpdateSummaries, WriteTheirFormsAndReadBack) {
    const auto UPDATES = platform_ron::codec_of(updates_summary_record());
    EXPECT_EQ(write_with(UPDATES, UpdatesSummary{2, 37}), "(count:2,megabytes:37)");
    EXPECT_EQ(read_with<UpdatesSummary>(UPDATES, "UpdatesSummary(megabytes: 37, count: 2,)").value(),
              (UpdatesSummary{2, 37}));

    const UpdatingSummary running{1, 0, 900};
    EXPECT_EQ(write_with(UPDATING, std::optional<UpdatingSummary>(running)),
              "Some((in_progress:1,done_bytes:0,total_bytes:900))");
    EXPECT_EQ(write_with(UPDATING, std::optional<UpdatingSummary>()), "None");

    EXPECT_EQ(read_with<std::optional<UpdatingSummary>>(UPDATING, "None").value(), std::nullopt);
    EXPECT_EQ(read_with<std::optional<UpdatingSummary>>(UPDATING,
                                                        "Some((in_progress:0,done_bytes:0,total_bytes:0))")
                  .value(),
              UpdatingSummary{});

    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    const UpdatingSummary huge{0, max, max};
    const std::string huge_text = write_with(UPDATING, std::optional<UpdatingSummary>(huge));
    EXPECT_EQ(huge_text,
              "Some((in_progress:0,done_bytes:18446744073709551615,total_bytes:18446744073709551615))");
    EXPECT_EQ(read_with<std::optional<UpdatingSummary>>(UPDATING, huge_text).value(), huge);
}

TEST(UpdateSummaries, ReaderRefusesBareRecordsNegativeAndOversizedNumbers) {
    const auto UPDATES = platform_ron::codec_of(updates_summary_record());
    struct Case {
        bool updating;  // else the waiting-updates record
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {true, "(in_progress:1,done_bytes:0,total_bytes:9)", "1:1: Expected option"},
        {true, "Some((in_progress:1,done_bytes:0))",
         "1:33: Unexpected missing field named `total_bytes` in `UpdatingSummary`"},
        {true, "Some(5)", "1:6: Expected opening `(` for struct `UpdatingSummary`"},
        {false, "(count:-1,megabytes:0)", "1:8-1:10: Integer is out of bounds"},
        {false, "(count:4294967296,megabytes:0)", "1:8-1:18: Integer is out of bounds"},
        {false, "(count:\"2\",megabytes:0)", "1:8: Expected integer"},
        {false, "(count:2)", "1:9: Unexpected missing field named `megabytes` in `UpdatesSummary`"},
    };
    for (const Case& c : cases) {
        if (c.updating) {
            auto r = read_with<std::optional<UpdatingSummary>>(UPDATING, c.text);
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error().to_string(), c.error) << c.text;
        } else {
            auto r = read_with<UpdatesSummary>(UPDATES, c.text);
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error().to_string(), c.error) << c.text;
        }
    }
}

}  // namespace
}  // namespace launcher::talvex

#include "engine/cli/pack/tools.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>

#include "engine/core/atomic_write.hpp"
#include "engine/core/text.hpp"
#include "engine/pack/pack.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_cli::pack::tools {
namespace {

using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::TempDir;

std::string hex(std::string_view name) {
    return engine_pack::pack::name_hash_hex(engine_pack::pack::name_hash(name));
}

std::string text_of(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

std::vector<std::string> names_of(const std::vector<ListedEntry>& rows) {
    std::vector<std::string> out;
    for (const ListedEntry& r : rows) out.push_back(r.name);
    return out;
}

// A pack made from three files whose walk order differs from their name order.
struct Fixture {
    TempDir dir{"packtools"};
    Path archive = dir / "out/ui.sk2";
    Fixture() {
        dir.write("src/b.txt", "bee");
        dir.write("src/a/c.txt", "sea");
        dir.write("src/a-b.txt", "ab");
    }
    void create() { ASSERT_TRUE(tools::create("spiel", dir / "src", archive)); }
};

TEST(PackTools, CreateStoresByNameAndWritesTheSortedTable) {
    Fixture f;
    const auto report = tools::create("spiel", f.dir / "src", f.archive);
    ASSERT_TRUE(report) << report.error().to_text();
    EXPECT_EQ(report->entries, 3u);
    EXPECT_EQ(report->names, f.dir / "out/ui.sk2.names");

    std::vector<std::string> lines = {hex("a-b.txt") + "\ta-b.txt", hex("a/c.txt") + "\ta/c.txt",
                                      hex("b.txt") + "\tb.txt"};
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(f.dir.read("out/ui.sk2.names"), lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n");

    // Extracting everything goes by ascending logical name.
    const auto written = extract(f.archive, "spiel", f.dir / "x", std::nullopt);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, (std::vector<Path>{f.dir / "x/a-b.txt", f.dir / "x/a/c.txt", f.dir / "x/b.txt"}));
    EXPECT_EQ(f.dir.read("x/a/c.txt"), "sea");
}

TEST(PackTools, AnEmptyFolderGivesAnEmptyPackAndTable) {
    TempDir dir("packtools");
    std::filesystem::create_directories(dir / "empty");
    const auto report = tools::create("spiel", dir / "empty", dir / "e.sk2");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->entries, 0u);
    EXPECT_TRUE(std::filesystem::exists(dir / "e.sk2.names"));
    EXPECT_EQ(std::filesystem::file_size(dir / "e.sk2.names"), 0u);
    // 0 equals 0: an edit works without any table line and writes one.
    dir.write("f.txt", "F");
    ASSERT_TRUE(add(dir / "e.sk2", "spiel", "f.txt", dir / "f.txt"));
    EXPECT_EQ(dir.read("e.sk2.names"), hex("f.txt") + "\tf.txt\n");
}

TEST(PackTools, NameTableReading) {
    TempDir dir("packtools");
    const auto crlf = read_names(dir.write("a.names", "k1\tone\r\nk2\ttwo\tthree\r\n\r\nk1\tagain\n"));
    ASSERT_TRUE(crlf);
    EXPECT_EQ(*crlf, (std::map<std::string, std::string>{{"k1", "again"}, {"k2", "two\tthree"}}));
    EXPECT_TRUE(read_names(dir / "missing.names").value().empty());
    EXPECT_THAT(read_names(dir.write("b.names", "k1\tone\nno tab here\n")),
                FailsWith(ErrorCode::RECORD_PARSE_FAILED,
                          "eine Zeile der Namenstabelle hat keinen Tabulator: \"no tab here\""));
    EXPECT_THAT(read_names(dir.write("c.names", "k\t\xff\n")), FailsWith(ErrorCode::IO_READ_FAILED));
}

// A table written on its own: lines sorted by their bytes, so by hash and not by name, that
// read back as the names; an empty list gives an empty file in place of the old one.
TEST(PackTools, WriteNamesSortsTheLinesAndReadsBack) {
    TempDir dir("packtools");
    const Path table = dir / "t.names";
    const std::vector<std::string> names{"z.txt", "a/b.txt", "m.txt"};
    ASSERT_TRUE(write_names(table, names));
    std::vector<std::string> lines;
    for (const std::string& name : names) lines.push_back(hex(name) + "\t" + name);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(dir.read("t.names"), lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n");
    const auto read = read_names(table);
    ASSERT_TRUE(read) << read.error().to_text();
    EXPECT_EQ(*read, (std::map<std::string, std::string>{
                         {hex("a/b.txt"), "a/b.txt"}, {hex("m.txt"), "m.txt"}, {hex("z.txt"), "z.txt"}}));

    ASSERT_TRUE(write_names(table, {}));
    EXPECT_EQ(std::filesystem::file_size(table), 0u);
}

TEST(PackTools, EditsRebuildFromTheNamesAndKeepOtherEntries) {
    Fixture f;
    f.create();
    f.dir.write("new.txt", "NEW");
    ASSERT_TRUE(add(f.archive, "spiel", "z/new.txt", f.dir / "new.txt"));
    ASSERT_TRUE(replace(f.archive, "spiel", "b.txt", f.dir / "new.txt"));
    const auto pack = open(f.archive, "spiel").value();
    EXPECT_EQ(text_of(pack.read("b.txt").value()), "NEW");
    EXPECT_EQ(text_of(pack.read("a/c.txt").value()), "sea");
    EXPECT_EQ(text_of(pack.read("z/new.txt").value()), "NEW");

    ASSERT_TRUE(remove(f.archive, "spiel", "z/new.txt"));
    const auto rows = list(f.archive, "spiel").value().entries;
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_THAT(names_of(rows), ::testing::UnorderedElementsAre("a-b.txt", "a/c.txt", "b.txt"));
    const std::string table = f.dir.read("out/ui.sk2.names");
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 3);
}

TEST(PackTools, RefusedEditsWriteNothing) {
    Fixture f;
    f.create();
    f.dir.write("new.txt", "NEW");
    const std::string archive_before = f.dir.read("out/ui.sk2");
    const std::string table_before = f.dir.read("out/ui.sk2.names");
    EXPECT_THAT(add(f.archive, "spiel", "b.txt", f.dir / "new.txt"),
                AllOf(FailsWith(ErrorCode::INVALID_ARGUMENT, "der Eintrag b.txt ist schon im Paket"),
                      HasHint("replace ersetzt einen vorhandenen Eintrag, add legt einen neuen an")));
    EXPECT_THAT(replace(f.archive, "spiel", "nope", f.dir / "new.txt"),
                FailsWith(ErrorCode::ENTITY_NOT_FOUND, "der Eintrag nope ist nicht im Paket"));
    EXPECT_THAT(remove(f.archive, "spiel", "nope"), FailsWith(ErrorCode::ENTITY_NOT_FOUND));
    EXPECT_THAT(add(f.archive, "spiel", "x", f.dir / "absent.txt"), FailsWith(ErrorCode::IO_READ_FAILED));
    // Another game's key would decipher to other bytes and write them back: refused first.
    EXPECT_THAT(remove(f.archive, "anderes", "b.txt"), FailsWith(ErrorCode::ASSET_DECRYPT_FAILED));
    EXPECT_THAT(extract(f.archive, "anderes", f.dir / "x", std::string("b.txt")),
                FailsWith(ErrorCode::ASSET_DECRYPT_FAILED));
    EXPECT_EQ(f.dir.read("out/ui.sk2"), archive_before);
    EXPECT_EQ(f.dir.read("out/ui.sk2.names"), table_before);
}

// Names that no extract could write back as a file of their own are refused when they would
// enter the pack, naming the entry; the pack stays as it was and still extracts whole.
TEST(PackTools, AddRefusesNamesThatExtractCouldNotWriteBack) {
    Fixture f;
    f.create();
    f.dir.write("evil.txt", "evil");
    const std::string archive_before = f.dir.read("out/ui.sk2");
    struct Case {
        std::string name;
        std::string message;
    };
    const Case cases[] = {
        {"../evil.txt", "der Eintragsname \"../evil.txt\" ist ungueltig: er hat einen Teil . oder .."},
        {"./a", "der Eintragsname \"./a\" ist ungueltig: er hat einen Teil . oder .."},
        {"a//b", "der Eintragsname \"a//b\" ist ungueltig: er hat einen leeren Teil"},
        {"a/", "der Eintragsname \"a/\" ist ungueltig: er hat einen leeren Teil"},
        {"/tmp/evil.txt", "der Eintragsname \"/tmp/evil.txt\" ist ungueltig: er ist absolut"},
        {"", "der Eintragsname \"\" ist ungueltig: er ist leer"},
        {"x\\..\\y",
         "der Eintragsname \"x\\\\..\\\\y\" ist ungueltig: er enthaelt einen Rueckwaerts-Schraegstrich"},
        {"x/C:evil", "der Eintragsname \"x/C:evil\" ist ungueltig: er hat eine Laufwerksangabe"},
        {"a\nb", "der Eintragsname \"a\\nb\" ist ungueltig: er enthaelt ein Steuerzeichen"},
        {"a\xc2\x85", "der Eintragsname \"a\\u{85}\" ist ungueltig: er enthaelt ein Steuerzeichen"},
        {"a\xff", "der Eintragsname \"a\\xff\" ist ungueltig: er ist kein gueltiges UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_THAT(add(f.archive, "spiel", c.name, f.dir / "evil.txt"),
                    AllOf(FailsWith(ErrorCode::INVALID_ARGUMENT, c.message),
                          HasHint("logische Pfade sind relativ und nutzen den Vorwaerts-Schraegstrich")));
    }
    EXPECT_EQ(f.dir.read("out/ui.sk2"), archive_before);
    ASSERT_TRUE(add(f.archive, "spiel", "d/e.txt", f.dir / "evil.txt"));
    const auto written = extract(f.archive, "spiel", f.dir / "x", std::nullopt);
    ASSERT_TRUE(written) << written.error().to_text();
    EXPECT_EQ(written->size(), 4u);
    EXPECT_EQ(f.dir.read("x/d/e.txt"), "evil");
}

// A file name that is not UTF-8 would enter under a changed name (and two of them under one), so
// the file is refused, in a folder of that name too.
TEST(PackTools, CreateRefusesAFileWhoseNameIsNotUtf8) {
    for (const std::string file : {"src/\xff.txt", "src/sub\xfe/a.txt"}) {
        SCOPED_TRACE(file);
        Fixture f;
        f.dir.write(file, "one");
        EXPECT_THAT(
            tools::create("spiel", f.dir / "src", f.archive),
            AllOf(FailsWith(ErrorCode::INVALID_ARGUMENT,
                            "die Datei " + engine_core::quoted((f.dir / file).string()) +
                                " hat keinen gueltigen Eintragsnamen: er ist kein gueltiges UTF-8"),
                  HasHint("Dateinamen in UTF-8 vergeben, damit sie unveraendert Eintragsnamen werden")));
        EXPECT_FALSE(std::filesystem::exists(f.archive));
    }
}

// Two lines of one name would leave the other entry unreachable: extracting everything would
// miss it and a rebuild would drop it.
TEST(PackTools, ATableThatNamesTwoEntriesAlikeIsRefused) {
    Fixture f;
    f.create();
    f.dir.write("out/ui.sk2.names",
                hex("a-b.txt") + "\tb.txt\n" + hex("a/c.txt") + "\ta/c.txt\n" + hex("b.txt") + "\tb.txt\n");
    const std::string archive_before = f.dir.read("out/ui.sk2");
    const auto twice =
        AllOf(FailsWith(ErrorCode::RECORD_PARSE_FAILED, "die Namenstabelle nennt den Eintrag b.txt mehrmals"),
              HasHint("neu packen, damit jeder Eintrag seinen eigenen Namen hat"));
    EXPECT_THAT(extract(f.archive, "spiel", f.dir / "x", std::nullopt), twice);
    EXPECT_FALSE(std::filesystem::exists(f.dir / "x"));
    EXPECT_THAT(remove(f.archive, "spiel", "a/c.txt"), twice);
    EXPECT_EQ(f.dir.read("out/ui.sk2"), archive_before);
}

// Listing checks each table line as a read by name does: a line that is not its name's hash would
// show one entry under another's name (and its size).
TEST(PackTools, ListRefusesATableLineThatIsNotItsNamesHash) {
    Fixture f;
    f.create();
    const std::string swapped =
        hex("a-b.txt") + "\tb.txt\n" + hex("a/c.txt") + "\ta/c.txt\n" + hex("b.txt") + "\ta-b.txt\n";
    f.dir.write("out/ui.sk2.names", swapped);
    EXPECT_THAT(list(f.archive, "spiel"),
                AllOf(FailsWith(ErrorCode::RECORD_PARSE_FAILED,
                                "die Namenstabelle gibt dem Eintrag \"b.txt\" den Hash " + hex("a-b.txt") +
                                    ", sein Name hat den Hash " + hex("b.txt")),
                      HasHint("neu packen, damit die Namenstabelle zum Paket passt")));
    // Reads by name find each entry under its own hash whatever the first column says.
    const auto written = extract(f.archive, "spiel", f.dir / "x", std::nullopt);
    ASSERT_TRUE(written) << written.error().to_text();
    EXPECT_EQ(f.dir.read("x/a-b.txt"), "ab");
    // Lines for entries the pack no longer holds are still not shown, as long as they are true.
    f.dir.write("out/ui.sk2.names", hex("gone.txt") + "\tgone.txt\n" + hex("b.txt") + "\tb.txt\n");
    const auto rows = list(f.archive, "spiel");
    ASSERT_TRUE(rows) << rows.error().to_text();
    EXPECT_EQ(rows->entries.size(), 3u);
}

// A link is read through only while it stays inside the packed folder.
TEST(PackTools, CreateRefusesALinkThatLeadsOutOfTheFolder) {
    Fixture f;
    f.dir.write("secret.txt", "secret");
    std::filesystem::create_symlink(f.dir / "src/b.txt", f.dir / "src/inside");
    ASSERT_TRUE(tools::create("spiel", f.dir / "src", f.archive));
    EXPECT_EQ(text_of(open(f.archive, "spiel").value().read("inside").value()), "bee");

    std::filesystem::create_symlink("../../secret.txt", f.dir / "src/a/out");
    std::filesystem::remove(f.archive);
    EXPECT_THAT(
        tools::create("spiel", f.dir / "src", f.archive),
        FailsWith(ErrorCode::INVALID_ARGUMENT, (f.dir / "src/a/out").string() + " fuehrt nach " +
                                                   std::filesystem::canonical(f.dir / "secret.txt").string() +
                                                   ", ausserhalb von " + (f.dir / "src").string()));
    EXPECT_FALSE(std::filesystem::exists(f.archive));
}

TEST(PackTools, WithoutATableOnlyListingAndSingleExtractsWork) {
    Fixture f;
    f.create();
    std::filesystem::remove(f.dir / "out/ui.sk2.names");
    const auto listed = list(f.archive, "spiel").value();
    // No table at all is no table of another pack.
    EXPECT_FALSE(listed.foreign_table);
    const auto& rows = listed.entries;
    ASSERT_EQ(rows.size(), 3u);
    for (const ListedEntry& r : rows) {
        EXPECT_FALSE(r.named);
        EXPECT_EQ(r.name.size(), 64u);
    }
    EXPECT_THAT(remove(f.archive, "spiel", "b.txt"),
                AllOf(FailsWith(ErrorCode::RECORD_PARSE_FAILED,
                                "die Namenstabelle nennt 0 Eintraege, das Paket enthaelt 3"),
                      HasHint("ohne vollstaendige Namenstabelle laesst sich das Paket nicht neu bauen")));
    EXPECT_THAT(extract(f.archive, "spiel", f.dir / "x", std::nullopt),
                HasHint("neu packen oder einen Eintrag einzeln mit --entry herausholen"));
    const auto one = extract(f.archive, "spiel", f.dir / "x", std::string("a/c.txt"));
    ASSERT_TRUE(one);
    EXPECT_EQ(f.dir.read("x/a/c.txt"), "sea");
}

TEST(PackTools, ExtractKeepsEveryNameInsideTheOutputFolder) {
    struct Case {
        std::string name;
        std::optional<std::string> target;  // none: refused
    };
    const Case cases[] = {
        {"d//b", "d/b"},        {"./a", "a"},
        {"../x", std::nullopt}, {"a/../../x", std::nullopt},
        {"a\\b", std::nullopt}, {"/etc/x", std::nullopt},
        {"C:x", std::nullopt},
    };
    TempDir dir("packtools");
    std::vector<engine_pack::pack::PlainEntry> entries;
    for (const Case& c : cases) entries.emplace_back(c.name, Bytes{'v'});
    dir.write("p.sk2", text_of(engine_pack::pack::write_pack("spiel", entries)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto written = extract(dir / "p.sk2", "spiel", dir / "x", c.name);
        if (c.target) {
            ASSERT_TRUE(written) << written.error().to_text();
            EXPECT_EQ(*written, std::vector<Path>{dir / "x" / *c.target});
        } else {
            EXPECT_THAT(written,
                        AllOf(FailsWith(ErrorCode::INVALID_ARGUMENT,
                                        "der logische Pfad " + c.name + " verlaesst das Ausgabeverzeichnis"),
                              HasHint("logische Pfade sind relativ und nutzen den Vorwaerts-Schraegstrich")));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "x/x"));
}

// The renames a kill passes before the process dies there.
int renames_before_kill = 0;
void kill_at_rename(std::string_view) {
    if (--renames_before_kill == 0) ::raise(SIGKILL);
}

// `body` run in a child process killed, as `kill -9` would, just before its `nth` rename; whether
// it died there.
bool killed_at_rename(int nth, const std::function<void()>& body) {
    return engine_test_support::killed_in_child([&] {
        renames_before_kill = nth;
        engine_core::set_rename_hook(kill_at_rename);
        body();
    });
}

std::vector<std::string> names_in(const Path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A pack tool killed at either of its two renames leaves the old pack and table, or the new pack
// beside the old table, which listing then says and the whole extract and the edits refuse; the
// next run of a tool that writes into the folder takes the temporaries the kill left.
TEST(PackTools, AToolKilledAtEitherRenameLeavesNoTableThatPassesForThePacks) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> run;
    };
    const Case cases[] = {
        // As many entries as before, one of them another: only the names tell the table is old.
        {"create",
         [](Fixture& f) {
             std::filesystem::remove(f.dir / "src/b.txt");
             f.dir.write("src/d.txt", "dee");
             (void)tools::create("spiel", f.dir / "src", f.archive);
         }},
        {"add", [](Fixture& f) { (void)add(f.archive, "spiel", "z.txt", f.dir / "src/a-b.txt"); }},
        {"remove", [](Fixture& f) { (void)remove(f.archive, "spiel", "b.txt"); }},
    };
    for (const Case& c : cases) {
        for (int nth : {1, 2}) {
            SCOPED_TRACE(std::string(c.what) + ", killed at rename " + std::to_string(nth));
            Fixture f;
            f.create();
            const std::string pack_before = f.dir.read("out/ui.sk2");
            const std::string table_before = f.dir.read("out/ui.sk2.names");
            ASSERT_TRUE(killed_at_rename(nth, [&] { c.run(f); }));
            EXPECT_EQ(f.dir.read("out/ui.sk2.names"), table_before);
            const auto listed = list(f.archive, "spiel");
            ASSERT_TRUE(listed) << listed.error().to_text();
            if (nth == 1) {
                EXPECT_EQ(f.dir.read("out/ui.sk2"), pack_before);
                EXPECT_FALSE(listed->foreign_table);
                EXPECT_TRUE(extract(f.archive, "spiel", f.dir / "x", std::nullopt));
            } else {
                EXPECT_NE(f.dir.read("out/ui.sk2"), pack_before);
                ASSERT_TRUE(listed->foreign_table);
                EXPECT_THAT(
                    listed->foreign_table->message,
                    ::testing::StartsWith("die Namenstabelle " + (f.dir / "out/ui.sk2.names").string() +
                                          " gehoert nicht zu diesem Paket: "));
                EXPECT_EQ(listed->foreign_table->hint,
                          "neu packen, damit Paket und Namenstabelle zusammengehoeren");
                EXPECT_THAT(extract(f.archive, "spiel", f.dir / "x", std::nullopt),
                            FailsWith(ErrorCode::RECORD_PARSE_FAILED));
                EXPECT_THAT(remove(f.archive, "spiel", "a/c.txt"), FailsWith(ErrorCode::RECORD_PARSE_FAILED));
                EXPECT_EQ(f.dir.read("out/ui.sk2.names"), table_before);
            }
            EXPECT_GT(names_in(f.dir / "out").size(), 2u);
            ASSERT_TRUE(engine_test_support::ran_in_child([&] { f.create(); }));
            EXPECT_EQ(names_in(f.dir / "out"), (std::vector<std::string>{"ui.sk2", "ui.sk2.names"}));
            EXPECT_FALSE(list(f.archive, "spiel").value().foreign_table);
        }
    }
}

}  // namespace
}  // namespace engine_cli::pack::tools

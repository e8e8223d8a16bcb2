// `engine pack` as a user runs it: reports in prose and JSON, refusals on both channels.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "build_paths.hpp"
#include "engine/core/text.hpp"
#include "engine/pack/pack.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace {

using engine_test_support::Ran;
using engine_test_support::run_program;
using engine_test_support::TempDir;

Ran engine(const std::vector<std::string>& args) {
    return run_program(ENGINE_PROGRAM, args);
}

// A refusal: status 1, nothing on standard output, the error report starting with `report`.
void expect_refused(const Ran& r, const std::string& report) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(report, 0), 0u) << r.err;
}

// `pack create` of the folder `from` inside `dir` for the game "spiel".
Ran create(const TempDir& dir, std::string_view from, const std::string& archive) {
    return engine({"pack", "create", "--game", "spiel", "--from", (dir / from).string(), "--out", archive});
}

TEST(PackCommand, CreateListEditExtractInProseAndJson) {
    TempDir dir("packcmd");
    dir.write("src/b.txt", std::string(1234, 'b'));
    dir.write("src/a/c.txt", "sea");
    const std::string archive = (dir / "ui.sk2").string();

    Ran r = engine({"pack", "create", "--game", "spiel", "--from", (dir / "src").string(), "--out", archive});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "create spiel: 2 Eintraege -> " + archive + "\n  Namenstabelle " + archive + ".names\n");

    r = engine(
        {"--json", "pack", "create", "--game", "spiel", "--from", (dir / "src").string(), "--out", archive});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, R"({"tool":"create","game":"spiel","entries":2,"archive":")" + archive +
                         R"(","names":")" + archive + ".names\"}\n");

    dir.write("new.txt", "NEW");
    r = engine({"pack", "add", archive, "--game", "spiel", "--entry", "z.txt", "--file",
                (dir / "new.txt").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "add spiel: z.txt\n");
    r = engine({"--json", "pack", "replace", archive, "--game", "spiel", "--entry", "z.txt", "--file",
                (dir / "src/a/c.txt").string()});
    EXPECT_EQ(r.out, R"({"tool":"replace","game":"spiel","entry":"z.txt"})"
                     "\n");

    // The entry a/c.txt loses its table line: it is listed by its hash only.
    const std::string table = dir.read("ui.sk2.names");
    const std::string hash = engine_pack::pack::name_hash_hex(engine_pack::pack::name_hash("a/c.txt"));
    std::string kept;
    for (std::size_t start = 0; start < table.size();) {
        const std::size_t end = table.find('\n', start);
        const std::string line = table.substr(start, end - start + 1);
        if (!line.starts_with(hash)) kept += line;
        start = end + 1;
    }
    dir.write("ui.sk2.names", kept);
    r = engine({"pack", "list", archive, "--game", "spiel"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("list spiel: 3 Eintraege\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n        1234  b.txt\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n           3  " + hash + "  (nur Hash)\n"), std::string::npos) << r.out;
    r = engine({"--json", "pack", "list", archive, "--game", "spiel"});
    const auto listed = nlohmann::json::parse(r.out);
    ASSERT_EQ(listed["entries"].size(), 3u);
    bool found = false;
    for (const auto& e : listed["entries"])
        if (e["name"] == hash) found = !e["named"].get<bool>() && e["size"] == 3;
    EXPECT_TRUE(found) << r.out;
    EXPECT_EQ(r.out.substr(0, 9), R"({"tool":")");

    // Extracting everything needs the whole table; one entry does not.
    r = engine({"--json", "pack", "extract", archive, "--game", "spiel", "--out", (dir / "x").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(nlohmann::json::parse(r.out)["message"],
              "die Namenstabelle nennt 2 Eintraege, das Paket enthaelt 3");
    EXPECT_EQ(r.err, "");
    r = engine({"--json", "pack", "extract", archive, "--game", "spiel", "--out", (dir / "x").string(),
                "--entry", "z.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, R"({"tool":"extract","written":[")" + (dir / "x/z.txt").string() + "\"]}\n");
    EXPECT_EQ(dir.read("x/z.txt"), "sea");

    r = engine({"pack", "remove", archive, "--game", "spiel", "--entry", "b.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(
        r.err.rfind("[RECORD_PARSE_FAILED] die Namenstabelle nennt 2 Eintraege, das Paket enthaelt 3", 0), 0u)
        << r.err;
}

TEST(PackCommand, RefusalsInProseAndJson) {
    TempDir dir("packcmd");
    dir.write("src/a.txt", "a");
    const std::string archive = (dir / "p.sk2").string();
    ASSERT_EQ(create(dir, "src", archive).status, 0);
    dir.write("f.txt", "f");
    // A pack from elsewhere whose name would leave the output folder.
    const std::string foreign = (dir / "foreign.sk2").string();
    const std::vector<engine_pack::pack::PlainEntry> foreign_entries{{"../a.txt", {'f'}}};
    const auto foreign_bytes = engine_pack::pack::write_pack("spiel", foreign_entries);
    dir.write("foreign.sk2", std::string(foreign_bytes.begin(), foreign_bytes.end()));
    // A table that gives two entries one name.
    const std::string twice = (dir / "twice.sk2").string();
    ASSERT_EQ(create(dir, "src", twice).status, 0);
    dir.write("g.txt", "g");
    ASSERT_EQ(engine({"pack", "add", twice, "--game", "spiel", "--entry", "g.txt", "--file",
                      (dir / "g.txt").string()})
                  .status,
              0);
    const auto hash = [](std::string_view name) {
        return engine_pack::pack::name_hash_hex(engine_pack::pack::name_hash(name));
    };
    dir.write("twice.sk2.names", hash("a.txt") + "\ta.txt\n" + hash("g.txt") + "\ta.txt\n");
    // What reads as no file: a folder given as the file, a link to a folder and a FIFO inside
    // the folder packed (a FIFO without a writer would hold the read for good).
    dir.write("linked/a.txt", "a");
    std::filesystem::create_directories(dir / "linked/sub");
    std::filesystem::create_directory_symlink(dir / "linked/sub", dir / "linked/folder");
    dir.write("piped/a.txt", "a");
    ASSERT_EQ(::mkfifo((dir / "piped/pipe").c_str(), 0644), 0);
    // A link out of the folder packed would pack what it points at.
    std::filesystem::create_symlink(dir / "f.txt", dir / "src/outside");
    const std::string out = (dir / "out.sk2").string();
    struct Case {
        std::vector<std::string> args;
        std::string code;
        std::string message;
    };
    const Case cases[] = {
        {{"add", archive, "--game", "spiel", "--entry", "d.txt", "--file", (dir / "src").string()},
         "IO_READ_FAILED",
         "die Datei laesst sich nicht lesen: " + (dir / "src").string() + " (Is a directory)"},
        {{"replace", archive, "--game", "spiel", "--entry", "a.txt", "--file", (dir / "src").string()},
         "IO_READ_FAILED",
         "die Datei laesst sich nicht lesen: " + (dir / "src").string() + " (Is a directory)"},
        {{"create", "--game", "spiel", "--from", (dir / "linked").string(), "--out", out},
         "IO_READ_FAILED",
         "die Datei laesst sich nicht lesen: " + (dir / "linked/folder").string() + " (Is a directory)"},
        {{"create", "--game", "spiel", "--from", (dir / "piped").string(), "--out", out},
         "IO_READ_FAILED",
         "die Datei laesst sich nicht lesen: " + (dir / "piped/pipe").string() + " (Invalid argument)"},
        {{"create", "--game", "spiel", "--from", (dir / "src").string(), "--out", out},
         "INVALID_ARGUMENT",
         (dir / "src/outside").string() + " fuehrt nach " +
             std::filesystem::canonical(dir / "f.txt").string() + ", ausserhalb von " +
             (dir / "src").string()},
        {{"add", archive, "--game", "spiel", "--entry", "a.txt", "--file", (dir / "f.txt").string()},
         "INVALID_ARGUMENT",
         "der Eintrag a.txt ist schon im Paket"},
        {{"remove", archive, "--game", "spiel", "--entry", "b.txt"},
         "ENTITY_NOT_FOUND",
         "der Eintrag b.txt ist nicht im Paket"},
        {{"remove", archive, "--game", "other", "--entry", "a.txt"},
         "ASSET_DECRYPT_FAILED",
         "das Paket " + archive + " gehoert nicht zum Spiel \"other\""},
        {{"extract", foreign, "--game", "spiel", "--out", (dir / "x").string(), "--entry", "../a.txt"},
         "INVALID_ARGUMENT",
         "der logische Pfad ../a.txt verlaesst das Ausgabeverzeichnis"},
        {{"add", archive, "--game", "spiel", "--entry", "../evil.txt", "--file", (dir / "f.txt").string()},
         "INVALID_ARGUMENT",
         "der Eintragsname \"../evil.txt\" ist ungueltig: er hat einen Teil . oder .."},
        {{"extract", twice, "--game", "spiel", "--out", (dir / "x").string()},
         "RECORD_PARSE_FAILED",
         "die Namenstabelle nennt den Eintrag a.txt mehrmals"},
        {{"list", (dir / "none.sk2").string(), "--game", "spiel"},
         "IO_READ_FAILED",
         "die Datei laesst sich nicht lesen: " + (dir / "none.sk2").string() +
             " (No such file or directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> prose = {"pack"};
        prose.insert(prose.end(), c.args.begin(), c.args.end());
        const Ran p = engine(prose);
        EXPECT_EQ(p.status, 1);
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(p.err.rfind("[" + c.code + "] " + c.message, 0), 0u) << p.err;
        prose.insert(prose.begin(), "--json");
        const Ran j = engine(prose);
        EXPECT_EQ(j.status, 1);
        const auto error = nlohmann::json::parse(j.out);
        EXPECT_EQ(error["code"], c.code);
        EXPECT_EQ(error["message"], c.message);
    }
    // A failed read ends a create before anything is written.
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Names that mean one file, or none, never enter a pack; a pack from elsewhere that holds two
// names for one file extracts to a failure that names the second, not to a short success.
TEST(PackCommand, NamesEnterAPackOnlyWhenTheyExtractAsTheirOwnFiles) {
    TempDir dir("packcmd");
    dir.write("src/a", "a");
    const std::string archive = (dir / "p.sk2").string();
    ASSERT_EQ(create(dir, "src", archive).status, 0);
    dir.write("f.txt", "f");
    const std::string archive_before = dir.read("p.sk2");
    for (const std::string name : {"./a", "a//b", "a/", "b\x01", "b\xc2\x9b"}) {
        SCOPED_TRACE(name);
        const Ran r = engine(
            {"pack", "add", archive, "--game", "spiel", "--entry", name, "--file", (dir / "f.txt").string()});
        expect_refused(
            r, "[INVALID_ARGUMENT] der Eintragsname " + engine_core::quoted(name) + " ist ungueltig: ");
    }
    EXPECT_EQ(dir.read("p.sk2"), archive_before);
    dir.write("controls/x\x1by", "escape");
    Ran r = create(dir, "controls", (dir / "c.sk2").string());
    expect_refused(r,
                   "[INVALID_ARGUMENT] der Eintragsname \"x\\u{1b}y\" ist ungueltig: er enthaelt ein "
                   "Steuerzeichen");
    EXPECT_FALSE(std::filesystem::exists(dir / "c.sk2"));

    // Five entries, two of them the same file.
    const std::vector<engine_pack::pack::PlainEntry> entries{
        {"a", {'1'}}, {"./a", {'2'}}, {"b", {'3'}}, {"c/d", {'4'}}, {"c//d", {'5'}}};
    const auto bytes = engine_pack::pack::write_pack("spiel", entries);
    dir.write("five.sk2", std::string(bytes.begin(), bytes.end()));
    std::string table;
    for (const auto& e : entries)
        table +=
            engine_pack::pack::name_hash_hex(engine_pack::pack::name_hash(e.first)) + "\t" + e.first + "\n";
    dir.write("five.sk2.names", table);
    r = engine(
        {"pack", "extract", (dir / "five.sk2").string(), "--game", "spiel", "--out", (dir / "x").string()});
    expect_refused(r, "[INVALID_ARGUMENT] der Eintrag \"a\" ergaebe dieselbe Datei " +
                          (dir / "x/a").string() + " wie der Eintrag \"./a\"");
    EXPECT_EQ(dir.read("x/a"), "2");
}

// An entry cannot lie in a folder that is itself an entry: extracting would have to make one path
// a file and a folder. `add` refuses such a name whichever of the two it brings, naming both, and
// writes nothing.
TEST(PackCommand, AddRefusesANameWhoseFolderIsAnotherEntry) {
    TempDir dir("packcmd");
    dir.write("src/d", "d");
    dir.write("src/a.txt", "a");
    dir.write("src/f/g", "g");
    const std::string archive = (dir / "p.sk2").string();
    ASSERT_EQ(create(dir, "src", archive).status, 0);
    dir.write("new.txt", "new");
    const std::string pack_before = dir.read("p.sk2");
    const std::string table_before = dir.read("p.sk2.names");
    struct Case {
        std::string entry;
        std::string inner;
        std::string folder;
    };
    const Case cases[] = {
        {"d/e", "d/e", "d"},
        {"a.txt/x", "a.txt/x", "a.txt"},
        {"f/g/h", "f/g/h", "f/g"},
        {"f", "f/g", "f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const Ran r = engine({"--json", "pack", "add", archive, "--game", "spiel", "--entry", c.entry,
                              "--file", (dir / "new.txt").string()});
        EXPECT_EQ(r.status, 1);
        const auto error = nlohmann::json::parse(r.out);
        EXPECT_EQ(error["code"], "INVALID_ARGUMENT");
        EXPECT_EQ(error["message"], "der Eintrag " + engine_core::quoted(c.inner) + " liegt im Verzeichnis " +
                                        engine_core::quoted(c.folder) + ", das selbst ein Eintrag ist");
    }
    EXPECT_EQ(dir.read("p.sk2"), pack_before);
    EXPECT_EQ(dir.read("p.sk2.names"), table_before);
    // A name beside them, and one that only begins like them, still go in and extract whole.
    for (const std::string entry : {"d.txt", "f/h", "fg"})
        ASSERT_EQ(engine({"pack", "add", archive, "--game", "spiel", "--entry", entry, "--file",
                          (dir / "new.txt").string()})
                      .status,
                  0)
            << entry;
    const Ran r = engine({"pack", "extract", archive, "--game", "spiel", "--out", (dir / "x").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "extract spiel: 6 Dateien -> " + (dir / "x").string() + "\n");
}

// A logical name is UTF-8 text: a file whose name is not would enter under a changed name, and
// beside a folder of that changed name it would even stand for a file and a folder at once.
TEST(PackCommand, CreateRefusesAFileWhoseNameIsNotUtf8) {
    TempDir dir("packcmd");
    dir.write("src/c\xff", "one");
    dir.write("src/c\xef\xbf\xbd/x", "two");
    const std::string archive = (dir / "p.sk2").string();
    const Ran r = create(dir, "src", archive);
    expect_refused(r, "[INVALID_ARGUMENT] die Datei " + engine_core::quoted((dir / "src/c\xff").string()) +
                          " hat keinen gueltigen Eintragsnamen: er ist kein gueltiges UTF-8");
    EXPECT_FALSE(std::filesystem::exists(archive));
    EXPECT_FALSE(std::filesystem::exists(archive + ".names"));
}

// The name table's lines are checked as extraction checks them: a line that is not its name's
// hash would list one entry under another's name.
TEST(PackCommand, ListRefusesATableWhoseNamesDoNotMatch) {
    TempDir dir("packcmd");
    dir.write("src/a.txt", "a");
    dir.write("src/b.txt", "b");
    const std::string archive = (dir / "p.sk2").string();
    ASSERT_EQ(create(dir, "src", archive).status, 0);
    const auto hash = [](std::string_view name) {
        return engine_pack::pack::name_hash_hex(engine_pack::pack::name_hash(name));
    };
    dir.write("p.sk2.names", hash("a.txt") + "\tb.txt\n" + hash("b.txt") + "\ta.txt\n");
    const Ran r = engine({"--json", "pack", "list", archive, "--game", "spiel"});
    EXPECT_EQ(r.status, 1);
    const auto error = nlohmann::json::parse(r.out);
    EXPECT_EQ(error["code"], "RECORD_PARSE_FAILED");
    EXPECT_EQ(error["message"], "die Namenstabelle gibt dem Eintrag \"b.txt\" den Hash " + hash("a.txt") +
                                    ", sein Name hat den Hash " + hash("b.txt"));
}

// A pack beside the table of its earlier state (a `create` killed between its renames) is still
// listed, with a warning on standard error that the table is not the pack's; the report itself
// keeps its form in prose and JSON.
TEST(PackCommand, ListSaysWhenTheTableBesideThePackIsAnotherOnes) {
    TempDir dir("packcmd");
    dir.write("src/a.txt", "a");
    dir.write("src/b.txt", "b");
    const std::string archive = (dir / "p.sk2").string();
    ASSERT_EQ(create(dir, "src", archive).status, 0);
    const std::string old_table = dir.read("p.sk2.names");
    dir.write("src/c.txt", "c");
    ASSERT_EQ(create(dir, "src", archive).status, 0);
    dir.write("p.sk2.names", old_table);
    const std::string warning = "Warnung: die Namenstabelle " + archive +
                                ".names gehoert nicht zu diesem Paket: 1 seiner Eintraege nennt sie nicht, 0 "
                                "ihrer Zeilen nennen keinen seiner Eintraege (neu packen, damit Paket und "
                                "Namenstabelle zusammengehoeren)\n";
    Ran r = engine({"pack", "list", archive, "--game", "spiel"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, warning);
    EXPECT_NE(r.out.find("list spiel: 3 Eintraege\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  (nur Hash)\n"), std::string::npos) << r.out;
    r = engine({"--json", "pack", "list", archive, "--game", "spiel"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, warning);
    EXPECT_EQ(nlohmann::json::parse(r.out)["entries"].size(), 3u);
    // The table written anew belongs again.
    ASSERT_EQ(create(dir, "src", archive).status, 0);
    r = engine({"pack", "list", archive, "--game", "spiel"});
    EXPECT_EQ(r.err, "");
}

// A pack whose table cannot be written (a full disk; here the file size limit, which ignoring
// SIGXFSZ turns into the same failed write) leaves the earlier pack and table whole.
TEST(PackCommand, ACreateThatCannotWriteItsTableLeavesTheEarlierPackWhole) {
    TempDir dir("packcmd");
    dir.write("small/a.txt", "a");
    const std::string archive = (dir / "p.sk2").string();
    ASSERT_EQ(create(dir, "small", archive).status, 0);
    const std::string pack_before = dir.read("p.sk2");
    const std::string table_before = dir.read("p.sk2.names");
    // Long names and empty files: the table outgrows the limit, the pack stays below it.
    for (int i = 0; i < 40; ++i) dir.write("big/" + std::to_string(i) + std::string(200, 'n'), "");
    const Ran r = run_program(
        "/bin/bash", {"-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" \"$@\"", ENGINE_PROGRAM, "pack", "create",
                      "--game", "spiel", "--from", (dir / "big").string(), "--out", archive});
    expect_refused(r, "[IO_WRITE_FAILED] die Datei laesst sich nicht schreiben: " + archive + ".names (");
    EXPECT_EQ(dir.read("p.sk2"), pack_before);
    EXPECT_EQ(dir.read("p.sk2.names"), table_before);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 4u);  // small, big, the pack and its table: no temporary left
    const Ran listed = engine({"pack", "list", archive, "--game", "spiel"});
    EXPECT_EQ(listed.out, "list spiel: 1 Eintraege\n           1  a.txt\n");
}

// What the pack commands write goes into the output folder as regular files: a link planted
// there is refused with its path and not written through, and a FIFO is refused without waiting
// for a reader that never comes.
TEST(PackCommand, OutputPathsTakeRegularFilesOnly) {
    TempDir dir("packcmd");
    dir.write("src/a.txt", "a");
    dir.write("src/sub/b.txt", "b");
    const std::string archive = (dir / "p.sk2").string();
    ASSERT_EQ(create(dir, "src", archive).status, 0);
    dir.write("outside/victim.txt", "victim");
    dir.write("outside/sub/b.txt", "victim");
    namespace fs = std::filesystem;
    const fs::path victim = dir / "outside/victim.txt";
    fs::create_directories(dir / "x1");
    fs::create_symlink(victim, dir / "x1/a.txt");
    fs::create_directories(dir / "x2");
    fs::create_directory_symlink(dir / "outside/sub", dir / "x2/sub");
    fs::create_directories(dir / "x3");
    ASSERT_EQ(::mkfifo((dir / "x3/a.txt").c_str(), 0644), 0);
    fs::create_directories(dir / "made");
    fs::create_symlink(victim, dir / "made/q.sk2.names");
    fs::create_directories(dir / "piped");
    ASSERT_EQ(::mkfifo((dir / "piped/q.sk2").c_str(), 0644), 0);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string create_from = (dir / "src").string();
    const Case cases[] = {
        {{"extract", archive, "--game", "spiel", "--out", (dir / "x1").string()},
         "die Datei laesst sich nicht schreiben: " + (dir / "x1/a.txt").string()},
        {{"extract", archive, "--game", "spiel", "--out", (dir / "x2").string()},
         "das Verzeichnis laesst sich nicht anlegen: " + (dir / "x2/sub").string()},
        {{"extract", archive, "--game", "spiel", "--out", (dir / "x3").string(), "--entry", "a.txt"},
         "die Datei laesst sich nicht schreiben: " + (dir / "x3/a.txt").string()},
        {{"create", "--game", "spiel", "--from", create_from, "--out", (dir / "made/q.sk2").string()},
         "die Datei laesst sich nicht schreiben: " + (dir / "made/q.sk2.names").string()},
        {{"create", "--game", "spiel", "--from", create_from, "--out", (dir / "piped/q.sk2").string()},
         "die Datei laesst sich nicht schreiben: " + (dir / "piped/q.sk2").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"pack"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Ran r = engine(args);
        expect_refused(r, "[IO_WRITE_FAILED] " + c.message + " (");
    }
    EXPECT_EQ(dir.read("outside/victim.txt"), "victim");
    EXPECT_EQ(dir.read("outside/sub/b.txt"), "victim");
    EXPECT_TRUE(fs::is_symlink(dir / "x1/a.txt"));
    EXPECT_EQ(fs::status(dir / "x3/a.txt").type(), fs::file_type::fifo);
    EXPECT_FALSE(fs::exists(dir / "made/q.sk2"));
}

}  // namespace

// `engine pack` as a user runs it: reports in prose and JSON, refusals on both channels.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "build_paths.hpp"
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
    ASSERT_EQ(
        engine({"pack", "create", "--game", "spiel", "--from", (dir / "src").string(), "--out", archive})
            .status,
        0);
    dir.write("f.txt", "f");
    // A pack from elsewhere whose name would leave the output folder.
    const std::string foreign = (dir / "foreign.sk2").string();
    const std::vector<engine_pack::pack::PlainEntry> foreign_entries{{"../a.txt", {'f'}}};
    const auto foreign_bytes = engine_pack::pack::write_pack("spiel", foreign_entries);
    dir.write("foreign.sk2", std::string(foreign_bytes.begin(), foreign_bytes.end()));
    // A table that gives two entries one name.
    const std::string twice = (dir / "twice.sk2").string();
    ASSERT_EQ(engine({"pack", "create", "--game", "spiel", "--from", (dir / "src").string(), "--out", twice})
                  .status,
              0);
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
         "die Namenstabelle gibt dem Eintrag \"a.txt\" den Hash " + hash("g.txt") +
             ", sein Name hat den Hash " + hash("a.txt")},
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

}  // namespace

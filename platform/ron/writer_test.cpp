#include "platform/ron/writer.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/ron/messages.hpp"
#include "platform/ron/reader.hpp"

namespace platform_ron {
namespace {

TEST(RonWriter, NamelessRecordsWithLineFeedsAndEscapedTexts) {
    Writer w(pretty("\n", false));
    w.begin_record("Manifest");
    w.field("engine_version"), w.string("1.0");
    w.field("build_compat_hash"), w.integer(std::uint64_t{18446744073709551615u});
    w.field("files");
    w.begin_list();
    w.begin_record("FileEntry");
    w.field("path"), w.string("a/b.txt");
    w.field("size"), w.integer(3);
    w.end_record();
    w.end_list();
    w.field("pack_entries");
    w.begin_list();
    w.end_list();
    w.field("launcher_config");
    w.begin_some();
    w.string("(\n  name: \"Kalmor\",\tü\n)");
    w.end_some();
    w.field("signature"), w.none();
    w.end_record();
    EXPECT_EQ(*w.finish(), R"x((
    engine_version: "1.0",
    build_compat_hash: 18446744073709551615,
    files: [
        (
            path: "a/b.txt",
            size: 3,
        ),
    ],
    pack_entries: [],
    launcher_config: Some("(\n  name: \"Kalmor\",\tü\n)"),
    signature: None,
))x");
}

TEST(RonWriter, EscapingByCategory) {
    struct Case {
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        {"zurück wählen", "\"zurück wählen\""},
        {std::string("\0\t\n\r\"'\\", 7), R"("\0\t\n\r\"\'\\")"},
        {"a\u200Bb", R"("a\u{200b}b")"},  // format character
        {"e\u0301", R"("e\u{301}")"},     // combining mark
        {"x\u00A0y", R"("x\u{a0}y")"},    // a space other than the plain one
        {"\u2028", R"("\u{2028}")"},      // line separator
        {"\x7f", R"("\u{7f}")"},
        {"\xff", "\"\uFFFD\""},  // not UTF-8
        {"Ωmega 😀", "\"Ωmega 😀\""},
    };
    for (const Case& c : cases) {
        std::string out;
        append_ron_string(out, c.text);
        EXPECT_EQ(out, c.written) << c.written;
        if (c.text != "\xff") {
            auto back = read_document<std::string>(out, [](Reader& r) { return r.read_string(); });
            ASSERT_TRUE(back) << back.error().to_string();
            EXPECT_EQ(*back, c.text);
        }
    }
    std::string ch;
    append_ron_char(ch, U'\'');
    EXPECT_EQ(ch, R"('\'')");
}

TEST(RonWriter, CompactFormOnOneLine) {
    Writer w(compact());
    w.begin_record("PluginManifest");
    w.field("plugins");
    w.begin_list();
    for (const char* id : {"update", "cheat\"box"}) {
        w.begin_record("ManifestEntry");
        w.field("id"), w.string(id);
        w.field("kind"), w.integer(0);
        w.field("version"), w.string("0.1.0");
        w.field("build_compat_hash"), w.integer(std::uint64_t{42});
        w.end_record();
    }
    w.end_list();
    w.end_record();
    EXPECT_EQ(
        *w.finish(),
        R"((plugins: [(id: "update", kind: 0, version: "0.1.0", build_compat_hash: 42), (id: "cheat\"box", kind: 0, version: "0.1.0", build_compat_hash: 42)]))");
}

TEST(RonWriter, MapsOptionalRecordsAndNumbers) {
    Writer w(pretty("\n", true));
    w.begin_record("Node");
    w.field("id"), w.none();
    w.field("repeat");
    w.begin_some();
    w.begin_record("Repeat");
    w.field("source"), w.string("rows");
    w.field("example");
    w.begin_list();
    w.begin_map();
    w.string("name"), w.string("a");
    w.string("score"), w.string("7");
    w.end_map();
    w.end_list();
    w.end_record();
    w.end_some();
    w.field("floats");
    w.begin_tuple();
    w.f32(1.0f), w.f32(0.1f), w.f64(1e-7), w.f64(-2.5), w.f32(NAN), w.f64(-INFINITY);
    w.end_tuple();
    w.field("color"), w.begin_newtype("Color"), w.integer(-3), w.end_newtype();
    w.field("a.b"), w.character(U'ü');
    w.end_record();
    EXPECT_EQ(*w.finish(), R"(Node(
    id: None,
    repeat: Some(Repeat(
        source: "rows",
        example: [
            {
                "name": "a",
                "score": "7",
            },
        ],
    )),
    floats: (1.0, 0.1, 0.0000001, -2.5, NaN, -inf),
    color: Color(-3),
    r#a.b: 'ü',
))");
}

TEST(RonWriter, Failures) {
    Writer deep(pretty("\n", false));
    for (int i = 0; i < 129; ++i) deep.begin_list();
    for (int i = 0; i < 129; ++i) deep.end_list();
    auto d = deep.finish();
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().to_string(),
              "Exceeded recursion limit, try increasing `WriterSettings::recursion_limit` of the RON writer");

    Writer shallow(pretty("\n", false));
    for (int i = 0; i < 128; ++i) shallow.begin_list();
    for (int i = 0; i < 128; ++i) shallow.end_list();
    EXPECT_TRUE(shallow.finish());

    Writer bad(pretty("\n", true));
    bad.begin_record("Node");
    bad.field("two words");
    bad.integer(1);
    bad.end_record();
    EXPECT_EQ(bad.finish().error().to_string(), "Invalid identifier \"two words\"");
}

}  // namespace
}  // namespace platform_ron

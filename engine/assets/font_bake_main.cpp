// engine_font_bake: the build step that bakes the fonts the program carries. It writes the eight
// sealed sheet images, the five per-size UI font files and the advance tables of the
// proportional sheets as C++ (font_advances.inc) into one folder, and prints what it did.
//
//     engine_font_bake OUT_DIR --dejavu-mono F --dejavu-sans F --manrope F --manrope-bold F
//                      --manrope-regular F --jetbrains-mono F --plex-sans F

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/file_read.hpp"
#include "engine/assets/font_bake.hpp"
#include "engine/assets/image_bake.hpp"
#include "engine/core/error.hpp"

namespace {

using engine_assets::BakedSheet;
using engine_assets::Bytes;
using engine_core::Result;

// These names serve twice: with `--` in front they are the accepted flags, and bare they are the
// keys run() looks up in `fonts`. A name changed here must change in run() too, because map::at
// throws on an unknown key.
constexpr std::string_view FACES[] = {"dejavu-mono",     "dejavu-sans",    "manrope",  "manrope-bold",
                                      "manrope-regular", "jetbrains-mono", "plex-sans"};

// Expects main to fill `out` and `fonts` before run(). `advances` grows by one line of C++ per
// table() call and is written out last.
struct Baker {
    std::filesystem::path out;
    std::map<std::string, Bytes, std::less<>> fonts;
    std::string advances;

    Result<void> write(std::string_view name, std::span<const std::uint8_t> bytes) {
        ENGINE_TRY(engine_assets::write_baked_file(out, name, bytes));
        return {};
    }
    Result<void> write_image(std::string_view name, const engine_core::Rgba8Image& image) {
        return write(name, engine_assets::write_baked_image(image));
    }
    // The doubled braces print as literal ones, so values 5 and 7 give `= {5, 7};`. The list may
    // hold at most 510 entries, or the generated array would not compile.
    void table(std::string_view name, const std::vector<std::uint8_t>& values) {
        advances += fmt::format("constexpr std::array<std::uint8_t, 510> {} = {{{}}};\n", name,
                                fmt::join(values, ", "));
    }
    // Dereferencing char_for_cell relies on the bakers listing only cells below 510, which always
    // have a character. A code of 0xE9 prints as U+00E9.
    void say_missing(std::string_view file, const std::vector<std::uint32_t>& missing) {
        if (missing.empty()) return;
        std::vector<std::string> cells;
        for (std::uint32_t cell : missing)
            cells.push_back(fmt::format("{} (U+{:04X})", cell,
                                        static_cast<std::uint32_t>(*engine_assets::char_for_cell(cell))));
        // The name is printed by length because a string_view need not end in a null. The joined
        // text is a temporary that lives until printf returns.
        std::printf("engine_font_bake: %.*s draws %zu missing cells as the box: %s\n",
                    static_cast<int>(file.size()), file.data(), missing.size(),
                    fmt::format("{}", fmt::join(cells, ", ")).c_str());
    }

    // Needs a sheet that still has its advances; bake_font_sheet clears them, so its sheets go
    // straight to write_image instead.
    Result<void> proportional(std::string_view file, const BakedSheet& sheet, std::string_view table_name) {
        say_missing(file, sheet.missing);
        table(table_name, sheet.advances);
        return write_image(file, sheet.image);
    }
    Result<void> per_size(std::string_view file, std::string_view face, bool tall) {
        std::vector<std::uint32_t> missing;
        // Missing characters become boxes here, pixels count from half coverage, and no thickening
        // pass runs. `missing` is filled from the first size only, so a cell is reported once and
        // not ten times.
        const Bytes bytes = ENGINE_TRY(
            engine_assets::bake_ui_px_font(fonts.at(std::string(face)), tall, true, 0.5f, 0, &missing));
        say_missing(file, missing);
        return write(file, bytes);
    }

    Result<void> run() {
        const auto& mono = fonts.at("dejavu-mono");
        const auto& sans = fonts.at("dejavu-sans");
        const auto& manrope = fonts.at("manrope");
        const auto& jetbrains = fonts.at("jetbrains-mono");
        const auto& plex = fonts.at("plex-sans");
        // At 15 px the thinnest strokes cover no pixel by half; the 2x sheets keep them anyway.
        constexpr auto thin = engine_assets::StrokeRule::KeepThin;
        // With `false`, one character absent from this face fails the bake and so ends the run;
        // the next sheet tolerates gaps and reports them.
        ENGINE_TRY(write_image("dejavu-mono.image",
                               ENGINE_TRY(engine_assets::bake_font_sheet(mono, false, thin)).image));
        const BakedSheet jb = ENGINE_TRY(engine_assets::bake_font_sheet(jetbrains, true, thin));
        say_missing("jetbrains-mono.image", jb.missing);
        ENGINE_TRY(write_image("jetbrains-mono.image", jb.image));
        ENGINE_TRY(proportional("dejavu-sans.image", ENGINE_TRY(engine_assets::bake_sans_sheet(sans, thin)),
                                "SANS_ADVANCES_BAKED"));
        ENGINE_TRY(proportional("manrope.image", ENGINE_TRY(engine_assets::bake_manrope_sheet(manrope, thin)),
                                "MANROPE_ADVANCES_BAKED"));
        // bake_manrope_sheet works with whatever face it is given; it is used here because it
        // draws missing characters as boxes, where bake_sans_sheet would fail.
        ENGINE_TRY(proportional("plex-sans.image", ENGINE_TRY(engine_assets::bake_manrope_sheet(plex, thin)),
                                "PLEX_SANS_ADVANCES_BAKED"));
        ENGINE_TRY(proportional("manrope-2x.image",
                                ENGINE_TRY(engine_assets::bake_sans_sheet_2x(manrope, true, 0.5f, 0)),
                                "MANROPE_2X_ADVANCES_BAKED"));
        ENGINE_TRY(proportional("plex-sans-2x.image",
                                ENGINE_TRY(engine_assets::bake_sans_sheet_2x(plex, true, 0.5f, 0)),
                                "PLEX_SANS_2X_ADVANCES_BAKED"));
        // Although its 15 px sheet has no advance table, the 2x sheet of this face uses the
        // left-aligned layout, so it gets one.
        ENGINE_TRY(proportional("jetbrains-mono-2x.image",
                                ENGINE_TRY(engine_assets::bake_sans_sheet_2x(jetbrains, true, 0.5f, 0)),
                                "JETBRAINS_MONO_2X_ADVANCES_BAKED"));
        // `tall` changes the cell shape: at 11 px a tall cell is 12 x 13 pixels, a plain one 10 x
        // 11.
        ENGINE_TRY(per_size("manrope-px.uifont", "manrope", true));
        ENGINE_TRY(per_size("manrope-bold-px.uifont", "manrope-bold", true));
        ENGINE_TRY(per_size("manrope-regular-px.uifont", "manrope-regular", true));
        ENGINE_TRY(per_size("plex-sans-px.uifont", "plex-sans", false));
        ENGINE_TRY(per_size("jetbrains-mono-px.uifont", "jetbrains-mono", false));
        // Must follow every proportional() call, since each adds its table to `advances`.
        const std::string text =
            "// Advance tables of the baked proportional sheets; written by engine_font_bake.\n" + advances;
        return write("font_advances.inc",
                     std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
};

// Gives exit status 2 for a wrong command line; failed reads and bakes give 1.
int usage() {
    std::fprintf(stderr, "usage: engine_font_bake OUT_DIR");
    for (std::string_view face : FACES)
        std::fprintf(stderr, " --%.*s FILE", static_cast<int>(face.size()), face.data());
    std::fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const auto start = std::chrono::steady_clock::now();
    // Seven faces make 16 arguments, so `argv[i + 1]` below always exists. Flag pairs may come in
    // any order.
    if (argc != 2 + 2 * static_cast<int>(std::size(FACES))) return usage();
    Baker baker;
    baker.out = argv[1];
    for (int i = 2; i < argc; i += 2) {
        const std::string_view flag = argv[i];
        bool known = false;
        for (std::string_view face : FACES) known = known || flag == fmt::format("--{}", face);
        if (!known) return usage();
        auto bytes = engine_assets::read_whole_file(argv[i + 1], engine_assets::FileKind::BakeSource);
        if (!bytes) {
            std::fprintf(stderr, "engine_font_bake: cannot read %s: %s\n", argv[i + 1],
                         bytes.error().message().c_str());
            return 1;
        }
        baker.fonts[std::string(flag.substr(2))] = Bytes(bytes->begin(), bytes->end());
    }
    // A repeated flag overwrites its entry, leaving six fonts for seven pairs. Passing this check
    // means every lookup in run() succeeds.
    if (baker.fonts.size() != std::size(FACES)) return usage();
    std::error_code ec;
    std::filesystem::create_directories(baker.out, ec);
    if (auto done = baker.run(); !done) {
        std::fprintf(stderr, "engine_font_bake: %s\n", done.error().to_text().c_str());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 13 is eight sheet images plus five per-size fonts, without font_advances.inc; it is a
    // literal, so adding an output means changing it by hand.
    std::printf("engine_font_bake: baked 13 font files into %s in %.2f s\n", baker.out.string().c_str(),
                seconds);
    return 0;
}

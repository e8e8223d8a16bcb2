/*
 * Turns the RON text of a szenario script into a `Scenario`. `read_script` loads the file and
 * checks size and encoding, `parse_script` runs the RON reader over the text, and `read_scenario`
 * descends through the smaller readers for inputs, checkpoints and steps. Record readers pair a
 * spec with a callback that receives a field's index in that spec, so the order of names in a spec
 * and the branches of its reader must change together. Errors pass upward through `ENGINE_TRY`
 * until `parse_script` adds the path.
 */
#include "engine/cli/runs/playthrough.hpp"

#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "engine/sim/command_ron.hpp"
#include "platform/ron/reader.hpp"

namespace engine_cli::playthrough {
namespace {

using platform_ron::Error;
using platform_ron::Reader;
using platform_ron::RecordSpec;
using Read = engine_core::Result<void, Error>;

// Built on the first call and shared afterwards; the returned reference stays valid because the
// object is static. The other spec functions work the same way.
const RecordSpec& scenario_spec() {
    // The last list refers to fields by index, here 0 and 1 for `name` and `scene`. Moving a field
    // means renumbering it here as well as in the switch of `read_scenario`.
    static const RecordSpec SPEC{"Szenario", {"name", "scene", "inputs", "checkpoints", "steps"}, {0, 1}};
    return SPEC;
}
const RecordSpec& input_spec() {
    static const RecordSpec SPEC = platform_ron::all_required("InputStep", {"tick", "player", "command"});
    return SPEC;
}
const RecordSpec& checkpoint_spec() {
    static const RecordSpec SPEC{"Checkpoint", {"tick", "render", "expect"}, {0}};
    return SPEC;
}
const RecordSpec& step_spec() {
    static const RecordSpec SPEC{"Schritt", {"aktion", "render", "expect"}, {0}};
    return SPEC;
}
const RecordSpec& expect_spec() {
    static const RecordSpec SPEC{"Expect", {"entities", "checksum"}, {}};
    return SPEC;
}
const platform_ron::EnumSpec& action_spec() {
    // Position decides the case in `read_action`: `Vorlauf` is 0, `Befehl` 1, `Klick` 2 and `Pick`
    // 3.
    static const platform_ron::EnumSpec SPEC{"Action", {"Vorlauf", "Befehl", "Klick", "Pick"}};
    return SPEC;
}
// The record variants' fields: the variant's name stands in the record's place in messages.
const RecordSpec& befehl_spec() {
    static const RecordSpec SPEC = platform_ron::all_required("", {"player", "command"});
    return SPEC;
}
const RecordSpec& klick_spec() {
    static const RecordSpec SPEC = platform_ron::all_required("", {"widget", "player"});
    return SPEC;
}
const RecordSpec& pick_spec() {
    static const RecordSpec SPEC = platform_ron::all_required("", {"cell_x", "cell_y", "player"});
    return SPEC;
}

Read read_command(Reader& r, std::string_view record, engine_sim::Command& out) {
    auto command = ENGINE_TRY(engine_sim::read_command_ron(r, record));
    // Reached only when the command was read in full; on an error `ENGINE_TRY` has returned
    // already and `out` keeps its old value.
    out = std::move(command);
    return {};
}

Read read_expect(Reader& r, Expect& out) {
    return r.read_record(expect_spec(), [&](Reader& fr, std::size_t field) -> Read {
        if (field == 0) return fr.read_into(out.entities);
        return fr.read_into(out.checksum);
    });
}

// Each case fills a local variant and assigns it to `out` last, so a payload that fails halfway
// never leaves a half-filled action behind.
Read read_action(Reader& r, Action& out) {
    return r.read_enum(action_spec(), [&](Reader& er, std::size_t variant) -> Read {
        switch (variant) {
            case 0: {
                action::Vorlauf v;
                // A newtype payload is a bare value, as in `Vorlauf(30)`, while the other variants
                // carry named fields, as in `Pick(cell_x: 3, cell_y: 4, player: 0)`.
                ENGINE_TRY(er.read_newtype_payload([&](Reader& nr) { return nr.read_into(v.count); }));
                out = v;
                return {};
            }
            case 1: {
                action::Befehl b;
                ENGINE_TRY(er.read_struct_payload(befehl_spec(), [&](Reader& fr, std::size_t field) -> Read {
                    if (field == 0) return fr.read_into(b.player);
                    // The variant's name is passed by hand because `befehl_spec` has an empty
                    // record name.
                    return read_command(fr, "Befehl", b.command);
                }));
                out = std::move(b);
                return {};
            }
            case 2: {
                action::Klick k;
                ENGINE_TRY(er.read_struct_payload(klick_spec(), [&](Reader& fr, std::size_t field) -> Read {
                    if (field == 0) return fr.read_into(k.widget);
                    return fr.read_into(k.player);
                }));
                out = k;
                return {};
            }
            // Index 3, `Pick`, lands here. A variant added to `action_spec` needs its own case
            // above, or it would be read as a `Pick`.
            default: {
                action::Pick p;
                ENGINE_TRY(er.read_struct_payload(pick_spec(), [&](Reader& fr, std::size_t field) -> Read {
                    if (field == 0) return fr.read_into(p.cell_x);
                    if (field == 1) return fr.read_into(p.cell_y);
                    return fr.read_into(p.player);
                }));
                out = p;
                return {};
            }
        }
    });
}

Read read_input(Reader& r, InputStep& out) {
    return r.read_record(input_spec(), [&](Reader& fr, std::size_t field) -> Read {
        if (field == 0) return fr.read_into(out.tick);
        if (field == 1) return fr.read_into(out.player);
        return read_command(fr, "InputStep", out.command);
    });
}

Read read_checkpoint(Reader& r, Checkpoint& out) {
    return r.read_record(checkpoint_spec(), [&](Reader& fr, std::size_t field) -> Read {
        if (field == 0) return fr.read_into(out.tick);
        if (field == 1) return fr.read_into(out.render);
        return read_expect(fr, out.expect);
    });
}

Read read_step(Reader& r, Step& out) {
    return r.read_record(step_spec(), [&](Reader& fr, std::size_t field) -> Read {
        if (field == 0) return read_action(fr, out.aktion);
        if (field == 1) return fr.read_into(out.render);
        return read_expect(fr, out.expect);
    });
}

// Reads a list element by element; `T` must be default-constructible, since `element` fills an
// existing value.
template <class T, class F>
Read read_list_of(Reader& r, std::vector<T>& out, F&& element) {
    return r.read_list([&](Reader& lr) -> Read {
        T value;
        ENGINE_TRY(element(lr, value));
        // Appended only after the element was read completely. If a later one fails, the earlier
        // ones stay in `out`, which does no harm here because `read_scenario` then drops its whole
        // local `Scenario`.
        out.push_back(std::move(value));
        return {};
    });
}

engine_core::Result<Scenario, Error> read_scenario(Reader& r) {
    Scenario s;
    ENGINE_TRY(r.read_record(scenario_spec(), [&](Reader& fr, std::size_t field) -> Read {
        switch (field) {
            case 0:
                return fr.read_into(s.name);
            case 1:
                return fr.read_into(s.scene);
            case 2:
                return read_list_of(fr, s.inputs, read_input);
            case 3:
                return read_list_of(fr, s.checkpoints, read_checkpoint);
            // Index 4, `steps`.
            default:
                return read_list_of(fr, s.steps, read_step);
        }
    }));
    return s;
}

}  // namespace

// Opens no file: `path` serves only the error text, so a script held in memory can be parsed under
// any label.
Result<Scenario> parse_script(std::string_view text, std::string_view path) {
    platform_ron::Options options;
    // Caps how deep values may nest, so that extreme nesting ends in an error and not in an
    // exhausted stack.
    options.recursion_limit = 128;
    auto script = platform_ron::read_document<Scenario>(text, read_scenario, options);
    if (!script) return engine_core::fail(engine_sim::szenario_ron_error(path, script.error()));
    return std::move(*script);
}

// An unreadable file, one over `MAX_SCRIPT_FILE` and one that is not UTF-8 all give
// `ASSET_MISSING`; syntax errors come from `parse_script` instead.
Result<Scenario> read_script(const std::filesystem::path& path) {
    const std::string shown = path.string();
    auto bytes = engine_core::read_file(path, MAX_SCRIPT_FILE);
    if (!bytes)
        return engine_core::fail(
            engine_core::ErrorCode::ASSET_MISSING,
            "cannot read the szenario " + shown + ": " +
                engine_core::read_error_text(bytes.error(), MAX_SCRIPT_FILE, "a szenario"));
    // Checked before parsing, so a binary file is reported as unreadable text and not as a RON
    // syntax error at some odd position.
    if (!engine_core::is_valid_utf8(*bytes))
        return engine_core::fail(
            engine_core::ErrorCode::ASSET_MISSING,
            "cannot read the szenario " + shown + ": stream did not contain valid UTF-8");
    // Both arguments are passed as views; `bytes` and `shown` outlive the call, and the `Scenario`
    // is returned by value.
    return parse_script(*bytes, shown);
}

}  // namespace engine_cli::playthrough

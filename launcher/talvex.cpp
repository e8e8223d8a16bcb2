/*
 * Describes how component rows, their kind and status, and the two update summaries are read from
 * and written to RON. Each type has one shared table of names or fields that serves both
 * directions, so the two cannot drift apart. The status needs its own pair of functions because
 * one of its variants carries fields; component_record joins that pair into a codec, and the
 * whole-document record in turn embeds the row and summary records.
 */
#include "launcher/talvex.hpp"

#include <array>

#include "launcher/talvex_ron.hpp"

namespace launcher::talvex {
namespace {

using platform_ron::Error;
using platform_ron::field;
using platform_ron::Reader;
using platform_ron::Record;
using platform_ron::required;
using platform_ron::Result;
using platform_ron::Writer;

// The position of a name stands for the variant, so the order must follow ComponentKind. Swapping
// two names would make documents already written read back as the wrong kind.
constexpr std::array<std::string_view, 5> KIND_NAMES = {"Engine", "Toolchain", "Launcher", "GameSource",
                                                        "Game"};

// A static inside a function is built on first use, once even with several threads, so records
// that refer to each other across source files do not depend on the order of static
// initialisation.
const Record<ComponentStatus::Updating>& updating_fields() {
    using U = ComponentStatus::Updating;
    // A variant's fields: no record name of their own.
    static const Record<U> record{"",
                                  {
                                      required("done_bytes", &U::done_bytes),
                                      required("total_bytes", &U::total_bytes),
                                      required("bytes_per_sec", &U::bytes_per_sec),
                                      required("eta_seconds", &U::eta_seconds),
                                  }};
    return record;
}

}  // namespace

const platform_ron::EnumSpec& component_kind_spec() {
    static const platform_ron::EnumSpec spec{
        "ComponentKind", {KIND_NAMES.begin(), KIND_NAMES.end()}, /*plain_identifier_error=*/true};
    return spec;
}

// This order is relied on twice: read_component_status switches on the index, and
// write_component_status looks the name up by the index of the std::variant. A new state has to go
// in the same place in all three.
const platform_ron::EnumSpec& component_status_spec() {
    static const platform_ron::EnumSpec spec{
        "ComponentStatus", {"Current", "UpdateAvailable", "Updating"}, /*plain_identifier_error=*/true};
    return spec;
}

Result<void, Error> read_component_status(Reader& r, ComponentStatus& out) {
    return r.read_enum(component_status_spec(), [&](Reader& vr, std::size_t index) -> Result<void, Error> {
        switch (index) {
            case 0:
                out.state = ComponentStatus::Current{};
                return {};
            case 1:
                out.state = ComponentStatus::UpdateAvailable{};
                return {};
            // Index 2, Updating. Its fields are read into a local value first and assigned to out
            // only after that has succeeded, so a bad field leaves no half-filled status.
            default: {
                ComponentStatus::Updating u;
                ENGINE_TRY(updating_fields().read_payload(vr, u));
                out.state = u;
                return {};
            }
        }
    });
}

void write_component_status(Writer& w, const ComponentStatus& status) {
    // Updating is the variant with a payload and is written with its fields. The others are bare
    // names: UpdateAvailable is alternative 1 and so takes the second name of the spec.
    if (const auto* u = std::get_if<ComponentStatus::Updating>(&status.state))
        updating_fields().write_variant(w, "Updating", *u);
    else
        w.unit_variant(component_status_spec().variants.at(status.state.index()));
}

// Only dev is a plain field rather than a required one, so a row may leave it out and keep the
// default of false.
const Record<Component>& component_record() {
    static const Record<Component> record{
        "Component",
        {
            required("id", &Component::id),
            required("label", &Component::label),
            required("sublabel", &Component::sublabel),
            required("mono", &Component::mono),
            required("current", &Component::current),
            required("newest", &Component::newest),
            required("kind", &Component::kind, component_kind_codec()),
            required("status", &Component::status,
                     platform_ron::codec<ComponentStatus>(read_component_status, write_component_status)),
            field("dev", &Component::dev),
        }};
    return record;
}

const Record<UpdatesSummary>& updates_summary_record() {
    static const Record<UpdatesSummary> record{"UpdatesSummary",
                                               {
                                                   required("count", &UpdatesSummary::count),
                                                   required("megabytes", &UpdatesSummary::megabytes),
                                               }};
    return record;
}

// Its fields are all required, but the document wraps the record in optional_of, so the summary as
// a whole may be missing.
const Record<UpdatingSummary>& updating_summary_record() {
    static const Record<UpdatingSummary> record{"UpdatingSummary",
                                                {
                                                    required("in_progress", &UpdatingSummary::in_progress),
                                                    required("done_bytes", &UpdatingSummary::done_bytes),
                                                    required("total_bytes", &UpdatingSummary::total_bytes),
                                                }};
    return record;
}

}  // namespace launcher::talvex

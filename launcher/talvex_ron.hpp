#pragma once
// The RON field tables of the component rows and summaries, for the documents that carry them.
// Each table drives both the reader and the writer:
//
//     platform_ron::Writer w(platform_ron::pretty("\r\n", false));
//     component_record().write(w, row);   // (id: "studio", ..., status: Current, dev: false)
//     auto back = platform_ron::read_document<Component>(text, [](platform_ron::Reader& r) {
//         return component_record().read(r);
//     });
//
// Rows may carry their type name `Component`, fields come in any order, unknown fields are
// skipped, and every field but `dev` must be given. Variant names must be identifiers: a number
// or a quoted text where one is expected fails with "Expected identifier".

#include "launcher/talvex.hpp"
#include "platform/ron/fields.hpp"

namespace launcher::talvex {

const platform_ron::EnumSpec& component_kind_spec();
const platform_ron::EnumSpec& component_status_spec();

// `Current`, `UpdateAvailable` or `Updating(done_bytes: .., total_bytes: .., bytes_per_sec: ..,
// eta_seconds: ..)`.
platform_ron::Result<void, platform_ron::Error> read_component_status(platform_ron::Reader& r,
                                                                      ComponentStatus& out);
void write_component_status(platform_ron::Writer& w, const ComponentStatus& status);

const platform_ron::Record<Component>& component_record();
const platform_ron::Record<UpdatesSummary>& updates_summary_record();
const platform_ron::Record<UpdatingSummary>& updating_summary_record();

// The kind as a field's codec: `field("kind", &T::kind, component_kind_codec())`.
inline platform_ron::UnitEnumCodec<ComponentKind> component_kind_codec() {
    return platform_ron::unit_enum<ComponentKind>(component_kind_spec());
}

}  // namespace launcher::talvex

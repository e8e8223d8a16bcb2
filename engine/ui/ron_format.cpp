// The node text form: reading through field tables and the shared RON reader, writing in the
// one pretty layout (record names, four spaces, LF) that makes the text canonical.
#include <cstddef>
#include <type_traits>
#include <utility>

#include "engine/ui/node.hpp"
#include "platform/ron/fields.hpp"

namespace engine_ui {
namespace {

using engine_core::Result;
using platform_ron::EnumSpec;
using platform_ron::Error;
using platform_ron::field;
using platform_ron::field_when_some;
using platform_ron::list_of;
using platform_ron::optional_of;
using platform_ron::Reader;
using platform_ron::Record;
using platform_ron::required;
using platform_ron::unit_enum;
using platform_ron::Writer;
namespace w = widget;

constexpr std::size_t NESTING_LIMIT = 128;

const EnumSpec DIR{"Dir", {"Column", "Row", "Stack"}};
const EnumSpec ALIGN{"Align", {"Start", "Center", "End", "Stretch"}};
const EnumSpec JUSTIFY{"Justify", {"Start", "Center", "End", "SpaceBetween"}};
const EnumSpec ANCHOR{"Anchor", {"Flow", "ViewportCenter"}};
const EnumSpec SIZE{"Size", {"Auto", "Fixed", "Grow"}};
const EnumSpec TRACK{"Track", {"Fixed", "Grow", "Auto"}};

// `Size` and `Track`: a bare unit variant or a variant with one number in parentheses.
template <class T>
auto sized_enum(const EnumSpec& spec) {
    return platform_ron::codec<T>(
        [&spec](Reader& r, T& out) -> Result<void, Error> {
            return r.read_enum(spec, [&](Reader& pr, std::size_t index) -> Result<void, Error> {
                out.kind = static_cast<typename T::Kind>(index);
                out.value = 0;
                if (out.kind == T::Kind::Auto) return {};
                return pr.read_newtype_payload([&](Reader& vr) { return vr.read_into(out.value); });
            });
        },
        [&spec](Writer& wr, const T& v) {
            const std::string& name = spec.variants.at(static_cast<std::size_t>(v.kind));
            if (v.kind == T::Kind::Auto) return wr.unit_variant(name);
            wr.begin_variant_newtype(name);
            wr.integer(v.value);
            wr.end_newtype();
        });
}
const auto SIZE_CODEC = sized_enum<Size>(SIZE);
const auto TRACK_CODEC = sized_enum<Track>(TRACK);

const Record<Sizing> SIZING{"Sizing",
                            {
                                required("width", &Sizing::width, SIZE_CODEC),
                                required("height", &Sizing::height, SIZE_CODEC),
                                required("min_w", &Sizing::min_w),
                                required("min_h", &Sizing::min_h),
                                required("max_w", &Sizing::max_w),
                                required("max_h", &Sizing::max_h),
                            }};

const Record<Layout> LAYOUT{"Layout",
                            {
                                required("dir", &Layout::dir, unit_enum<Dir>(DIR)),
                                required("gap", &Layout::gap),
                                required("padding", &Layout::padding),
                                required("justify", &Layout::justify, unit_enum<Justify>(JUSTIFY)),
                                required("align", &Layout::align, unit_enum<Align>(ALIGN)),
                                required("sizing", &Layout::sizing, SIZING),
                                required("anchor", &Layout::anchor, unit_enum<Anchor>(ANCHOR)),
                                required("disabled", &Layout::disabled),
                                required("col", &Layout::col),
                                required("col_span", &Layout::col_span),
                                required("row", &Layout::row),
                                required("row_span", &Layout::row_span),
                            }};

// ---- widgets: the field lists of the kinds with data (the variant name names them) ----

const auto TRACKS = list_of<Track>(TRACK_CODEC);

const Record<w::Grid> GRID{
    "", {required("cols", &w::Grid::cols, TRACKS), required("rows", &w::Grid::rows, TRACKS)}};
const Record<w::Label> LABEL{
    "",
    {required("text", &w::Label::text), required("align", &w::Label::align, unit_enum<Align>(ALIGN)),
     required("wrap", &w::Label::wrap)}};
const Record<w::Image> IMAGE{
    "",
    {required("source_width", &w::Image::source_width), required("source_height", &w::Image::source_height),
     required("pixels", &w::Image::pixels)}};
const Record<w::Icon> ICON{"", {required("cell", &w::Icon::cell), required("size", &w::Icon::size)}};
const Record<w::Progress> PROGRESS{
    "", {required("value", &w::Progress::value), required("max", &w::Progress::max)}};
const Record<w::Button> BUTTON{"", {required("text", &w::Button::text)}};
const Record<w::Checkbox> CHECKBOX{"", {required("label", &w::Checkbox::label)}};
const Record<w::Switch> SWITCH{"", {required("label", &w::Switch::label)}};
const Record<w::Radio> RADIO{"",
                             {required("group", &w::Radio::group), required("choice", &w::Radio::choice),
                              required("label", &w::Radio::label)}};
const Record<w::Slider> SLIDER{"", {required("max", &w::Slider::max), required("step", &w::Slider::step)}};
const Record<w::TextInput> TEXT_INPUT{
    "",
    {required("placeholder", &w::TextInput::placeholder), required("multiline", &w::TextInput::multiline)}};
const Record<w::Dropdown> DROPDOWN{"", {required("options", &w::Dropdown::options)}};
const Record<w::List> LIST{"", {required("items", &w::List::items)}};
const Record<w::Tabs> TABS{"", {required("tabs", &w::Tabs::tabs)}};
const Record<w::Tooltip> TOOLTIP{"", {required("text", &w::Tooltip::text)}};
const Record<w::OptionPicker> OPTION_PICKER{
    "", {required("options", &w::OptionPicker::options), required("selected", &w::OptionPicker::selected)}};
const Record<w::SaveSlot> SAVE_SLOT{
    "",
    {required("title", &w::SaveSlot::title), required("lines", &w::SaveSlot::lines),
     required("filled", &w::SaveSlot::filled)}};
const Record<w::Dialog> DIALOG{"", {required("title", &w::Dialog::title)}};

const Record<w::Grid>& fields_of(const w::Grid&) {
    return GRID;
}
const Record<w::Label>& fields_of(const w::Label&) {
    return LABEL;
}
const Record<w::Image>& fields_of(const w::Image&) {
    return IMAGE;
}
const Record<w::Icon>& fields_of(const w::Icon&) {
    return ICON;
}
const Record<w::Progress>& fields_of(const w::Progress&) {
    return PROGRESS;
}
const Record<w::Button>& fields_of(const w::Button&) {
    return BUTTON;
}
const Record<w::Checkbox>& fields_of(const w::Checkbox&) {
    return CHECKBOX;
}
const Record<w::Switch>& fields_of(const w::Switch&) {
    return SWITCH;
}
const Record<w::Radio>& fields_of(const w::Radio&) {
    return RADIO;
}
const Record<w::Slider>& fields_of(const w::Slider&) {
    return SLIDER;
}
const Record<w::TextInput>& fields_of(const w::TextInput&) {
    return TEXT_INPUT;
}
const Record<w::Dropdown>& fields_of(const w::Dropdown&) {
    return DROPDOWN;
}
const Record<w::List>& fields_of(const w::List&) {
    return LIST;
}
const Record<w::Tabs>& fields_of(const w::Tabs&) {
    return TABS;
}
const Record<w::Tooltip>& fields_of(const w::Tooltip&) {
    return TOOLTIP;
}
const Record<w::OptionPicker>& fields_of(const w::OptionPicker&) {
    return OPTION_PICKER;
}
const Record<w::SaveSlot>& fields_of(const w::SaveSlot&) {
    return SAVE_SLOT;
}
const Record<w::Dialog>& fields_of(const w::Dialog&) {
    return DIALOG;
}

EnumSpec widget_spec() {
    EnumSpec spec{"Widget", {}};
    for (std::string_view name : WIDGET_KIND_NAMES) spec.variants.emplace_back(name);
    return spec;
}
const EnumSpec WIDGET = widget_spec();

template <std::size_t I>
Result<void, Error> read_kind(Reader& r, Widget& out) {
    using K = std::variant_alternative_t<I, Widget>;
    K kind{};
    if constexpr (!std::is_empty_v<K>) ENGINE_TRY(fields_of(kind).read_payload(r, kind));
    out.template emplace<I>(std::move(kind));
    return {};
}
template <std::size_t... I>
constexpr auto kind_readers(std::index_sequence<I...>) {
    return std::array<Result<void, Error> (*)(Reader&, Widget&), sizeof...(I)>{&read_kind<I>...};
}
constexpr auto KIND_READERS = kind_readers(std::make_index_sequence<std::variant_size_v<Widget>>());

const auto WIDGET_CODEC = platform_ron::codec<Widget>(
    [](Reader& r, Widget& out) -> Result<void, Error> {
        return r.read_enum(WIDGET,
                           [&](Reader& pr, std::size_t index) { return KIND_READERS[index](pr, out); });
    },
    [](Writer& wr, const Widget& v) {
        const std::string_view name = kind_name(v);
        std::visit(
            [&](const auto& kind) {
                if constexpr (std::is_empty_v<std::decay_t<decltype(kind)>>)
                    wr.unit_variant(name);
                else
                    fields_of(kind).write_variant(wr, name, kind);
            },
            v);
    });

// ---- node records ----

// Later entries of a key given twice win, as for any map read into an ordered map.
const auto DATA_ROW = platform_ron::codec<DataRow>(
    [](Reader& r, DataRow& out) -> Result<void, Error> {
        DataRow row;
        std::string key;
        ENGINE_TRY(r.read_map([&](Reader& kr) { return kr.read_into(key); },
                              [&](Reader& vr) -> Result<void, Error> {
                                  std::string value;
                                  ENGINE_TRY(vr.read_into(value));
                                  row.insert_or_assign(key, std::move(value));
                                  return {};
                              }));
        out = std::move(row);
        return {};
    },
    [](Writer& wr, const DataRow& row) {
        wr.begin_map();
        for (const auto& [key, value] : row) {
            wr.string(key);
            wr.string(value);
        }
        wr.end_map();
    });

const Record<Action> ACTION{"Action", {required("name", &Action::name), field("args", &Action::args)}};

const Record<Repeat> REPEAT{"Repeat",
                            {
                                required("source", &Repeat::source),
                                field("example", &Repeat::example, list_of<DataRow>(DATA_ROW)),
                                field_when_some("variant_key", &Repeat::variant_key),
                            }};

const Record<Node> NODE{"Node",
                        {
                            field("id", &Node::id),
                            required("widget", &Node::widget, WIDGET_CODEC),
                            required("layout", &Node::layout, LAYOUT),
                            field("style", &Node::style),
                            required("children", &Node::children, list_of(NODE)),
                            field_when_some("action", &Node::action, optional_of(ACTION)),
                            field_when_some("repeat", &Node::repeat, optional_of(REPEAT)),
                            field_when_some("variant", &Node::variant),
                        }};

}  // namespace

Result<Node, UiError> Node::from_ron(std::string_view text) {
    platform_ron::Options options;
    options.recursion_limit = NESTING_LIMIT;
    options.extensions = 0;
    // Each record, list, map, present option and enum value is one level; their elements are not.
    options.count_elements = false;
    auto node = platform_ron::read_document<Node>(
        text, [](Reader& r) { return NODE.read(r); }, options);
    if (!node) return std::unexpected(UiError{"UI-RON unlesbar: " + node.error().to_string()});
    return std::move(*node);
}

Result<std::string, UiError> Node::to_ron() const {
    platform_ron::WriterSettings settings = platform_ron::pretty("\n", true);
    settings.recursion_limit = NESTING_LIMIT;
    Writer wr(settings);
    NODE.write(wr, *this);
    auto text = wr.finish();
    if (!text) return std::unexpected(UiError{"UI-RON nicht schreibbar: " + text.error().message()});
    text->push_back('\n');
    return std::move(*text);
}

}  // namespace engine_ui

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

// The same bound goes to the reader and to the writer. A nested node costs two levels, its record
// and its children list, so the depth is used up at about 64 nodes inside each other.
constexpr std::size_t NESTING_LIMIT = 128;

// The names are the words of the text form, and they must stand in the order of the C++
// enumeration because a value and its name are matched by position. Reordering only one side would
// make existing texts read as other values. This holds for all the specs below.
const EnumSpec& dir_spec() {
    static const EnumSpec spec{"Dir", {"Column", "Row", "Stack"}};
    return spec;
}
const EnumSpec& align_spec() {
    static const EnumSpec spec{"Align", {"Start", "Center", "End", "Stretch"}};
    return spec;
}
const EnumSpec& justify_spec() {
    static const EnumSpec spec{"Justify", {"Start", "Center", "End", "SpaceBetween"}};
    return spec;
}
const EnumSpec& anchor_spec() {
    static const EnumSpec spec{"Anchor", {"Flow", "ViewportCenter"}};
    return spec;
}
const EnumSpec& size_spec() {
    static const EnumSpec spec{"Size", {"Auto", "Fixed", "Grow"}};
    return spec;
}
// The same three words as in Size but in another order, which is why the two types cannot share a
// spec.
const EnumSpec& track_spec() {
    static const EnumSpec spec{"Track", {"Fixed", "Grow", "Auto"}};
    return spec;
}

// `Size` and `Track`: a bare unit variant or a variant with one number in parentheses.
template <class T>
auto sized_enum(const EnumSpec& spec) {
    // Both lambdas keep the spec by reference, so it must live as long as the codec. The
    // function-local statics passed in below last until the program ends.
    return platform_ron::codec<T>(
        [&spec](Reader& r, T& out) -> Result<void, Error> {
            return r.read_enum(spec, [&](Reader& pr, std::size_t index) -> Result<void, Error> {
                // The position of the name becomes the kind without a lookup, so spec and Kind
                // have to agree in order.
                out.kind = static_cast<typename T::Kind>(index);
                // Cleared before the kind is looked at, so an Auto read over an older value
                // compares equal to a default one.
                out.value = 0;
                if (out.kind == T::Kind::Auto) return {};
                // Fixed and Grow need their number: Grow(2) gives kind Grow with value 2, while a
                // bare Grow is refused for the missing parenthesis.
                return pr.read_newtype_payload([&](Reader& vr) { return vr.read_into(out.value); });
            });
        },
        [&spec](Writer& wr, const T& v) {
            // A kind without a name in the spec throws here, before anything is written for it.
            const std::string& name = spec.variants.at(static_cast<std::size_t>(v.kind));
            // The value of an Auto is not written, which matches the reader setting it to 0.
            if (v.kind == T::Kind::Auto) return wr.unit_variant(name);
            wr.begin_variant_newtype(name);
            wr.integer(v.value);
            wr.end_newtype();
        });
}
// The codec's type contains lambdas and cannot be spelled out, so the return type is deduced. A
// function like this has to be defined above its first use, which fixes the order of the
// definitions here.
const auto& size_codec() {
    static const auto codec = sized_enum<Size>(size_spec());
    return codec;
}
const auto& track_codec() {
    static const auto codec = sized_enum<Track>(track_spec());
    return codec;
}

// The order of the entries is the order of the written lines and also decides which of several
// missing fields is reported. Reading itself matches the fields by name, in any order.
const Record<Sizing>& sizing_record() {
    static const Record<Sizing> record{"Sizing",
                                       {
                                           required("width", &Sizing::width, size_codec()),
                                           required("height", &Sizing::height, size_codec()),
                                           required("min_w", &Sizing::min_w),
                                           required("min_h", &Sizing::min_h),
                                           required("max_w", &Sizing::max_w),
                                           required("max_h", &Sizing::max_h),
                                       }};
    return record;
}

// All entries are required, so a layout is written in full even where it holds defaults. Adding
// another required field makes existing texts without it unreadable.
const Record<Layout>& layout_record() {
    static const Record<Layout> record{
        "Layout",
        {
            required("dir", &Layout::dir, unit_enum<Dir>(dir_spec())),
            required("gap", &Layout::gap),
            required("padding", &Layout::padding),
            required("justify", &Layout::justify, unit_enum<Justify>(justify_spec())),
            required("align", &Layout::align, unit_enum<Align>(align_spec())),
            required("sizing", &Layout::sizing, sizing_record()),
            required("anchor", &Layout::anchor, unit_enum<Anchor>(anchor_spec())),
            required("disabled", &Layout::disabled),
            required("col", &Layout::col),
            required("col_span", &Layout::col_span),
            required("row", &Layout::row),
            required("row_span", &Layout::row_span),
        }};
    return record;
}

// ---- widgets: the field lists of the kinds with data (the variant name names them) ----

const auto& tracks_codec() {
    static const auto codec = list_of<Track>(track_codec());
    return codec;
}

// The argument only selects the overload by its type; its value is not looked at. The widget codec
// calls fields_of for each kind that has data members, so such a kind without an overload does not
// compile.
const Record<w::Grid>& fields_of(const w::Grid&) {
    static const Record<w::Grid> record{
        "",
        {required("cols", &w::Grid::cols, tracks_codec()), required("rows", &w::Grid::rows, tracks_codec())}};
    return record;
}
const Record<w::Label>& fields_of(const w::Label&) {
    static const Record<w::Label> record{"",
                                         {required("text", &w::Label::text),
                                          required("align", &w::Label::align, unit_enum<Align>(align_spec())),
                                          required("wrap", &w::Label::wrap)}};
    return record;
}
// The fields are read independently of each other. An image of 2 x 2 with a single pixel is
// accepted, so a successful read does not mean that the pixel count fits the size.
const Record<w::Image>& fields_of(const w::Image&) {
    static const Record<w::Image> record{
        "",
        {required("source_width", &w::Image::source_width),
         required("source_height", &w::Image::source_height), required("pixels", &w::Image::pixels)}};
    return record;
}
const Record<w::Icon>& fields_of(const w::Icon&) {
    static const Record<w::Icon> record{"",
                                        {required("cell", &w::Icon::cell), required("size", &w::Icon::size)}};
    return record;
}
// Neither number is clamped: a value of 12 with a max of 10 is read and written as it stands.
const Record<w::Progress>& fields_of(const w::Progress&) {
    static const Record<w::Progress> record{
        "", {required("value", &w::Progress::value), required("max", &w::Progress::max)}};
    return record;
}
const Record<w::Button>& fields_of(const w::Button&) {
    static const Record<w::Button> record{"", {required("text", &w::Button::text)}};
    return record;
}
const Record<w::Checkbox>& fields_of(const w::Checkbox&) {
    static const Record<w::Checkbox> record{"", {required("label", &w::Checkbox::label)}};
    return record;
}
const Record<w::Switch>& fields_of(const w::Switch&) {
    static const Record<w::Switch> record{"", {required("label", &w::Switch::label)}};
    return record;
}
const Record<w::Radio>& fields_of(const w::Radio&) {
    static const Record<w::Radio> record{
        "",
        {required("group", &w::Radio::group), required("choice", &w::Radio::choice),
         required("label", &w::Radio::label)}};
    return record;
}
const Record<w::Slider>& fields_of(const w::Slider&) {
    static const Record<w::Slider> record{
        "", {required("max", &w::Slider::max), required("step", &w::Slider::step)}};
    return record;
}
const Record<w::TextInput>& fields_of(const w::TextInput&) {
    static const Record<w::TextInput> record{"",
                                             {required("placeholder", &w::TextInput::placeholder),
                                              required("multiline", &w::TextInput::multiline)}};
    return record;
}
const Record<w::Dropdown>& fields_of(const w::Dropdown&) {
    static const Record<w::Dropdown> record{"", {required("options", &w::Dropdown::options)}};
    return record;
}
const Record<w::List>& fields_of(const w::List&) {
    static const Record<w::List> record{"", {required("items", &w::List::items)}};
    return record;
}
const Record<w::Tabs>& fields_of(const w::Tabs&) {
    static const Record<w::Tabs> record{"", {required("tabs", &w::Tabs::tabs)}};
    return record;
}
const Record<w::Tooltip>& fields_of(const w::Tooltip&) {
    static const Record<w::Tooltip> record{"", {required("text", &w::Tooltip::text)}};
    return record;
}
// The selected index is not compared with the number of options and passes through unchanged even
// when it lies beyond them.
const Record<w::OptionPicker>& fields_of(const w::OptionPicker&) {
    static const Record<w::OptionPicker> record{
        "",
        {required("options", &w::OptionPicker::options), required("selected", &w::OptionPicker::selected)}};
    return record;
}
const Record<w::SaveSlot>& fields_of(const w::SaveSlot&) {
    static const Record<w::SaveSlot> record{
        "",
        {required("title", &w::SaveSlot::title), required("lines", &w::SaveSlot::lines),
         required("filled", &w::SaveSlot::filled)}};
    return record;
}
const Record<w::Dialog>& fields_of(const w::Dialog&) {
    static const Record<w::Dialog> record{"", {required("title", &w::Dialog::title)}};
    return record;
}

// The position of a name serves as the index into the Widget variant, so WIDGET_KIND_NAMES must
// list the kinds in the variant's order.
EnumSpec widget_spec() {
    EnumSpec spec{"Widget", {}};
    for (std::string_view name : WIDGET_KIND_NAMES) spec.variants.emplace_back(name);
    return spec;
}
const EnumSpec& widget_enum() {
    static const EnumSpec spec = widget_spec();
    return spec;
}

template <std::size_t I>
Result<void, Error> read_kind(Reader& r, Widget& out) {
    using K = std::variant_alternative_t<I, Widget>;
    // The payload is read into a local value first, so an error leaves out with the widget it had
    // before.
    K kind{};
    // A kind without data, such as Spacer, has no parentheses in the text and no fields_of
    // overload. The constexpr test keeps the call from being compiled for it.
    if constexpr (!std::is_empty_v<K>) ENGINE_TRY(fields_of(kind).read_payload(r, kind));
    out.template emplace<I>(std::move(kind));
    return {};
}
// Expands to one function pointer per alternative in variant order, so entry 2 is read_kind<2>,
// the reader for Label. This turns an index known only at run time into a template argument.
template <std::size_t... I>
constexpr auto kind_readers(std::index_sequence<I...>) {
    return std::array<Result<void, Error> (*)(Reader&, Widget&), sizeof...(I)>{&read_kind<I>...};
}
// The table follows the variant's size by itself. A new kind still needs its name at the same
// position in the name list.
constexpr auto KIND_READERS = kind_readers(std::make_index_sequence<std::variant_size_v<Widget>>());

const auto& widget_codec() {
    static const auto codec = platform_ron::codec<Widget>(
        [](Reader& r, Widget& out) -> Result<void, Error> {
            // An unknown name is refused before the callback runs, so the index is below the
            // number of names. It fits the reader table as long as both have the same length.
            return r.read_enum(widget_enum(),
                               [&](Reader& pr, std::size_t index) { return KIND_READERS[index](pr, out); });
        },
        [](Writer& wr, const Widget& v) {
            const std::string_view name = kind_name(v);
            std::visit(
                [&](const auto& kind) {
                    // This must be the same test as in read_kind: a kind written as a bare word is
                    // also read without parentheses, and one with fields is read with them.
                    if constexpr (std::is_empty_v<std::decay_t<decltype(kind)>>)
                        wr.unit_variant(name);
                    else
                        fields_of(kind).write_variant(wr, name, kind);
                },
                v);
        });
    return codec;
}

// ---- node records ----

// Later entries of a key given twice win, as for any map read into an ordered map.
const auto& data_row_codec() {
    static const auto codec = platform_ron::codec<DataRow>(
        [](Reader& r, DataRow& out) -> Result<void, Error> {
            // The row is filled apart and handed over at the end, so a failed read leaves out
            // untouched.
            DataRow row;
            // Shared by the two callbacks: the first one stores the key and the second files the
            // value under it. With {"a": "1", "a": "2"} the second entry assigns over the first
            // and the row ends as a = 2.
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
            // Keys and values go to the writer as one alternating sequence, so the two calls have
            // to stay paired.
            for (const auto& [key, value] : row) {
                wr.string(key);
                wr.string(value);
            }
            wr.end_map();
        });
    return codec;
}

// An action without args is accepted and keeps the default, while one without a name is an error.
const Record<Action>& action_record() {
    static const Record<Action> record{"Action",
                                       {required("name", &Action::name), field("args", &Action::args)}};
    return record;
}

// Only the source is needed; a repeat without an example gets an empty list, and one without a
// variant_key stays without it.
const Record<Repeat>& repeat_record() {
    static const Record<Repeat> record{
        "Repeat",
        {
            required("source", &Repeat::source),
            field("example", &Repeat::example, list_of<DataRow>(data_row_codec())),
            field_when_some("variant_key", &Repeat::variant_key),
        }};
    return record;
}

// The three sorts of entry differ when a value is absent. A required field is an error on reading,
// an unset field is written as None, and an unset field_when_some leaves no line at all. A node
// with only widget, layout and children therefore writes id: None and style: None but no action,
// repeat or variant.
const Record<Node>& node_record() {
    // The record passes itself to list_of while it is still being initialised, which is how
    // children of any depth use one table. That works only as long as list_of does no more than
    // refer to it until a node is read or written.
    static const Record<Node> record{
        "Node",
        {
            field("id", &Node::id),
            required("widget", &Node::widget, widget_codec()),
            required("layout", &Node::layout, layout_record()),
            field("style", &Node::style),
            required("children", &Node::children, list_of(record)),
            field_when_some("action", &Node::action, optional_of(action_record())),
            field_when_some("repeat", &Node::repeat, optional_of(repeat_record())),
            field_when_some("variant", &Node::variant),
        }};
    return record;
}

}  // namespace

Result<Node, UiError> Node::from_ron(std::string_view text) {
    platform_ron::Options options;
    options.recursion_limit = NESTING_LIMIT;
    // No extension is on from the start, so an id has to be written as Some("root"). A text can
    // still switch on implicit_some in its own header and then write "root" alone.
    options.extensions = 0;
    // Each record, list, map, present option and enum value is one level; their elements are not.
    options.count_elements = false;
    // The whole text has to be one node: after it only white space and comments may follow, and
    // anything else is an error.
    auto node = platform_ron::read_document<Node>(
        text, [](Reader& r) { return node_record().read(r); }, options);
    // The reader's message already holds line and column, and the tests compare prefix and message
    // letter by letter.
    if (!node) return std::unexpected(UiError{"UI-RON unlesbar: " + node.error().to_string()});
    return std::move(*node);
}

Result<std::string, UiError> Node::to_ron() const {
    // The line end is fixed to LF and not taken from the platform, so a tree gives the same bytes
    // everywhere.
    platform_ron::WriterSettings settings = platform_ron::pretty("\n", true);
    settings.recursion_limit = NESTING_LIMIT;
    Writer wr(settings);
    node_record().write(wr, *this);
    // Failures during writing are collected here: a tree nested too deeply comes out as the error
    // of finish, and no partial text is returned.
    auto text = wr.finish();
    if (!text) return std::unexpected(UiError{"UI-RON nicht schreibbar: " + text.error().message()});
    // The writer stops at the root's closing parenthesis. The canonical form ends with one line
    // feed, which a stored file needs as well to compare equal.
    text->push_back('\n');
    return std::move(*text);
}

}  // namespace engine_ui

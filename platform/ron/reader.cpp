/*
 * Reads RON text in two ways: into records and enums that a caller describes, or into a buffered
 * tree of values when the shape is open. Both ways pull tokens from one lexer, and a read that
 * throws its value away runs the tree code with a null target. begin() must come before any value,
 * because it checks the encoding of the whole text and merges its extension header, and end()
 * comes last. Along the way the methods share the count of levels left, the flag for dropped
 * payload parentheses, the last identifier read and the region of the tree being built.
 */
#include "platform/ron/reader.hpp"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>

#include "engine/core/fault.hpp"
#include "engine/core/pages.hpp"
#include "engine/core/text.hpp"
#include "platform/ron/messages.hpp"

namespace platform_ron {
namespace {

// The children a buffered container pushed onto its stack; they are dropped when it is done,
// whether it moved them out or failed.
template <class T>
class OpenChildren {
public:
    // Nested containers share one stack, so each instance remembers where its own children start.
    // If the outer container has pushed three when an inner one opens, the inner mark is 3, its
    // size() counts from 0, and its destructor cuts the stack back to those three.
    explicit OpenChildren(ChunkStack<T>& stack) : stack_(stack), mark_(stack.size()) {}
    // A copy would cut the stack at the same mark when it died, dropping children the other
    // instance still holds.
    OpenChildren(const OpenChildren&) = delete;
    OpenChildren& operator=(const OpenChildren&) = delete;
    ~OpenChildren() { stack_.truncate(mark_); }
    // Takes `child` and leaves it empty.
    void push(T& child) { stack_.push(child); }
    std::size_t size() const { return stack_.size() - mark_; }
    // Needs size() to be at least 1; with no child of its own there is nothing at the mark.
    T& front() { return stack_[mark_]; }
    void move_into(Value& out, Region& region) { stack_.move_into(mark_, out, region); }

private:
    ChunkStack<T>& stack_;
    std::size_t mark_;
};

// Field names are short: compared in place rather than through a call to memcmp.
bool same_name(std::string_view a, std::string_view b) {
    // Equal lengths are settled first, so one index stays in range for both names below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// A spent text's memory goes back this much at a time, and only from a text this long.
constexpr std::size_t RELEASE_STEP = std::size_t{2} << 20;
// Below 8 MiB the release offset keeps its maximum, so the cursor never reaches it and pass_text()
// is not run.
constexpr std::size_t SPEND_FROM_BYTES = std::size_t{8} << 20;

// The top bit of each of eight bytes. It is clear in every ASCII byte and set in every other, so
// one AND tests a whole word.
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ull;

#if defined(__x86_64__) && defined(__GNUC__)
// Guards both the function and its call in first_invalid_utf8, so the two are built together or
// not at all.
#define RON_WIDE_UTF8_CHECK 1
// The first bytes of the `n` at `p` that are ASCII and whole two-byte sequences, taken 32 at a
// time where the processor has the vectors for it: a block whose last byte leads a sequence
// leaves that byte to the next block.
[[gnu::target("avx2")]] std::size_t two_byte_text(const char* p, std::size_t n) {
    // Stays at the start of a character, so the caller can go on from the returned offset with any
    // other check. With fewer than 32 bytes the result is 0.
    std::size_t pos = 0;
    for (; pos + 32 <= n;) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + pos));
        const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
        if (high == 0) {
            pos += 32;
            continue;
        }
        // As signed bytes: leads are -62..-33, continuations -128..-65.
        const auto leads = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(
            _mm256_cmpgt_epi8(v, _mm256_set1_epi8(-63)), _mm256_cmpgt_epi8(_mm256_set1_epi8(-32), v))));
        const auto continuations =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(_mm256_set1_epi8(-64), v)));
        // Bit i stands for byte i, so shifting the leads by one gives where continuations must be.
        // The bytes C3 A9 61 give leads 001, continuations 010 and high 011, which fits. C0, C1
        // and leads of longer sequences are in neither mask, so high differs and the block is left
        // to the caller.
        if ((leads | continuations) != high || (leads << 1) != continuations) break;
        // A lead in the last byte is shifted out of the comparison above, so it is not yet
        // checked. The step is then 31 instead of 32, and the next block starts with that lead and
        // its continuation.
        pos += 32 - (leads >> 31);
    }
    return pos;
}
#endif

// Where `text` stops being UTF-8, or its length. Plain ASCII goes 32 bytes at a time and up to
// the next other byte a word at a time; the two-byte sequences of Latin letters, the most
// common others by far, are checked in place, and only longer ones are decoded.
std::size_t first_invalid_utf8(std::string_view text) {
    const char* const p = text.data();
    const std::size_t n = text.size();
    std::size_t pos = 0;
#ifdef RON_WIDE_UTF8_CHECK
    // The processor is asked once. two_byte_text may only be called where this holds, since its
    // instructions do not exist on processors without AVX2.
    static const bool wide = __builtin_cpu_supports("avx2");
#endif
    // At the top of each pass pos is at the start of a character and all before it is valid. Every
    // step below skips whole characters or returns, which keeps this true.
    while (pos < n) {
#ifdef RON_WIDE_UTF8_CHECK
        if (wide) {
            pos += two_byte_text(p + pos, n - pos);
            // The wide check covered everything. Otherwise fewer than 32 bytes are left or a block
            // did not fit, and the narrower steps take over from the same place.
            if (pos == n) break;
        }
#endif
#ifdef __SSE2__
        // Sixteen bytes of ASCII and two-byte sequences wholly inside them at once: every other
        // byte's high bit set, each lead (C2-DF) followed by a continuation (80-BF), each
        // continuation preceded by a lead. Anything else is looked at byte by byte below.
        if (pos + 16 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos));
            const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
            if (high == 0) {
                pos += 16;
                continue;
            }
            // As signed bytes: leads are -62..-33, continuations -128..-65.
            const auto leads = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-63)), _mm_cmpgt_epi8(_mm_set1_epi8(-32), v))));
            const auto continuations =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_set1_epi8(-64), v)));
            // Unlike the wide check, a lead in the sixteenth byte refuses the block, because its
            // continuation lies outside. The steps below then move past some characters and the
            // next pass loads from a new offset.
            if ((leads | continuations) == high && (leads & 0x8000u) == 0 && (leads << 1) == continuations) {
                pos += 16;
                continue;
            }
        }
#endif
        if (pos + 32 <= n) {
            std::uint64_t words[4];
            // Copied rather than read through a cast pointer, since the text may start at any
            // alignment.
            std::memcpy(words, p + pos, 32);
            if (((words[0] | words[1] | words[2] | words[3]) & HIGH_BITS) == 0) {
                pos += 32;
                continue;
            }
        }
        if (pos + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + pos, 8);
            const std::uint64_t high = word & HIGH_BITS;
            if (high == 0) {
                pos += 8;
                continue;
            }
            // On a little-endian machine the lowest byte is the first in memory, so the trailing
            // zeros count the ASCII bytes ahead of the first other one. For 61 62 C3 the lowest
            // set bit is 23, and 23 / 8 skips 2 bytes. Elsewhere pos stays and the ASCII bytes go
            // one by one below.
            if constexpr (std::endian::native == std::endian::little) pos += std::countr_zero(high) / 8;
        }
        const auto b = static_cast<unsigned char>(p[pos]);
        if (b < 0x80) {
            ++pos;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            // A sequence cut off by the end of the text counts as invalid at its lead; the length
            // test also keeps the read of the next byte in bounds.
            if (pos + 1 >= n || (static_cast<unsigned char>(p[pos + 1]) & 0xC0) != 0x80) return pos;
            pos += 2;
            continue;
        }
        // The decoder takes pos by reference and moves it, so the start is kept to report where
        // the bad sequence begins. Stray continuations and the bytes C0 and C1 end up here too.
        const std::size_t at = pos;
        if (!engine_core::decode_utf8(text, pos)) return at;
    }
    return n;
}

}  // namespace

RecordSpec all_required(std::string name, std::vector<std::string> fields) {
    RecordSpec spec{std::move(name), std::move(fields), {}, false};
    // The parameter has been moved from, so the count comes from the spec. Three fields give the
    // indices 0, 1, 2.
    for (std::size_t i = 0; i < spec.fields.size(); ++i) spec.required.push_back(i);
    return spec;
}

// The levels left start at the full recursion limit and count down as containers open; without a
// limit nothing is counted there.
Reader::Reader(std::string_view text, Options options)
    : lex_(text), options_(options), exts_(options.extensions), remaining_(options.recursion_limit) {
    if (!options.spend_text) return;
    lex_.copy_strings();
    if (text.size() >= SPEND_FROM_BYTES) release_at_ = RELEASE_STEP;
}

// A view would point into memory that pass_text() may hand back later, after which the word would
// read as zeros.
void Reader::set_word(Value& out, std::string_view word) const {
    if (options_.spend_text)
        out.set_text(word);
    else
        out.set_text_view(word);
}

// Called by read_list and read_map between elements, once the cursor has reached release_at_.
void Reader::pass_text() {
    // An error's span starts at most a little way back (the whitespace before a token); the
    // text before that is not read again. Whole huge pages go, so none is split: the text's
    // block starts anywhere in one, so its bounds are those of the addresses, not the offsets.
    const std::size_t at = lex_.whitespace_start();
    const auto base = reinterpret_cast<std::uintptr_t>(lex_.text().data());
    // Keeps a quarter step, 512 KiB, behind the cursor. The comparison stops the subtraction from
    // going below the start of the text.
    const std::uintptr_t back = at > RELEASE_STEP / 4 ? base + at - RELEASE_STEP / 4 : base;
    // Rounds down to a multiple of 2 MiB. With the text at address 3 MiB and the cursor 4 MiB into
    // it, back is 6.5 MiB and bound 6 MiB, so the first 3 MiB of the text can go.
    const std::uintptr_t bound = back & ~std::uintptr_t{RELEASE_STEP - 1};
    // The rounded address can lie before the text when both share one huge page; then nothing can
    // go yet.
    const std::size_t until = bound > base ? static_cast<std::size_t>(bound - base) : 0;
    if (until > released_) {
        // The lexer is told while these bytes can still be read, so this has to stay ahead of the
        // release.
        lex_.forget_before(until);
        engine_core::release_pages(const_cast<char*>(lex_.text().data()) + released_, until - released_);
        released_ = until;
    }
    // Moves on even when nothing was released, so that the next attempt waits for another 2 MiB
    // and is not repeated at each element.
    release_at_ = lex_.offset() + RELEASE_STEP;
}

// The value must have been read from this reader's text, since its begin and end are byte offsets
// that are turned into positions here.
Error Reader::wrong_type(const Value& value, std::string_view expected) const {
    Error e = error(invalid_type_text(expected, found_text(value)));
    e.span = Span{lex_.position_at(value.begin), lex_.position_at(value.end)};
    return e;
}

Result<void, Error> Reader::begin() {
    const std::string_view text = lex_.text();
    // The whole text is checked before the first token, so a bad byte near the end is reported
    // ahead of any syntax error before it.
    if (const std::size_t at = first_invalid_utf8(text); at < text.size()) {
        Error e;
        e.text = "invalid utf-8 sequence of 1 bytes from index " + std::to_string(at);
        const Position p = lex_.position_at(at);
        e.span = Span{p, p};
        return std::unexpected(std::move(e));
    }
    ENGINE_TRY(lex_.skip_ws());
    auto exts = ENGINE_TRY(lex_.extensions());
    // The header can only add extensions; those switched on through the options stay on.
    exts_ |= exts;
    return {};
}

Result<void, Error> Reader::end() {
    ENGINE_TRY(lex_.skip_ws());
    if (!lex_.at_end()) return lex_.fail<void>("Non-whitespace trailing characters");
    return {};
}

Result<void, Error> Reader::recursion_limit_error() const {
    return lex_.fail<void>(
        "Exceeded recursion limit, try increasing `Options::recursion_limit` of the RON reader");
}

Result<void, Error> Reader::nesting_limit_error() const {
    return lex_.fail<void>("Exceeded the RON reader's fixed nesting limit of " + std::to_string(MAX_NESTING) +
                           " open levels, which no `Options::recursion_limit` raises");
}

Result<bool, Error> Reader::read_bool() {
    if (lex_.consume_ident("true")) return true;
    if (lex_.consume_ident("false")) return false;
    return lex_.fail<bool>("Expected boolean");
}

Result<void, Error> Reader::read_unit() {
    if (lex_.consume_str("()")) return {};
    return lex_.fail<void>("Expected unit");
}

Result<std::string, Error> Reader::read_identifier() {
    auto id = ENGINE_TRY(lex_.identifier());
    // The payload readers name this identifier in field errors, so a caller that reads a variant
    // name by hand gets the same messages.
    last_identifier_.assign(id);
    return std::string(id);
}

Result<void, Error> Reader::consume_struct_name(std::string_view name) {
    if (lex_.consume_plain_ident(name)) return {};
    // No name stands here. That is fine unless explicit names are switched on, and the cursor
    // stays put for the caller to look for the parenthesis.
    if (!lex_.check_ident_continue_at(0)) {
        if (exts_ & EXPLICIT_STRUCT_NAMES)
            return lex_.fail<void>("Expected the explicit struct name " + identifier_text(name) +
                                   ", but none was found");
        return {};
    }
    // Reads the name in full, which also accepts the raw spelling with r# that the quick
    // comparison above may not match.
    auto found = lex_.identifier();
    if (!found || name.empty())
        return lex_.fail<void>("Expected opening `(` for struct " + identifier_text(name));
    if (!same_name(*found, name))
        return lex_.fail<void>("Expected struct " + identifier_text(name) + " but found " +
                               identifier_text(*found));
    return {};
}

Result<void, Error> Reader::begin_record(std::string_view name, RecordState& st) {
    st = RecordState{};
    // The flag is taken over and cleared at once, so it holds for this record only and records
    // inside its fields need their own parentheses. With it set, a variant's record payload is
    // written `Shape(x: 1)` instead of `Shape((x: 1))`.
    st.unwrapped = newtype_variant_;
    newtype_variant_ = false;
    if (!st.unwrapped) {
        if (!name.empty()) {
            ENGINE_TRY(consume_struct_name(name));
            ENGINE_TRY(lex_.skip_ws());
        }
        if (!lex_.consume_char('(')) {
            if (name.empty()) return lex_.fail<void>("Expected opening `(`");
            return lex_.fail<void>("Expected opening `(` for struct " + identifier_text(name));
        }
    }
    // Paired with the leave() in end_record, so a caller that uses the building blocks directly
    // must call both.
    return enter();
}

Result<std::optional<std::size_t>, Error> Reader::next_field(const RecordSpec& spec, RecordState& st) {
    // Each field has one bit in the 64-bit seen mask, and a shift by 64 or more is undefined. A
    // larger spec is a mistake in the program, not in the text.
    if (spec.fields.size() > 64) engine_core::fault("a RON record spec holds more than 64 fields");
    for (;;) {
        auto more = ENGINE_TRY(has_element(st.had_comma, ')'));
        if (!more) return std::optional<std::size_t>();
        ENGINE_TRY(enter_element());
        // Fields mostly come in the table's order: the one after the last is tried first,
        // against the text itself.
        std::size_t index = spec.fields.size();
        std::string_view key;
        // After the last field in the table next equals the size, and after an unknown field it is
        // one more, so this test also keeps the index in range.
        if (st.next < spec.fields.size() && lex_.consume_plain_ident(spec.fields[st.next])) {
            index = st.next;
            key = spec.fields[index];
        } else {
            auto found = lex_.identifier();
            if (!found) {
                leave_element();
                return std::unexpected(std::move(found.error()));
            }
            key = *found;
            // Reached for fields out of order, unknown names and raw spellings. Without a match
            // index keeps the table's size, which marks the field as unknown from here on.
            for (std::size_t i = 0; i < spec.fields.size(); ++i)
                if (same_name(spec.fields[i], key)) {
                    index = i;
                    break;
                }
        }
        leave_element();
        st.next = index + 1;
        if (index == spec.fields.size() && spec.deny_unknown_fields)
            return std::unexpected(
                lex_.error(ErrorKind::UnknownField, std::string(key), std::nullopt, spec.fields));
        if (index < spec.fields.size()) {
            // Tested before the colon and the value, so the caller's callback never runs for a
            // second occurrence.
            if (st.seen & (std::uint64_t{1} << index))
                return std::unexpected(lex_.error(ErrorKind::DuplicateField, std::string(key)));
            st.seen |= std::uint64_t{1} << index;
        }
        ENGINE_TRY(lex_.skip_ws());
        if (!lex_.consume_char(':')) return lex_.fail<std::optional<std::size_t>>("Expected colon");
        ENGINE_TRY(lex_.skip_ws());
        // The cursor is now at the value. The caller reads it and calls after_field_value before
        // asking for the next field, or the missing comma state would be stale.
        if (index < spec.fields.size()) return std::optional<std::size_t>(index);
        ENGINE_TRY(enter_element());
        auto skipped = skip_value();
        leave_element();
        if (!skipped) return std::unexpected(std::move(skipped.error()));
        // An unknown field is finished here, comma included, and the loop goes on to the next name
        // without returning to the caller.
        ENGINE_TRY(after_field_value(st));
    }
}

Result<void, Error> Reader::end_record(const RecordSpec& spec, RecordState& st) {
    // Goes through the fields rather than the required list, so the first missing one in
    // declaration order is reported however that list is sorted.
    for (std::size_t i = 0; i < spec.fields.size(); ++i) {
        if (st.seen & (std::uint64_t{1} << i)) continue;
        for (std::size_t r : spec.required)
            if (r == i) return std::unexpected(lex_.error(ErrorKind::MissingField, spec.fields[i]));
    }
    leave();
    ENGINE_TRY(lex_.skip_ws());
    // An unwrapped record shares the variant's parentheses, so the `)` is left for
    // read_newtype_payload to consume.
    if (!st.unwrapped && !lex_.consume_char(')')) return lex_.fail<void>("Expected closing `)`");
    return {};
}

Result<std::size_t, Error> Reader::variant_index(const EnumSpec& spec) {
    ENGINE_TRY(lex_.skip_ws());
    // Compares each variant with the text directly; the full identifier is read only when none
    // fits, as for a raw spelling or an unknown name.
    for (std::size_t i = 0; i < spec.variants.size(); ++i)
        if (lex_.consume_plain_ident(spec.variants[i])) {
            last_identifier_.assign(spec.variants[i]);
            return i;
        }
    auto id = lex_.identifier();
    if (!id) {
        // Depends on the first words of the lexer's message, so a change of that wording has to be
        // made here as well.
        if (spec.plain_identifier_error && id.error().text.starts_with("Found invalid std identifier"))
            id.error().text = "Expected identifier";
        return std::unexpected(std::move(id.error()));
    }
    last_identifier_.assign(*id);
    for (std::size_t i = 0; i < spec.variants.size(); ++i)
        if (same_name(spec.variants[i], *id)) return i;
    return std::unexpected(
        lex_.error(ErrorKind::UnknownVariant, std::string(*id), std::nullopt, spec.variants));
}

Result<std::size_t, Error> Reader::read_unit_enum(const EnumSpec& spec) {
    std::size_t index = 0;
    // The payload reads nothing, so anything in parentheses after the name stays in the text and
    // fails at whatever the caller expects next.
    auto r = read_enum(spec, [&](Reader&, std::size_t i) -> Result<void, Error> {
        index = i;
        return {};
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return index;
}

Result<Value, Error> Reader::read_value() {
    // Every reader of the system limits its files far below this.
    if (lex_.text().size() > MAX_BUFFERED_TEXT)
        engine_core::fault("a RON text of more than 4 GiB is read into buffered values");
    auto region = std::make_unique<Region>();
    // The outer pointer is put back after the read, on failure too, so a read_value started within
    // another one leaves the outer tree's region in place.
    Region* const outer = std::exchange(region_, region.get());
    // Declared after the region, so that on failure the partial tree goes before it.
    Value v;
    auto r = any(&v, false);
    region_ = outer;
    if (!r) return std::unexpected(std::move(r.error()));
    // From here the value owns the memory its children live in, so the tree can outlive the
    // reader's call.
    v.adopt(std::move(region));
    return v;
}

Result<void, Error> Reader::skip_value() {
    // A null target runs the same grammar with the same errors and level counts, but builds no
    // tree.
    return any(nullptr, false);
}

Result<void, Error> Reader::any(Value* out, bool content_newtype) {
    // A buffered value needs its own brackets, so a flag left by an enclosing variant payload or
    // option must not reach it.
    newtype_variant_ = false;
    const std::size_t begin = lex_.offset();
    // Takes the cursor as the value's end, so it is called after the last token of the value has
    // been consumed.
    const auto done = [&](Value::Kind kind) {
        if (out) {
            out->kind = kind;
            out->begin = begin;
            out->end = lex_.offset();
        }
        return Result<void, Error>();
    };
    const auto set_float = [&](Value::Kind kind, double v) {
        if (out) out->float_value = v;
        return done(kind);
    };
    // Digits and signs start nothing but a number or a range: the word checks are skipped.
    const std::string_view rest = lex_.rest();
    // At the end of the text the NUL matches none of the word branches, and the peek further down
    // deals with the end.
    const char lead = rest.empty() ? '\0' : rest[0];
    if ((lead >= '0' && lead <= '9') || lead == '+' || lead == '-' || lead == '.') return any_number(out);
    // The words below are only looked for where the first character can start them.
    if (lead == 't' && lex_.consume_ident("true")) {
        if (out) out->boolean = true;
        return done(Value::Kind::Bool);
    }
    if (lead == 'f' && lex_.consume_ident("false")) {
        if (out) out->boolean = false;
        return done(Value::Kind::Bool);
    }
    // Only looks, because read_option consumes the word itself. `Some(x)` becomes an Option with
    // one child, `None` one without.
    if (lead == 'S' && lex_.check_ident("Some")) {
        Value inner;
        ENGINE_TRY(read_option([&](Reader& vr) { return vr.any(out ? &inner : nullptr, false); }));
        if (out) out->take_children(*region_, &inner, 1);
        return done(Value::Kind::Option);
    }
    if (lead == 'N' && lex_.consume_ident("None")) {
        if (out) out->clear_held();
        return done(Value::Kind::Option);
    }
    // Matches the two characters side by side only. `( )` goes on to any_struct and comes out as
    // an empty Seq.
    if (lead == '(' && lex_.consume_str("()")) return done(Value::Kind::Unit);
    constexpr double INF = std::numeric_limits<double>::infinity();
    constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();
    if (lead == 'i') {
        // Relies on whole-word matching: if `inf` could match a prefix, `inff32` and `inff64`
        // would lose their first three letters here. Without a suffix the kind is F32.
        if (lex_.consume_ident("inf") || lex_.consume_ident("inff32"))
            return set_float(Value::Kind::F32, INF);
        if (lex_.consume_ident("inff64")) return set_float(Value::Kind::F64, INF);
    }
    if (lead == 'N') {
        if (lex_.consume_ident("NaN") || lex_.consume_ident("NaNf32"))
            return set_float(Value::Kind::F32, NAN_);
        if (lex_.consume_ident("NaNf64")) return set_float(Value::Kind::F64, NAN_);
    }
    if (auto ident = lex_.skip_identifier()) {
        last_identifier_.assign(*ident);
        // any_struct reads this offset to place the span of the word, so it has to be set before
        // the call.
        if (out) out->begin = begin;
        ENGINE_TRY(lex_.skip_ws());
        ENGINE_TRY(any_struct(out, *ident, content_newtype));
        if (out) out->begin = begin;
        return {};
    }
    auto c = ENGINE_TRY(lex_.peek_char_or_eof());
    Result<void, Error> r;
    switch (c) {
        case '(':
            r = any_struct(out, std::nullopt, content_newtype);
            break;
        case '[':
            r = any_list(out);
            break;
        case '{':
            r = any_map(out);
            break;
        case '"':
        case 'r': {
            // A skipped string still has to be read to find its end and its errors; the result
            // goes into this throwaway value.
            Value skipped;
            ENGINE_TRY(lex_.string(out ? *out : skipped));
            return done(Value::Kind::String);
        }
        case '\'': {
            auto ch = ENGINE_TRY(lex_.character());
            if (out) out->character = ch;
            return done(Value::Kind::Char);
        }
        case 'b':
            // `b'` starts a byte literal, which the number reader takes; any other `b` that gets
            // here must be a byte string.
            if (!lex_.check_str("b'")) {
                Value skipped;
                ENGINE_TRY(lex_.byte_string(out ? *out : skipped));
                return done(Value::Kind::Bytes);
            }
            [[fallthrough]];
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
        case '+':
        case '-':
        case '.':
            return any_number(out);
        default:
            return lex_.fail<void>(unexpected_char_text(c));
    }
    if (!r) return r;
    if (out) out->begin = begin;
    return {};
}

Result<void, Error> Reader::any_number(Value* out) {
    const std::size_t begin = lex_.offset();
    const auto done = [&](Value::Kind kind) {
        if (out) {
            out->kind = kind;
            out->begin = begin;
            out->end = lex_.offset();
        }
        return Result<void, Error>();
    };
    std::optional<Value> start;
    // `1..5` becomes a map of start and end, `..5` has only end, `1..` only start, and `..` alone
    // is a unit. A number with no dots after it is returned as the lexer built it.
    if (!lex_.check_str("..")) {
        auto n = ENGINE_TRY(lex_.any_number());
        if (!lex_.check_str("..")) {
            if (out) *out = std::move(n);
            return {};
        }
        start = std::move(n);
    }
    // A range: a map of the bounds that are written; two dots alone are a unit.
    if (!lex_.consume_str("..=")) lex_.consume_str("..");
    std::optional<Value> end;
    const auto next = lex_.peek_char();
    // The end bound must follow the dots directly, as no whitespace is skipped. A single dot may
    // start a number such as `.5`, but two more dots do not.
    if (next && ((*next >= '0' && *next <= '9') || *next == '+' || *next == '-' ||
                 (*next == '.' && !lex_.check_str("..")))) {
        auto n = ENGINE_TRY(lex_.any_number());
        end = std::move(n);
    }
    if (!out) return {};
    if (!start && !end) return done(Value::Kind::Unit);
    Value::Entry bounds[2];
    std::size_t count = 0;
    for (auto* bound : {&start, &end}) {
        if (!*bound) continue;
        Value& key = bounds[count].first;
        key.kind = Value::Kind::String;
        // The keys are string literals that live as long as the program, so a view is enough even
        // when the text is spent. Their spans are borrowed from the bounds, as the keys are not in
        // the text.
        key.set_text_view(bound == &start ? "start" : "end");
        key.begin = (*bound)->begin;
        key.end = (*bound)->end;
        bounds[count++].second = std::move(**bound);
    }
    out->take_children(*region_, bounds, count);
    return done(Value::Kind::Map);
}

Result<void, Error> Reader::any_struct(Value* out, std::optional<std::string_view> ident,
                                       bool content_newtype) {
    if (!lex_.check_char('(')) {
        // A bare word: the word itself as text.
        if (out) {
            out->kind = ident ? Value::Kind::String : Value::Kind::Unit;
            if (ident) set_word(*out, *ident);
            out->end = lex_.offset();
        }
        return {};
    }
    if (ident && out) {
        // `Word(...)`: a map of one entry, the word to what the parentheses hold.
        Value::Entry entry;
        entry.first.kind = Value::Kind::String;
        set_word(entry.first, *ident);
        entry.first.begin = out->begin;
        entry.first.end = out->begin + ident->size();
        // The contents are read as a value without a name, and true asks for a single element to
        // be unwrapped. `Word(5)` gives Word to 5, `Word(5, 6)` gives Word to a Seq of both, and
        // `Word()` gives Word to an empty Seq.
        ENGINE_TRY(any_struct(&entry.second, std::nullopt, true));
        out->kind = Value::Kind::Map;
        out->take_children(*region_, &entry, 1);
        out->end = lex_.offset();
        return {};
    }
    // Named fields or a tuple? Look ahead for `ident :` without leaving a trace.
    const Lexer::State backup = lex_.save();
    lex_.consume_char('(');
    ENGINE_TRY(lex_.skip_ws());
    bool named = false;
    if (lex_.skip_identifier()) {
        ENGINE_TRY(lex_.skip_ws());
        named = lex_.check_char(':');
    }
    lex_.restore(backup);
    if (named) return any_record_fields(out);
    return any_tuple(out, content_newtype);
}

Result<void, Error> Reader::any_record_fields(Value* out) {
    const std::size_t begin = lex_.offset();
    lex_.consume_char('(');
    ENGINE_TRY(enter());
    OpenChildren<Value::Entry> entries(open_entries_);
    // Starts as true so that the first field needs no comma before it; the same holds in
    // any_tuple.
    bool had_comma = true;
    for (;;) {
        auto more = ENGINE_TRY(has_element(had_comma, ')'));
        if (!more) break;
        Value::Entry entry;
        Value& key = entry.first;
        key.begin = lex_.offset();
        ENGINE_TRY(enter_element());
        auto id = lex_.identifier();
        leave_element();
        if (!id) return std::unexpected(std::move(id.error()));
        key.kind = Value::Kind::String;
        set_word(key, *id);
        key.end = lex_.offset();
        ENGINE_TRY(lex_.skip_ws());
        if (!lex_.consume_char(':')) return lex_.fail<void>("Expected colon");
        ENGINE_TRY(lex_.skip_ws());
        ENGINE_TRY(enter_element());
        auto r = any(out ? &entry.second : nullptr, false);
        leave_element();
        if (!r) return r;
        // Pushed only after the value is complete, when containers inside it have already cut the
        // stack back. This keeps the entries of one record next to each other above its mark.
        if (out) entries.push(entry);
        auto c = ENGINE_TRY(lex_.comma());
        had_comma = c;
    }
    leave();
    ENGINE_TRY(lex_.skip_ws());
    if (!lex_.consume_char(')')) return lex_.fail<void>("Expected closing `)`");
    // Done after the `)` is consumed, so the recorded end covers it. On every earlier return the
    // destructor drops the entries instead.
    if (out) {
        entries.move_into(*out, *region_);
        out->kind = Value::Kind::Map;
        out->begin = begin;
        out->end = lex_.offset();
    }
    return {};
}

Result<void, Error> Reader::any_tuple(Value* out, bool unwrap_single) {
    const std::size_t begin = lex_.offset();
    lex_.consume_char('(');
    ENGINE_TRY(enter());
    OpenChildren<Value> items(open_items_);
    bool had_comma = true;
    for (;;) {
        auto more = ENGINE_TRY(has_element(had_comma, ')'));
        if (!more) break;
        Value item;
        ENGINE_TRY(enter_element());
        auto r = any(out ? &item : nullptr, false);
        leave_element();
        if (!r) return r;
        if (out) items.push(item);
        auto c = ENGINE_TRY(lex_.comma());
        had_comma = c;
    }
    leave();
    ENGINE_TRY(lex_.skip_ws());
    if (!lex_.consume_char(')')) return lex_.fail<void>("Expected closing `)`");
    if (out) {
        // `Word((1, 2))` has one item here, the inner Seq, and so gives the same as `Word(1, 2)`.
        // The inner tuple is read without unwrapping, so `Word((1))` still gives a Seq of one.
        if (unwrap_single && items.size() == 1) {
            out->take(items.front());
        } else {
            out->kind = Value::Kind::Seq;
            items.move_into(*out, *region_);
            out->begin = begin;
            out->end = lex_.offset();
        }
    }
    return {};
}

Result<void, Error> Reader::any_list(Value* out) {
    const std::size_t begin = lex_.offset();
    OpenChildren<Value> items(open_items_);
    // read_list does the brackets, commas and levels, and also hands back spent text between
    // elements, so long buffered lists release memory while they are read.
    auto r = read_list([&](Reader& vr) -> Result<void, Error> {
        if (!out) return vr.any(nullptr, false);
        Value item;
        ENGINE_TRY(vr.any(&item, false));
        items.push(item);
        return {};
    });
    if (!r) return r;
    if (out) {
        out->kind = Value::Kind::Seq;
        items.move_into(*out, *region_);
        out->begin = begin;
        out->end = lex_.offset();
    }
    return {};
}

Result<void, Error> Reader::any_map(Value* out) {
    const std::size_t begin = lex_.offset();
    OpenChildren<Value::Entry> entries(open_entries_);
    // Shared by the two callbacks, which read_map calls in turn for each entry. The key waits here
    // until its value has been read, so a key whose value fails is never pushed.
    Value::Entry entry;
    auto r = read_map(
        [&](Reader& vr) -> Result<void, Error> {
            // Starts from a fresh value, so nothing of the previous entry can show through in the
            // next one.
            entry.first = Value{};
            return vr.any(out ? &entry.first : nullptr, false);
        },
        [&](Reader& vr) -> Result<void, Error> {
            entry.second = Value{};
            ENGINE_TRY(vr.any(out ? &entry.second : nullptr, false));
            if (out) entries.push(entry);
            return {};
        });
    if (!r) return r;
    if (out) {
        out->kind = Value::Kind::Map;
        entries.move_into(*out, *region_);
        out->begin = begin;
        out->end = lex_.offset();
    }
    return {};
}

}  // namespace platform_ron

#pragma once
// The framing of HTTP/1.1 messages that the HTTPS client and the editor's server share: where a
// head ends and its one size limit, the Content-Length rule, the lists of header values, and
// chunked bodies taken apart as they arrive. Each side words the faults in its own way (a text for
// the client, a status for the server); nothing here reads a socket or allocates per byte.
//
//     std::size_t searched = 0;
//     const HeadSearch found = find_head(buffer, searched, LineEnds::CrLf);
//     if (found.kind == HeadSearch::Kind::TooLong) ... refuse; if More: searched = buffer.size()
//
// The head limit is one rule whatever the segmentation: a head holds at most `MAX_HEAD_BYTES`
// before its blank line, and a longer one is refused as soon as the bytes received can no longer
// end within the limit, never earlier.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform_http {

// The start line and the header lines together, without the blank line after them.
inline constexpr std::size_t MAX_HEAD_BYTES = 64 * 1024;

// What ends a head: CR LF CR LF only, or a bare "\n\n" too (whichever comes first).
enum class LineEnds : std::uint8_t { CrLf, CrLfOrLf };

struct HeadSearch {
    enum class Kind : std::uint8_t { More, Found, TooLong };
    Kind kind = Kind::More;
    std::size_t size = 0;        // Found: the head's bytes before its blank line
    std::size_t body_start = 0;  // Found: the first byte after the blank line
};

// Looks for the end of the head that begins at the front of `bytes`; the first `searched` bytes
// were looked at before (the blank line may straddle them) and are not searched again.
HeadSearch find_head(std::string_view bytes, std::size_t searched, LineEnds ends,
                     std::size_t limit = MAX_HEAD_BYTES);

// ASCII case-insensitive equality, for header names and tokens.
bool equals_ignoring_case(std::string_view a, std::string_view b);
// Without blanks and tabs at either end.
std::string_view trim_blanks(std::string_view s);
// Calls `use` with each item of a comma-separated header value, trimmed; empty items are skipped,
// as a list allows them.
void for_each_list_item(std::string_view value, const std::function<void(std::string_view)>& use);
// Whether a comma-separated header value lists `token`, in any letter case.
bool lists_token(std::string_view value, std::string_view token);

// The body length of every Content-Length field of one message: digits only, and every field
// the same number. Two readings of a message that disagree on its length would part where the
// next message begins, so a second, different length is refused as firmly as an unreadable one.
class ContentLength {
public:
    enum class Fault : std::uint8_t { None, Unreadable, Conflicting };
    // Takes the (trimmed) value of one Content-Length field; false once a fault is seen.
    bool add(std::string_view value);
    const std::optional<std::uint64_t>& length() const { return length_; }
    Fault fault() const { return fault_; }

private:
    std::optional<std::uint64_t> length_;
    Fault fault_ = Fault::None;
};

// The transfer codings of every Transfer-Encoding field of one message, in order, and what they
// make of its body, one verdict for the client and the server alike. Only a single "chunked"
// frames a body here: any other coding ("identity" too, which is no coding any more) is one that
// neither side implements, and "chunked" twice, or fields that list no coding at all, cannot be
// framed. Empty list items are skipped, as a list allows them ("chunked," is chunked).
class TransferCoding {
public:
    enum class Verdict : std::uint8_t { None, Chunked, Unsupported, Unframeable };
    // Takes the value of one Transfer-Encoding field.
    void add(std::string_view value);
    Verdict verdict() const;
    // The field's value to name: the first that lists a coding not implemented, else the last.
    const std::string& shown() const { return shown_; }

private:
    bool seen_ = false;
    std::size_t codings_ = 0;
    bool unknown_ = false;
    std::string shown_;
};

// A chunked body taken apart piece by piece as it arrives: size lines (extensions dropped), data,
// the line end after each piece, and the trailer up to its blank line (its fields dropped).
// A size line is at most `MAX_LINE` bytes and the trailer at most `MAX_HEAD_BYTES`; a chunk whose
// announced size would take the body past the cap stops the decoder before any of its bytes.
class ChunkedDecoder {
public:
    enum class State : std::uint8_t { Size, Data, DataEnd, Trailer, Done, Failed, TooLarge };
    // Every line ends in CR LF, as the head's lines do (a bare LF is BareLineFeed), and a trailer line
    // is a field, "name: value", never folded onto the one before (BadTrailer).
    enum class Fault : std::uint8_t {
        None,
        LongLine,
        BadSize,
        LongChunk,
        LongTrailer,
        BareLineFeed,
        BadTrailer
    };
    static constexpr std::size_t MAX_LINE = 4096;
    // Takes a piece of the body; false stops the decoder where it stands (the caller's own refusal).
    using Take = std::function<bool(std::string_view piece)>;

    explicit ChunkedDecoder(std::uint64_t cap = UINT64_MAX) : cap_(cap) {}

    // Consumes bytes from the front of `in`, up to the end of the body at most; returns how many.
    std::size_t feed(std::string_view in, const Take& take);
    State state() const { return state_; }
    bool done() const { return state_ == State::Done; }
    Fault fault() const { return fault_; }
    // Failed with BadSize: the size line as it came, without its line end.
    const std::string& line() const { return line_; }
    std::uint64_t body_bytes() const { return body_; }

private:
    void fail(Fault fault) {
        fault_ = fault;
        state_ = State::Failed;
    }

    std::uint64_t cap_;
    State state_ = State::Size;
    Fault fault_ = Fault::None;
    std::string line_;
    std::uint64_t left_ = 0;
    std::uint64_t body_ = 0;
    std::size_t trailer_ = 0;
};

}  // namespace platform_http

/*
 * Finds where HTTP/1.1 heads end and takes body framing apart, working on views of bytes the
 * caller holds. find_head is called again as the buffer grows, with the number of bytes already
 * looked at. ContentLength and TransferCoding gather over repeated fields, so a verdict is meant
 * to be read after the last one is added. ChunkedDecoder cycles through Size, Data and DataEnd for
 * each chunk, and a size of zero leads through Trailer to Done; line_ keeps an unfinished line
 * between calls, so input may be cut anywhere.
 */
#include "platform/http/framing.hpp"

#include <algorithm>

namespace platform_http {

HeadSearch find_head(std::string_view bytes, std::size_t searched, LineEnds ends, std::size_t limit) {
    // The blank line may straddle the bytes searched before.
    const std::size_t seen = std::min(searched, bytes.size());
    // Up to three of the four bytes that end a head may already be in: after 10 searched bytes the
    // search resumes at 7.
    const std::size_t from = seen > 3 ? seen - 3 : 0;
    std::size_t end = bytes.find("\r\n\r\n", from);
    // Without a match this wraps to 3, which goes unused because the fields are filled in only for
    // a valid end.
    std::size_t body_start = end + 4;
    if (ends == LineEnds::CrLfOrLf) {
        // Looking only before the CR LF end means that a hit is the earlier of the two.
        const std::size_t lf = bytes.substr(0, end).find("\n\n", from);
        if (lf != std::string_view::npos) {
            end = lf;
            body_start = lf + 2;
        }
    }
    HeadSearch found;
    if (end != std::string_view::npos) {
        found.kind = end <= limit ? HeadSearch::Kind::Found : HeadSearch::Kind::TooLong;
        found.size = end;
        found.body_start = body_start;
        return found;
    }
    // A blank line still to come starts three bytes before the end at the earliest.
    found.kind = bytes.size() > limit + 3 ? HeadSearch::Kind::TooLong : HeadSearch::Kind::More;
    return found;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

void for_each_list_item(std::string_view value, const std::function<void(std::string_view)>& use) {
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        const std::string_view item = trim_blanks(value.substr(0, comma));
        if (!item.empty()) use(item);
        // Leaving here is required: npos + 1 wraps to 0, so nothing would be removed and the last
        // item would repeat forever.
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
}

bool lists_token(std::string_view value, std::string_view token) {
    bool listed = false;
    for_each_list_item(value,
                       [&](std::string_view item) { listed = listed || equals_ignoring_case(item, token); });
    return listed;
}

bool ContentLength::add(std::string_view value) {
    // The first fault sticks and length_ keeps the last accepted number: 1 then 2 leaves
    // Conflicting beside a length of 1, so check fault() before length().
    if (fault_ != Fault::None) return false;
    std::uint64_t n = 0;
    bool readable = !value.empty();
    for (const char c : value) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying: with n at 1844674407370955161 a digit 5 reaches
        // UINT64_MAX, while a 6 lowers the bound to 1844674407370955160 and is refused.
        if (c < '0' || c > '9' || n > (UINT64_MAX - digit) / 10) {
            readable = false;
            break;
        }
        n = n * 10 + digit;
    }
    if (!readable)
        fault_ = Fault::Unreadable;
    else if (length_ && *length_ != n)
        fault_ = Fault::Conflicting;
    else
        length_ = n;
    return fault_ == Fault::None;
}

void TransferCoding::add(std::string_view value) {
    seen_ = true;
    if (!unknown_) shown_ = std::string(trim_blanks(value));
    for_each_list_item(value, [&](std::string_view item) {
        ++codings_;
        if (!unknown_ && !equals_ignoring_case(item, "chunked")) {
            unknown_ = true;
            shown_ = std::string(trim_blanks(value));
        }
    });
}

TransferCoding::Verdict TransferCoding::verdict() const {
    if (!seen_) return Verdict::None;
    // Comes before the count, so "gzip, chunked" is Unsupported and not Unframeable.
    if (unknown_) return Verdict::Unsupported;
    return codings_ == 1 ? Verdict::Chunked : Verdict::Unframeable;
}

std::size_t ChunkedDecoder::feed(std::string_view in, const Take& take) {
    std::size_t used = 0;
    while (used < in.size() && state_ != State::Done && state_ != State::Failed &&
           state_ != State::TooLarge) {
        if (state_ == State::Data) {
            // The minimum is taken in 64 bits, so the cast cannot cut off a large left_.
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, in.size() - used));
            const std::string_view piece = in.substr(used, n);
            used += n;
            left_ -= n;
            body_ += n;
            if (left_ == 0) state_ = State::DataEnd;
            // Counters and state already include the piece, so after a refusal the returned count
            // points just past it.
            if (!take(piece)) break;
            continue;
        }
        const char c = in[used++];
        if (c != '\n') {
            const bool trailer = state_ == State::Trailer;
            if (line_.size() >= (trailer ? MAX_HEAD_BYTES : MAX_LINE)) {
                fail(trailer ? Fault::LongTrailer : Fault::LongLine);
                break;
            }
            line_.push_back(c);
            continue;
        }
        std::string_view line = line_;
        // A line ends in CR LF: a bare LF is read as a line end by some and not by others.
        if (!line.ends_with('\r')) {
            fail(Fault::BareLineFeed);
            break;
        }
        line.remove_suffix(1);
        if (state_ == State::Trailer) {
            // A field, as the head's are: a line without its colon, or one folded onto the line
            // before it (starting with a blank), is no field.
            if (!line.empty() &&
                (line.front() == ' ' || line.front() == '\t' || line.find(':') == std::string_view::npos)) {
                fail(Fault::BadTrailer);
                break;
            }
            // Its fields are dropped; a line with nothing on it ends it.
            trailer_ += line_.size() + 1;
            // Bounds the trailer as a whole; the check on each line alone would let endless short
            // fields through.
            if (trailer_ > MAX_HEAD_BYTES) {
                fail(Fault::LongTrailer);
                break;
            }
            if (line.empty()) state_ = State::Done;
            line_.clear();
            continue;
        }
        if (state_ == State::DataEnd) {
            if (!line.empty()) {
                fail(Fault::LongChunk);
                break;
            }
            state_ = State::Size;
            line_.clear();
            continue;
        }
        const std::string_view digits = trim_blanks(line.substr(0, line.find(';')));
        std::uint64_t size = 0;
        bool readable = !digits.empty();
        for (const char d : digits) {
            const int v = d >= '0' && d <= '9'   ? d - '0'
                          : d >= 'a' && d <= 'f' ? d - 'a' + 10
                          : d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                 : -1;
            // Above UINT64_MAX >> 4 another hex digit would overflow: sixteen digits fit, and 1
            // followed by sixteen zeros fails at its last digit.
            if (v < 0 || size > (UINT64_MAX >> 4)) {
                readable = false;
                break;
            }
            size = size * 16 + static_cast<std::uint64_t>(v);
        }
        if (!readable) {
            line_.resize(line.size());
            fail(Fault::BadSize);
            break;
        }
        // Refused when announced, before its bytes are taken.
        if (size > cap_ - std::min(cap_, body_)) {
            // With a cap of 30 and 16 bytes taken, 14 remain: a size of E goes on, F stops here.
            state_ = State::TooLarge;
            break;
        }
        left_ = size;
        state_ = size == 0 ? State::Trailer : State::Data;
        line_.clear();
    }
    return used;
}

}  // namespace platform_http

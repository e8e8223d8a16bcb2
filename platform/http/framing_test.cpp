#include "platform/http/framing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform_http {
namespace {

// The search as a reader makes it: the bytes arriving `piece` at a time, each arrival searched
// from where the last one stopped, until a verdict.
HeadSearch search_in_pieces(std::string_view bytes, std::size_t piece, LineEnds ends, std::size_t limit) {
    std::size_t searched = 0;
    for (std::size_t have = std::min(piece, bytes.size());; have = std::min(have + piece, bytes.size())) {
        const HeadSearch found = find_head(bytes.substr(0, have), searched, ends, limit);
        if (found.kind != HeadSearch::Kind::More || have == bytes.size()) return found;
        searched = have;
    }
}

TEST(FindHead, GivesOneVerdictWhateverTheSegmentation) {
    using Kind = HeadSearch::Kind;
    struct Case {
        std::string bytes;
        LineEnds ends;
        Kind kind;
        std::size_t size;
    };
    const std::size_t limit = 16;
    const auto head_of = [](std::size_t n) { return "GET " + std::string(n - 4, 'a'); };
    const Case cases[] = {
        {head_of(15) + "\r\n\r\nbody", LineEnds::CrLf, Kind::Found, 15},
        {head_of(16) + "\r\n\r\n", LineEnds::CrLf, Kind::Found, 16},
        // One byte over: refused as a whole and refused byte by byte alike.
        {head_of(17) + "\r\n\r\n", LineEnds::CrLf, Kind::TooLong, 17},
        {head_of(19) + "\r\n\r\n", LineEnds::CrLf, Kind::TooLong, 19},
        {head_of(40), LineEnds::CrLf, Kind::TooLong, 0},
        {head_of(16) + "\r\n\r", LineEnds::CrLf, Kind::More, 0},
        {head_of(8) + "\n\nrest", LineEnds::CrLf, Kind::More, 0},
        {head_of(8) + "\n\nrest", LineEnds::CrLfOrLf, Kind::Found, 8},
        // The earlier of the two ends counts.
        {head_of(8) + "\r\n\r\nx\n\n", LineEnds::CrLfOrLf, Kind::Found, 8},
        {head_of(16) + "\n\n", LineEnds::CrLfOrLf, Kind::Found, 16},
        {head_of(17) + "\n\n", LineEnds::CrLfOrLf, Kind::TooLong, 17},
    };
    for (const Case& c : cases) {
        for (std::size_t piece :
             {c.bytes.size(), std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}}) {
            SCOPED_TRACE(testing::Message() << '"' << c.bytes << "\" in pieces of " << piece);
            const HeadSearch found = search_in_pieces(c.bytes, piece, c.ends, limit);
            EXPECT_EQ(found.kind, c.kind);
            if (c.kind == Kind::Found) {
                EXPECT_EQ(found.size, c.size);
                EXPECT_EQ(found.body_start, c.size + (c.bytes[c.size] == '\r' ? 4 : 2));
            }
        }
    }
}

TEST(ContentLength, TakesOneNumberInDigits) {
    using Fault = ContentLength::Fault;
    struct Case {
        std::vector<std::string_view> values;
        Fault fault;
        std::optional<std::uint64_t> length;
    };
    const Case cases[] = {
        {{"0"}, Fault::None, 0},
        {{"18446744073709551615"}, Fault::None, UINT64_MAX},
        {{"5", "5"}, Fault::None, 5},
        {{"18446744073709551616"}, Fault::Unreadable, std::nullopt},
        {{""}, Fault::Unreadable, std::nullopt},
        {{"+5"}, Fault::Unreadable, std::nullopt},
        {{"5 5"}, Fault::Unreadable, std::nullopt},
        {{"0x10"}, Fault::Unreadable, std::nullopt},
        {{"1", "2"}, Fault::Conflicting, 1},
        {{"1", "x", "1"}, Fault::Unreadable, 1},
    };
    for (const Case& c : cases) {
        ContentLength length;
        for (std::string_view v : c.values) length.add(v);
        EXPECT_EQ(length.fault(), c.fault) << c.values.front();
        EXPECT_EQ(length.length(), c.length) << c.values.front();
    }
}

TEST(ListItems, AreTrimmedAndMatchedInAnyCase) {
    std::vector<std::string> items;
    for_each_list_item(" gzip ,, Chunked\t,", [&](std::string_view item) { items.emplace_back(item); });
    EXPECT_EQ(items, (std::vector<std::string>{"gzip", "Chunked"}));
    EXPECT_TRUE(lists_token("keep-alive, CLOSE", "close"));
    EXPECT_FALSE(lists_token("closed", "close"));
}

// The decoder fed whole, a byte at a time and in pieces of five: the same body, state and use.
// One verdict on the transfer codings for the client and the server: a single "chunked", empty
// list items skipped; any other coding, "identity" too, is not implemented; "chunked" twice or no
// coding at all cannot be framed.
TEST(TransferCoding, OnlyASingleChunkedFramesABody) {
    using Verdict = TransferCoding::Verdict;
    struct Case {
        std::vector<std::string_view> fields;
        Verdict verdict;
        std::string_view shown;
    };
    const Case cases[] = {
        {{}, Verdict::None, ""},
        {{"chunked"}, Verdict::Chunked, "chunked"},
        {{" Chunked "}, Verdict::Chunked, "Chunked"},
        {{"chunked,"}, Verdict::Chunked, "chunked,"},
        {{", chunked"}, Verdict::Chunked, ", chunked"},
        {{"", "chunked"}, Verdict::Chunked, "chunked"},
        {{"identity"}, Verdict::Unsupported, "identity"},
        {{"gzip, chunked"}, Verdict::Unsupported, "gzip, chunked"},
        {{"chunked", "gzip"}, Verdict::Unsupported, "gzip"},
        {{"gzip", "identity"}, Verdict::Unsupported, "gzip"},
        {{"chunked, chunked"}, Verdict::Unframeable, "chunked, chunked"},
        {{"chunked", "chunked"}, Verdict::Unframeable, "chunked"},
        {{","}, Verdict::Unframeable, ","},
        {{""}, Verdict::Unframeable, ""},
    };
    for (const Case& c : cases) {
        TransferCoding codings;
        for (std::string_view field : c.fields) codings.add(field);
        const std::string shown = c.fields.empty() ? "(none)" : std::string(c.fields.front());
        EXPECT_EQ(codings.verdict(), c.verdict) << shown;
        EXPECT_EQ(codings.shown(), c.shown) << shown;
    }
}

TEST(ChunkedDecoder, TakesChunksApartAsTheyArrive) {
    using State = ChunkedDecoder::State;
    using Fault = ChunkedDecoder::Fault;
    struct Case {
        std::string bytes;
        State state;
        std::string body;
        Fault fault = Fault::None;
        std::size_t used = std::string::npos;  // npos: all of it
    };
    const std::string long_size(ChunkedDecoder::MAX_LINE, '0');
    const std::string sixteen(16, 's'), fifteen(15, 'f'), fourteen(14, 'e');
    const Case cases[] = {
        {"3;ext=1\r\nabc\r\nA\r\n0123456789\r\n0\r\nT: 1\r\n\r\n", State::Done, "abc0123456789"},
        {"0\r\n\r\n", State::Done, ""},
        // Blanks around the size, upper-case digits.
        {"2 \r\nhi\r\n 1A\t\r\n" + std::string(26, 'z') + "\r\n0\r\n\r\n", State::Done,
         "hi" + std::string(26, 'z')},
        // A bare LF after a size, after data, after a trailer field and at the trailer's end.
        {"2\nhi\r\n0\r\n\r\n", State::Failed, "", Fault::BareLineFeed},
        {"2\r\nhi\n0\r\n\r\n", State::Failed, "hi", Fault::BareLineFeed},
        {"0\r\nT: 1\n\r\n", State::Failed, "", Fault::BareLineFeed},
        {"0\r\n\n", State::Failed, "", Fault::BareLineFeed},
        // A trailer line that is no field, or one folded onto the line before it.
        {"0\r\nno colon\r\n\r\n", State::Failed, "", Fault::BadTrailer},
        {"0\r\nT: 1\r\n folded: 2\r\n\r\n", State::Failed, "", Fault::BadTrailer},
        {"0\r\nT: 1\r\n\tfolded\r\n\r\n", State::Failed, "", Fault::BadTrailer},
        // What follows the body belongs to the next message.
        {"1\r\nx\r\n0\r\n\r\nGET / HTTP/1.1", State::Done, "x", Fault::None, 11},
        {"3\r\nabc\r\n", State::Size, "abc"},
        {"3\r\nab", State::Data, "ab"},
        {"3\r\nabcd\r\n0\r\n\r\n", State::Failed, "abc", Fault::LongChunk},
        {"x3\r\nabc\r\n", State::Failed, "", Fault::BadSize},
        {"\r\n", State::Failed, "", Fault::BadSize},
        {"-1\r\n", State::Failed, "", Fault::BadSize},
        {"10000000000000000\r\n", State::Failed, "", Fault::BadSize},
        {long_size + "1\r\n", State::Failed, "", Fault::LongLine},
        // The longest size line, its CR included.
        {long_size.substr(2) + "1\r\nx\r\n0\r\n\r\n", State::Done, "x"},
        {"0\r\n" + std::string(MAX_HEAD_BYTES + 1, 't') + "\r\n\r\n", State::Failed, "", Fault::LongTrailer},
        {"0\r\nT: " + std::string(200, 'a') + "\r\n", State::Trailer, ""},
        // The cap counts the whole body: the chunk that passes it is refused unread.
        {"10\r\n" + sixteen + "\r\nF\r\n" + fifteen + "\r\n", State::TooLarge, sixteen},
        {"10\r\n" + sixteen + "\r\nE\r\n" + fourteen + "\r\n0\r\n\r\n", State::Done, sixteen + fourteen},
    };
    for (const Case& c : cases) {
        for (std::size_t piece : {c.bytes.size(), std::size_t{1}, std::size_t{5}}) {
            SCOPED_TRACE(testing::Message() << '"' << c.bytes.substr(0, 40) << "\" in pieces of " << piece);
            ChunkedDecoder decoder(30);
            std::string body;
            std::size_t used = 0;
            for (std::size_t at = 0; at < c.bytes.size() && used == at; at += piece) {
                used += decoder.feed(std::string_view(c.bytes).substr(at, piece), [&](std::string_view part) {
                    body += part;
                    return true;
                });
            }
            EXPECT_EQ(decoder.state(), c.state);
            EXPECT_EQ(decoder.fault(), c.fault);
            EXPECT_EQ(body, c.body);
            EXPECT_EQ(decoder.body_bytes(), c.body.size());
            if (c.state == State::Done) {
                EXPECT_EQ(used, std::min(c.used, c.bytes.size()));
            }
        }
    }
}

TEST(ChunkedDecoder, KeepsTheUnreadableSizeLineAndStopsWhereItsTakerSays) {
    ChunkedDecoder decoder;
    const auto keep = [](std::string_view) { return true; };
    decoder.feed("zz;x\r\n", keep);
    EXPECT_EQ(decoder.line(), "zz;x");

    ChunkedDecoder stopped;
    std::string body;
    const std::string_view bytes = "3\r\nabc\r\n3\r\ndef\r\n0\r\n\r\n";
    const std::size_t used = stopped.feed(bytes, [&](std::string_view part) {
        body += part;
        return false;
    });
    EXPECT_EQ(body, "abc");
    EXPECT_EQ(used, 6u);
}

}  // namespace
}  // namespace platform_http

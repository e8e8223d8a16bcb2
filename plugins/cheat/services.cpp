/*
 * Turns the argument text of a cheat service into one game command and a reply. Every service goes
 * through serve(), which reads the switch, lets a parser pack the numbers into one 32-bit cell,
 * queues the command as JSON and returns the reply bytes. The parsers all build on parse_ints and
 * differ in the count, limits and packing they apply. Nothing is queued before the switch and the
 * arguments have both passed.
 */
#include "plugins/cheat/services.hpp"

#include <string>

#include "engine/core/text.hpp"
#include "engine/core/unicode.hpp"
#include "plugins/cheat/config.hpp"
#include "plugins/cheat/locale.hpp"

namespace cheatbox {
namespace {

// 16777216, the first number too large for the low 24 bits of a cell. Anything from here up would
// spill into the top byte, which holds a player or a kind.
constexpr std::uint32_t BELOW_24_BITS = 1u << 24;

std::unexpected<CheatError> failure(std::string text) {
    return std::unexpected(CheatError{std::move(text)});
}

// "+" at most once in front, then ASCII digits only, at most 4294967295.
std::optional<std::uint32_t> read_number(std::string_view piece) {
    // Drops a single sign: in "++5" the second plus fails the digit test, and a lone "+" leaves
    // nothing, which the next line refuses.
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so a round starts with at most 4294967295 and reaches at most
        // 42949672959. The 64-bit value therefore cannot overflow, however long the piece is.
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

Bytes reply(bool ok, std::string message) {
    return Outcome{ok, std::move(message), {}}.bytes();
}

// Switch, arguments, queue and reply in that order; `parse` answers the verb's cell value and
// the success text, or why the arguments do not do.
template <class Parse>
Bytes serve(const GameHostHandle& host, Args bytes, std::uint16_t verb, Parse&& parse) {
    // Built before the switch is read, since even the refusal needs its text.
    const engine_core::Localization texts = localization();
    if (!cheats_enabled(host)) return reply(false, msg_disabled(texts));
    const auto parsed = parse(texts, bytes);
    if (!parsed) return reply(false, msg_bad_args(texts, parsed.error().message));
    // The success text is ready by now but is sent only if the host took the command.
    if (!enqueue(host, verb, parsed->first)) return reply(false, msg_enqueue_failed(texts));
    return reply(true, parsed->second);
}

using Parsed = engine_core::Result<std::pair<std::uint32_t, std::string>, CheatError>;

Bytes value_and_target_service(const GameHostHandle& host, Args bytes, std::uint16_t verb) {
    return serve(host, bytes, verb, [&](const engine_core::Localization& texts, Args args) -> Parsed {
        const ValueAndTarget v = ENGINE_TRY(parse_value_and_target(args));
        // The player goes in the top byte and the value below it: 5000 for player 1 gives 16777216
        // + 5000 = 16782216. The limits in parse_value_and_target keep the two from overlapping.
        const std::uint32_t cell = v.value | (v.target << 24);
        switch (verb) {
            case VERB_CREDITS:
                return std::pair{cell, msg_credits_ok(texts, v.value)};
            case VERB_POWER:
                return std::pair{cell, msg_power_ok(texts, v.value)};
            // Any verb without a case above is answered with the instant build text, so a new verb
            // sent through here needs its own case.
            default:
                return std::pair{cell, msg_instant_build_ok(texts, v.value)};
        }
    });
}

}  // namespace

// Cuts the text at commas and Unicode white space, then reads the pieces. Runs of separators make
// no empty pieces, so "1,0" and " 1 , 0 " both give 1 and 0. The count is checked before the
// numbers, so a lone "x" where two are expected is reported as a wrong count.
engine_core::Result<std::vector<std::uint32_t>, CheatError> parse_ints(Args bytes, std::size_t count) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!engine_core::is_valid_utf8(text)) return failure("arguments are not valid UTF-8");
    std::vector<std::string_view> pieces;
    std::size_t start = 0, pos = 0;
    while (pos < text.size()) {
        const std::size_t at = pos;
        // Decoding moves `pos` past the character, while `at` keeps its first byte. Both are
        // needed because a white space character can be several bytes long.
        const char32_t c = engine_core::decode_utf8(text, pos).value_or(U'\uFFFD');
        if (c == U',' || engine_core::is_white_space(c)) {
            if (at > start) pieces.push_back(text.substr(start, at - start));
            start = pos;
        }
    }
    // The last piece has no separator behind it; without this line "1 0" would yield one piece.
    if (text.size() > start) pieces.push_back(text.substr(start));
    if (pieces.size() != count)
        return failure("expected " + std::to_string(count) + " number(s), got " +
                       std::to_string(pieces.size()));
    std::vector<std::uint32_t> values;
    for (const std::string_view piece : pieces) {
        const auto value = read_number(piece);
        if (!value) return failure("'" + std::string(piece) + "' is not a non-negative whole number");
        values.push_back(*value);
    }
    return values;
}

engine_core::Result<ValueAndTarget, CheatError> parse_value_and_target(Args bytes) {
    const auto numbers = ENGINE_TRY(parse_ints(bytes, 2));
    const ValueAndTarget v{numbers[0], numbers[1]};
    if (v.value >= BELOW_24_BITS) return failure("the value must fit in 24 bits");
    if (v.target >= 256) return failure("the target player must fit in one byte (0..255)");
    return v;
}

// Both inserted values are plain decimal numbers, so nothing needs escaping. The closing braces
// end the target first and then the command.
std::string game_verb_json(std::uint16_t verb, std::uint32_t cell) {
    std::string out;
    out.reserve(128);
    out += R"({"kind":"game_verb","verb":)";
    out += std::to_string(verb);
    out += R"(,"target":{"kind":"cell","at":)";
    out += std::to_string(cell);
    out += "}}";
    return out;
}

bool enqueue(const GameHostHandle& host, std::uint16_t verb, std::uint32_t cell) {
    return host.enqueue_command(game_verb_json(verb, cell));
}

Bytes spawn(const GameHostHandle& host, Args bytes, std::uint16_t verb) {
    // The return type must be spelled out, because the lambda returns both errors and pairs and no
    // single type could be deduced.
    return serve(host, bytes, verb, [&](const engine_core::Localization& texts, Args args) -> Parsed {
        const auto numbers = ENGINE_TRY(parse_ints(args, 2));
        const std::uint32_t kind = numbers[0], tile = numbers[1];
        if (kind >= 256) return failure("the kind index must fit in one byte (0..255)");
        if (tile >= BELOW_24_BITS) return failure("the tile must fit in 24 bits");
        // Here the first argument takes the top byte: kind 2 on tile 300 gives 33554432 + 300 =
        // 33554732.
        const std::uint32_t cell = (kind << 24) | tile;
        return std::pair{cell, verb == VERB_SPAWN_UNIT ? msg_spawn_unit_ok(texts, kind, tile)
                                                       : msg_spawn_building_ok(texts, kind, tile)};
    });
}

Bytes targeted_switch(const GameHostHandle& host, Args bytes, std::uint16_t verb) {
    return value_and_target_service(host, bytes, verb);
}

Bytes credits(GameHostHandle host, Args bytes) {
    return value_and_target_service(host, bytes, VERB_CREDITS);
}

Bytes spawn_unit(GameHostHandle host, Args bytes) {
    return spawn(host, bytes, VERB_SPAWN_UNIT);
}

Bytes spawn_building(GameHostHandle host, Args bytes) {
    return spawn(host, bytes, VERB_SPAWN_BUILDING);
}

Bytes zorvite(GameHostHandle host, Args bytes) {
    return serve(host, bytes, VERB_ZORVITE, [](const engine_core::Localization& texts, Args args) -> Parsed {
        const auto numbers = ENGINE_TRY(parse_ints(args, 1));
        // With one number there is nothing to pack, so the mode itself is the cell.
        return std::pair{numbers[0], msg_zorvite_ok(texts, numbers[0])};
    });
}

Bytes power(GameHostHandle host, Args bytes) {
    return targeted_switch(host, bytes, VERB_POWER);
}

Bytes instant_build(GameHostHandle host, Args bytes) {
    return targeted_switch(host, bytes, VERB_INSTANT_BUILD);
}

// Adjacent literals join into one RON text. The `~` delimiter is needed because a label contains a
// bracket followed by a quote, which would end a plain raw string. The ids must match the service
// table in plugin.cpp, and the arguments stand in the order in which the parsers read them.
const std::string_view SERVICES_MANIFEST =
    R"~((services:[)~"
    R"~((id:"cheat.credits",label:"Give credits",category:"Cheats",)~"
    R"~(description:"Grant the target player the given amount of credits.",)~"
    R"~(args:[(name:"amount",typ:"zahl",label:"Amount"),(name:"target",typ:"zahl",label:"Target player")]),)~"
    R"~((id:"cheat.spawn_unit",label:"Spawn unit",category:"Cheats",)~"
    R"~(description:"Create a finished unit of the given kind on the given tile.",)~"
    R"~(args:[(name:"kind",typ:"zahl",label:"Kind index"),(name:"tile",typ:"zahl",label:"Tile")]),)~"
    R"~((id:"cheat.spawn_building",label:"Spawn building",category:"Cheats",)~"
    R"~(description:"Found a finished building of the given kind on the given tile.",)~"
    R"~(args:[(name:"kind",typ:"zahl",label:"Kind index"),(name:"tile",typ:"zahl",label:"Tile")]),)~"
    R"~((id:"cheat.zorvite",label:"Set zorvite",category:"Cheats",)~"
    R"~(description:"Harvest every living tile almost empty (0) or fill it up (1).",)~"
    R"~(args:[(name:"mode",typ:"zahl",label:"Mode (0 drain, 1 fill)")]),)~"
    R"~((id:"cheat.power",label:"Unlimited power",category:"Cheats",)~"
    R"~(description:"Switch unlimited power off (0) or on (1) for the target player.",)~"
    R"~(args:[(name:"value",typ:"zahl",label:"0 off, 1 on"),(name:"target",typ:"zahl",label:"Target player")]),)~"
    R"~((id:"cheat.instant_build",label:"Instant build",category:"Cheats",)~"
    R"~(description:"Switch instant building off (0) or on (1) for the target player.",)~"
    R"~(args:[(name:"value",typ:"zahl",label:"0 off, 1 on"),(name:"target",typ:"zahl",label:"Target player")]))~"
    R"~(]))~";

// The field name and default must agree with CheatConfig and its record in config.cpp.
const std::string_view CONFIG_SCHEMA =
    R"~((fields:[(name:"enabled",typ:"bool",default:"true",label:"Cheats enabled",)~"
    R"~(description:"When off, the services enqueue nothing and return a message. On by default.")]))~";

}  // namespace cheatbox

/*
 * Reads the sound bank from RON text and renders its recipes to samples. The record and codec
 * tables at the top describe the text once for both reading and writing, and the range checks sit
 * in them, so a bad number fails during the parse. parse_sound_bank reports errors, from_text
 * turns any failure into the built-in bank, and load feeds it the content copy. Rendering is a
 * separate step: SampleSpec::build makes one sample, SoundBank::build a list of them.
 */
#include "spiele/kalmor3d/game/audio/sounds.hpp"

#include "engine/core/fault.hpp"
#include "platform/ron/checked_float.hpp"
#include "platform/ron/fields.hpp"
#include "platform/ron/reader.hpp"
#include "platform/ron/writer.hpp"
#include "spiele/kalmor3d/look/content.hpp"

namespace kalmor3d::game {

std::string_view builtin_sounds_text_data();

namespace {

using platform_ron::EnumSpec;
using platform_ron::Error;
using platform_ron::Reader;
using platform_ron::Record;
using platform_ron::required;
using platform_ron::Writer;

// The ranges a recipe may use: a value outside (not finite, a frequency beyond what 44 100 Hz can
// carry, an amplitude past full scale) would spoil the whole mix while the sound plays, and a
// length beyond MAX_SOUND_SECONDS would ask for gigabytes.
const platform_ron::CheckedFloat FREQUENCY{0.0f, static_cast<float>(engine_audio::SAMPLE_RATE) / 2.0f, true,
                                           "a frequency above 0 and at most 22050 Hz"};
// The false lets the lower bound itself through, so a length of 0 is accepted, while FREQUENCY
// passes true and refuses 0. The message spells out the 10, so it has to be changed together with
// MAX_SOUND_SECONDS.
const platform_ron::CheckedFloat SECONDS{0.0f, MAX_SOUND_SECONDS, false, "a length from 0 to 10 seconds"};
const platform_ron::CheckedFloat AMPLITUDE{0.0f, 1.0f, false, "an amplitude from 0 to 1"};

// A static local, built on the first call and shared from then on. The reader and the writer use
// the same record, so both agree on field names and ranges.
const Record<Square>& square_record() {
    static const Record<Square> record{
        "",
        {required("freq_hz", &Square::freq_hz, FREQUENCY), required("secs", &Square::secs, SECONDS),
         required("amp", &Square::amp, AMPLITUDE)}};
    return record;
}
const Record<Sine>& sine_record() {
    static const Record<Sine> record{
        "",
        {required("freq_hz", &Sine::freq_hz, FREQUENCY), required("secs", &Sine::secs, SECONDS),
         required("amp", &Sine::amp, AMPLITUDE)}};
    return record;
}
// The seed carries no range check, unlike the two floats.
const Record<NoiseBurst>& noise_record() {
    static const Record<NoiseBurst> record{
        "",
        {required("seed", &NoiseBurst::seed), required("secs", &NoiseBurst::secs, SECONDS),
         required("amp", &NoiseBurst::amp, AMPLITUDE)}};
    return record;
}
// The names must stand in the order of the alternatives of SampleSpec::wave: the reader switches
// on the position and the writer looks the name up by wave.index(). Index 1, for example, is Sine
// on both sides.
const EnumSpec& sample_spec() {
    static const EnumSpec spec{"SampleSpec", {"Square", "Sine", "NoiseBurst"}};
    return spec;
}

const auto& sample_spec_codec() {
    static const auto codec = platform_ron::codec<SampleSpec>(
        [](Reader& r, SampleSpec& out) -> engine_core::Result<void, Error> {
            return r.read_enum(sample_spec(),
                               [&](Reader& p, std::size_t variant) -> engine_core::Result<void, Error> {
                                   // The default branch stands for index 2, NoiseBurst. A new
                                   // variant needs its own case here, or its payload would be read
                                   // as noise.
                                   switch (variant) {
                                       case 0: {
                                           Square s;
                                           // The payload goes into a local first, and out.wave is
                                           // assigned only after the read has succeeded.
                                           ENGINE_TRY(square_record().read_payload(p, s));
                                           out.wave = s;
                                           return {};
                                       }
                                       case 1: {
                                           Sine s;
                                           ENGINE_TRY(sine_record().read_payload(p, s));
                                           out.wave = s;
                                           return {};
                                       }
                                       default: {
                                           NoiseBurst s;
                                           ENGINE_TRY(noise_record().read_payload(p, s));
                                           out.wave = s;
                                           return {};
                                       }
                                   }
                               });
        },
        [](Writer& w, const SampleSpec& spec) {
            const std::string& name = sample_spec().variants.at(spec.wave.index());
            std::visit(
                [&](const auto& s) {
                    using S = std::decay_t<decltype(s)>;
                    // Chosen at compile time for each alternative; the last else takes whatever is
                    // neither Square nor Sine, so a new alternative needs a branch here too.
                    if constexpr (std::is_same_v<S, Square>)
                        square_record().write_variant(w, name, s);
                    else if constexpr (std::is_same_v<S, Sine>)
                        sine_record().write_variant(w, name, s);
                    else
                        noise_record().write_variant(w, name, s);
                },
                spec.wave);
        });
    return codec;
}

// Three events hold a list of recipes and four hold exactly one. The fields are required, so a
// text that lacks one is refused as a whole and not filled up with defaults.
const Record<SoundBank>& bank_record() {
    static const Record<SoundBank> record{
        "Klaenge",
        {
            required("shot", &SoundBank::shot, platform_ron::list_of<SampleSpec>(sample_spec_codec())),
            required("explosion", &SoundBank::explosion,
                     platform_ron::list_of<SampleSpec>(sample_spec_codec())),
            required("hit", &SoundBank::hit, platform_ron::list_of<SampleSpec>(sample_spec_codec())),
            required("died", &SoundBank::died, sample_spec_codec()),
            required("trained", &SoundBank::trained, sample_spec_codec()),
            required("queued", &SoundBank::queued, sample_spec_codec()),
            required("error", &SoundBank::error, sample_spec_codec()),
        }};
    return record;
}

}  // namespace

std::string_view builtin_sounds_text() {
    return builtin_sounds_text_data();
}

// Renders afresh on every call and keeps nothing. The ranges are checked by the parser and not
// here, so a SampleSpec put together in code has to respect them itself.
engine_audio::Sample SampleSpec::build() const {
    return std::visit(
        [](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, Square>)
                return engine_audio::Sample::square(s.freq_hz, s.secs, s.amp);
            else if constexpr (std::is_same_v<S, Sine>)
                return engine_audio::Sample::sine(s.freq_hz, s.secs, s.amp);
            else
                return engine_audio::Sample::noise_burst(s.seed, s.secs, s.amp);
        },
        wave);
}

// Does not ask usable: that is a separate question, which from_text puts after a successful parse.
engine_core::Result<SoundBank, Error> parse_sound_bank(std::string_view text) {
    return platform_ron::read_document<SoundBank>(text, [](Reader& r) { return bank_record().read(r); });
}

// Only the lists can be empty; the four single recipes exist in any SoundBank.
bool usable(const SoundBank& bank) {
    return !bank.shot.empty() && !bank.explosion.empty() && !bank.hit.empty();
}

// The result is one bank or the other as a whole, never a mixture of both.
SoundBank SoundBank::from_text(std::string_view text) {
    // The built-in text is parsed first and on every call, so a defect in it shows up even when
    // the given text is fine.
    auto fallback = parse_sound_bank(builtin_sounds_text());
    // The fallback is dereferenced below without another check, which relies on fault not
    // returning.
    if (!fallback)
        engine_core::fault("audio/sounds.ron ist gueltiges Klaenge-RON: " + fallback.error().to_string());
    auto parsed = parse_sound_bank(text);
    // The order matters: usable may look at *parsed only once the parse is known to have
    // succeeded.
    if (!parsed || !usable(*parsed)) return std::move(*fallback);
    return std::move(*parsed);
}

SoundBank SoundBank::load() {
    // The string owns the text while from_text views it. The bank holds only numbers, so it does
    // not depend on the text afterwards.
    const std::string text = look::content_text("audio/sounds.ron", builtin_sounds_text());
    return from_text(text);
}

// Keeps the order, so sample i belongs to recipe i; an empty list gives an empty result.
std::vector<engine_audio::Sample> SoundBank::build(const std::vector<SampleSpec>& specs) {
    std::vector<engine_audio::Sample> out;
    out.reserve(specs.size());
    for (const SampleSpec& s : specs) out.push_back(s.build());
    return out;
}

}  // namespace kalmor3d::game

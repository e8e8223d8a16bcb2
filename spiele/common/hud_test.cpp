/*
 * Checks the kind lookup against a table that lists one kind twice, so order as well as spelling
 * decides the answer.
 */
#include "spiele/common/hud.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace common::hud {
namespace {

TEST(SoundForKind, TheFirstExactMatchAnswers) {
    const std::string shot = "shot", boom = "boom", other = "other";
    const std::array<std::pair<std::string_view, const std::string*>, 3> table = {
        {{"fired", &shot}, {"destroyed", &boom}, {"fired", &other}}};
    const std::span<const std::pair<std::string_view, const std::string*>> all(table);
    // The comparison is between pointers, so returning the later "fired" entry would fail.
    EXPECT_EQ(sound_for_kind(std::string_view("fired"), all), &shot);
    EXPECT_EQ(sound_for_kind(std::string_view("destroyed"), all), &boom);
    // Another case or one extra character must miss.
    EXPECT_EQ(sound_for_kind(std::string_view("Fired"), all), std::nullopt);
    EXPECT_EQ(sound_for_kind(std::string_view("fired!"), all), std::nullopt);
    EXPECT_EQ(sound_for_kind(std::string_view("fired"), all.first(0)), std::nullopt);
}

}  // namespace
}  // namespace common::hud

#pragma once
// The texts `engine new` writes, with the placeholders __NAME__ (the game name), __TYPE__ (its
// type name) and __SCENE__ (the scene name: the game name with "-" for "_").

#include <string_view>

namespace engine_cli::cmd_new::templates {

extern const std::string_view CMAKE_LISTS;
extern const std::string_view MAIN_CPP;
extern const std::string_view GAME_HPP;
extern const std::string_view GAME_CPP;
extern const std::string_view MAP;
extern const std::string_view SCENE;
extern const std::string_view PLAYTHROUGH;
extern const std::string_view GUIDE;

}  // namespace engine_cli::cmd_new::templates

// The game built as a loadable render library. The entry lives in the game library; naming it
// here pulls it, and everything it reaches, out of the static archives into the shared object.
#include "spiele/kalmor3d/game/program/render_library.hpp"

namespace {

[[gnu::used]] const EngineGameRenderEntry ENTRY = &engine_game_render_entry;

}  // namespace

#pragma once
// The entry of the `kalmor` program: the catalog forms it answers itself (`catalog-schema`,
// `check --catalog`, `shot --catalog`) and the engine run with the game for everything else.

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kalmor3d::game {

// The value of the first "--catalog VALUE" or "--catalog=VALUE"; none when there is no flag or
// "--catalog" is the last argument.
std::optional<std::string> catalog_flag_value(const std::vector<std::string>& args);
// The arguments without every catalog flag and its value.
std::vector<std::string> strip_catalog_flag(const std::vector<std::string>& args);

// The word that picks a catalog form: the first after the program path and the global switches.
std::string_view form_word(const std::vector<std::string>& args);

// What `main` does with its arguments (the program path first) and streams; the exit status.
int kalmor_main(std::vector<std::string> args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace kalmor3d::game

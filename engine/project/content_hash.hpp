#pragma once
// SHA-256 of file contents as lower-case hex: the editor hands it out with every file it reads and
// takes it back with a save, to tell whether the file is still the one the modder saw.
//
//     sha256_hex("abc") == "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"

#include <optional>
#include <string>
#include <string_view>

namespace engine_project {

std::string sha256_hex(std::string_view bytes);

// The hash of what is read from `fd` up to its end; nothing when reading fails.
std::optional<std::string> sha256_hex_of_fd(int fd);

}  // namespace engine_project

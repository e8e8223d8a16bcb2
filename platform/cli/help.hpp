#pragma once
// Help and usage texts generated from a command definition.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/cli/command.hpp"

namespace platform_cli {

enum class HelpStyle : std::uint8_t {
    Short,  // -h: one line per entry, help beside it
    Long,   // --help and `help`: help under each entry, long help where set
};

// The chain from the root command down to the command whose help is wanted (at least the root).
using CommandPath = std::span<const Command* const>;

std::string help_text(CommandPath path, HelpStyle style);
// "Usage: engine shot [OPTIONS] --out <OUT>" without a line end.
std::string usage_line(CommandPath path);
// "--out <OUT>", "--json" or "<FILE>": how messages name an argument.
std::string arg_display(const Arg& arg);

}  // namespace platform_cli

/*
 * Stores and hands out the result of a parse: a map of argument entries, plus a vector that holds
 * either no subcommand result or one. The parser fills it through entry, set_subcommand and
 * set_external. Lookups go through find, on which source and the typed reads are built.
 */
#include "platform/cli/matches.hpp"

namespace platform_cli {

const ArgMatch* Matches::find(std::string_view id) const {
    auto it = args_.find(id);
    return it == args_.end() ? nullptr : &it->second;
}

std::optional<ValueSource> Matches::source(std::string_view id) const {
    const ArgMatch* m = find(id);
    if (m == nullptr) return std::nullopt;
    return m->source;
}

std::vector<std::string> Matches::ids() const {
    std::vector<std::string> out;
    for (const auto& [id, m] : args_) out.push_back(id);
    return out;
}

std::optional<std::string_view> Matches::subcommand_name() const {
    if (sub_.empty()) return std::nullopt;
    return std::string_view(sub_name_);
}

const Matches* Matches::subcommand_matches() const {
    return sub_.empty() ? nullptr : &sub_.front();
}
Matches* Matches::subcommand_matches() {
    return sub_.empty() ? nullptr : &sub_.front();
}

std::optional<std::pair<std::string, Matches>> Matches::take_subcommand() {
    if (sub_.empty()) return std::nullopt;
    std::pair<std::string, Matches> out(std::move(sub_name_), std::move(sub_.front()));
    sub_.clear();
    // A moved-from string has an unspecified value, so the name is cleared explicitly.
    sub_name_.clear();
    return out;
}

// An existing entry keeps its type, source and position: an option recorded at 2 and again at 6
// still reports 2. The caller appends the value itself.
ArgMatch& Matches::entry(const std::string& id, ValueType type, ValueSource source, std::size_t position) {
    auto [it, fresh] = args_.try_emplace(id);
    if (fresh) {
        it->second.type = type;
        it->second.source = source;
        it->second.position = position;
    }
    return it->second;
}

void Matches::set_subcommand(std::string word, Matches sub) {
    sub_name_ = std::move(word);
    sub_.clear();
    sub_.push_back(std::move(sub));
}

void Matches::set_external(std::vector<std::string> raw) {
    external_ = true;
    raw_ = std::move(raw);
}

}  // namespace platform_cli

#pragma once
// The fixed values a match is built with and its systems only read: a game's rule tables. They
// are inputs of the match, not its state: they take no part in the checksum or the full snapshot,
// so a load into the world keeps them, and a world that replaces another takes them over. Each
// is held shared and immutable, because every match built from one table and the game that
// built them hold the same copy, and a world may outlive the game that made it.
//
//     world.resources().set(std::make_shared<const Rules>(read_rules(text)));   // at the build
//     const Rules* rules = world.resources().find<Rules>();                   // in a system

#include <memory>
#include <utility>
#include <vector>

namespace engine_sim {

class WorldResources {
public:
    // Holds `value` as the one T, in place of any T held before.
    template <class T>
    void set(std::shared_ptr<const T> value) {
        for (Slot& slot : slots_)
            if (slot.type == &TYPE<T>) {
                slot.value = std::move(value);
                return;
            }
        slots_.push_back({&TYPE<T>, std::move(value)});
    }
    // The T held, or nullptr when none was set; valid as long as this holds it.
    template <class T>
    const T* find() const {
        for (const Slot& slot : slots_)
            if (slot.type == &TYPE<T>) return static_cast<const T*>(slot.value.get());
        return nullptr;
    }

private:
    // One address per type names its slot.
    template <class T>
    static constexpr char TYPE = 0;
    struct Slot {
        const void* type;
        std::shared_ptr<const void> value;
    };
    std::vector<Slot> slots_;
};

}  // namespace engine_sim

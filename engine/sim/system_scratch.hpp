#pragma once
// Storage that a match's systems keep from tick to tick: lists rebuilt every tick and kept only
// for their capacity, so that a large match does not hand its memory back each tick only to ask
// for it again. The world owns one, so every match has its own and nothing hides in a thread or
// a global. Like the search caches it never changes an outcome and takes no part in the
// checksum or the full snapshot: a system clears what it takes before it fills it.
//
//     struct SeparationLists { std::vector<Record> units; };   // a type of the system's own
//     auto& lists = world.scratch().get<SeparationLists>();
//     lists.units.clear();

#include <memory>
#include <utility>
#include <vector>

namespace engine_sim {

class SystemScratch {
public:
    // The one value of type T, value-initialised on first use; the reference stays valid as
    // long as the scratch lives.
    template <class T>
    T& get() {
        for (const Slot& slot : slots_)
            if (slot.type == &TYPE<T>) return static_cast<Held<T>&>(*slot.value).value;
        auto held = std::make_unique<Held<T>>();
        T& value = held->value;
        slots_.push_back({&TYPE<T>, std::move(held)});
        return value;
    }

private:
    struct Base {
        virtual ~Base() = default;
    };
    template <class T>
    struct Held final : Base {
        T value{};
    };
    // One address per type names its slot.
    template <class T>
    static constexpr char TYPE = 0;
    struct Slot {
        const void* type;
        std::unique_ptr<Base> value;
    };
    std::vector<Slot> slots_;
};

}  // namespace engine_sim

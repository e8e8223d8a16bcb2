#pragma once
// A member that stays writable while the game is only read, so that read-only operations can
// refresh their caches. A borrow that conflicts with one still held (a write during a read or a
// write) is a fault of the program, never a silent overlap.

#include <cstdint>
#include <utility>

#include "engine/core/fault.hpp"

namespace kalmor3d::game {

template <class T>
class Cell {
public:
    class Ref {
    public:
        explicit Ref(const Cell& c) : cell_(&c) { ++cell_->readers_; }
        Ref(const Ref&) = delete;
        Ref& operator=(const Ref&) = delete;
        ~Ref() { --cell_->readers_; }
        const T& operator*() const { return cell_->value_; }
        const T* operator->() const { return &cell_->value_; }

    private:
        const Cell* cell_;
    };
    class Mut {
    public:
        explicit Mut(const Cell& c) : cell_(&c) { cell_->writing_ = true; }
        Mut(const Mut&) = delete;
        Mut& operator=(const Mut&) = delete;
        ~Mut() { cell_->writing_ = false; }
        T& operator*() const { return cell_->value_; }
        T* operator->() const { return &cell_->value_; }

    private:
        const Cell* cell_;
    };

    Cell() = default;
    explicit Cell(T value) : value_(std::move(value)) {}
    Cell(Cell&& other) noexcept : value_(std::move(other.value_)) {}
    Cell& operator=(Cell&& other) noexcept {
        value_ = std::move(other.value_);
        return *this;
    }

    Ref borrow() const {
        if (writing_) engine_core::fault("a game cell is read while it is being written");
        return Ref(*this);
    }
    Mut borrow_mut() const {
        if (writing_ || readers_ != 0) engine_core::fault("a game cell is written while it is borrowed");
        return Mut(*this);
    }
    // Replaces the value under a short write borrow.
    void set(T value) const { *borrow_mut() = std::move(value); }

private:
    mutable T value_{};
    mutable std::uint32_t readers_ = 0;
    mutable bool writing_ = false;
};

}  // namespace kalmor3d::game

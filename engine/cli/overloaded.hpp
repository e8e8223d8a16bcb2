#pragma once
// One visitor from several lambdas, for std::visit over the command records.

namespace engine_cli {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace engine_cli

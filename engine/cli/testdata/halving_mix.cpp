// The multiply-add of halving_rule.hpp in a library of the game's own, which sees nothing of the
// engine: built for a processor with FMA it is fused unless the game gives the library the
// engine's floating-point options.

namespace halving_rule {

float mix(float x, float a, float b) {
    return x * a + b;
}

}  // namespace halving_rule

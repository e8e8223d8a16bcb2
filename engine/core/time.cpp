/*
 * Makes a TickRate only after the range test, so 0 or 1001 comes back as an error value with a
 * hint and no object is built.
 */
#include "engine/core/time.hpp"

#include <string>

namespace engine_core {

Result<TickRate> TickRate::new_(std::uint32_t hz) {
    if (hz < MIN_HZ || hz > MAX_HZ)
        return fail(EngineError(ErrorCode::INVALID_TICK_RATE,
                                "a tick rate of " + std::to_string(hz) +
                                    " hz is outside the accepted range 1..=" + std::to_string(MAX_HZ))
                        .with_hint("60 is the engine default; pick a rate between 1 and 1000"));
    return TickRate(hz);
}

}  // namespace engine_core

/*
 * Folds bytes into a 64-bit hash with wrapping multiplication; zero length returns the start
 * value.
 */
#include "engine/plugin_api/plugin_api.h"

uint64_t build_compat_hash_for(const uint8_t* bytes, size_t len) {
    uint64_t hash = ENGINE_BUILD_COMPAT_HASH_START;
    for (size_t i = 0; i < len; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001B3ull;
    }
    return hash;
}

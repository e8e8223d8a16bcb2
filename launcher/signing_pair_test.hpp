#pragma once
// The launcher tests' signing pair, as hex: the seed signs the manifests the tests serve, the key
// is the one the launcher checks them against.

namespace launcher {

// A throwaway signing pair (RFC 8032, test 1): never a release key.
inline constexpr const char* TEST_SEED = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
inline constexpr const char* TEST_KEY = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

}  // namespace launcher

#pragma once

#include <string_view>

namespace qelt::test {

// A CDN filter text encrypted by openssl with the key and vector derived from the built-in secret key:
//   printf '%s' 'Tb7qLw2XcuVn9Rd' | openssl md5        -> 2d58cc6f742d48fcb24a60bb40464868
//   K=$(printf '%s' 2d58cc6f742d48fc | xxd -p); IV=$(printf '%s' b24a60bb40464868 | xxd -p)
//   printf '%s' $'外挂\n代练\nqelt-filter' | openssl enc -aes-128-cbc -K $K -iv $IV | xxd -p -c 256
inline constexpr std::string_view CdnFilterPlain = "外挂\n代练\nqelt-filter";
inline constexpr std::string_view CdnFilterCipherHex =
    "bb193576331796602f6da17e352cf0c90288d7fd4afbb39e8b8d202ee500a23f";

}  // namespace qelt::test

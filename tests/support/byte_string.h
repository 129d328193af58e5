// Bytes written as numbers, for protocol tests where most of them are not text.
#pragma once

#include <initializer_list>
#include <string>

namespace appgen::testing {

inline std::string byteString(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

}  // namespace appgen::testing

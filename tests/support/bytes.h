#pragma once

// Byte strings for tests, written the way DNS examples list them: numbers are bytes, words are
// their characters. Bytes({2, "ab", 3, "cde", 0}) is 2, 'a', 'b', 3, 'c', 'd', 'e', 0.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace corvane::test {

using BytePiece = std::variant<int, std::string_view>;

inline std::string Bytes(std::initializer_list<BytePiece> pieces) {
  std::string out;
  for (const BytePiece& p : pieces) {
    if (const int* b = std::get_if<int>(&p)) {
      out.push_back(static_cast<char>(static_cast<unsigned char>(*b)));
    } else {
      out.append(std::get<std::string_view>(p));
    }
  }
  return out;
}

// "c0 0c 00 01" style rendering for failure messages.
inline std::string Hex(std::string_view s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// A message reference with the labels of `name` (already in wire form) at offset 12, after a
// zeroed 12-byte header, as the examples of compressed names use.
inline std::string ReferenceWithAt12(std::string_view labels) {
  return std::string(12, '\0') + std::string(labels);
}

}  // namespace corvane::test

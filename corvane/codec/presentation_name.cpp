#include "corvane/codec/presentation_name.h"

#include <cstddef>

namespace corvane {

namespace {

constexpr std::size_t kLongestLabel = 63;
constexpr std::size_t kLongestName = 255;

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

namespace {

// Reads `text` into `wire`; what is wrong with it, or nothing. Each rule is checked as the byte
// that breaks it is read, so the first fault from the left is the one told.
std::optional<std::string_view> ReadName(std::string_view text, std::string& wire) {
  wire.clear();
  if (text.empty() || text == ".") {
    wire.push_back('\0');
    return std::nullopt;
  }
  wire.reserve(text.size() + 2);
  // Where the length byte of the label being read sits; filled in when the label ends.
  std::size_t length_at = 0;
  wire.push_back('\0');
  const auto label_length = [&]() { return wire.size() - length_at - 1; };
  bool final_dot = false;
  // One byte more of the label; with the root still to come, the name may not pass 255 bytes.
  const auto add = [&](char byte) -> std::optional<std::string_view> {
    wire.push_back(byte);
    if (label_length() > kLongestLabel) return "label over 63 bytes";
    if (wire.size() + 1 > kLongestName) return "name over 255 bytes";
    return std::nullopt;
  };

  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    std::optional<std::string_view> fault;
    if (c == '.') {
      if (label_length() == 0) return "empty label";
      wire[length_at] = static_cast<char>(label_length());
      ++at;
      if (at == text.size()) {  // the one final dot: the root follows
        final_dot = true;
        break;
      }
      length_at = wire.size();
      wire.push_back('\0');
      continue;
    }
    if (c != '\\') {
      fault = add(c);
      ++at;
    } else if (at + 1 == text.size()) {
      return "bad escape";  // a lone backslash escapes nothing
    } else if (!IsDigit(text[at + 1])) {
      fault = add(text[at + 1]);
      at += 2;
    } else {
      // \DDD takes three digits, and a byte's value.
      if (at + 3 >= text.size() || !IsDigit(text[at + 2]) || !IsDigit(text[at + 3])) {
        return "bad escape";
      }
      const int value =
          (text[at + 1] - '0') * 100 + (text[at + 2] - '0') * 10 + (text[at + 3] - '0');
      if (value > 255) return "bad escape";
      fault = add(static_cast<char>(value));
      at += 4;
    }
    if (fault) return fault;
  }
  if (!final_dot) {
    if (label_length() == 0) return "empty label";
    wire[length_at] = static_cast<char>(label_length());
  }
  wire.push_back('\0');
  return std::nullopt;
}

}  // namespace

std::optional<std::string> WireNameFromPresentation(std::string_view text) {
  std::string wire;
  if (ReadName(text, wire)) return std::nullopt;
  return wire;
}

std::optional<std::string_view> PresentationNameFault(std::string_view text) {
  std::string wire;
  return ReadName(text, wire);
}

}  // namespace corvane

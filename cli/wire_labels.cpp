#include "wire_labels.h"

namespace corvane::cli {

namespace {

constexpr unsigned kPointerBits = 0xC0;
constexpr unsigned kLongestLabel = 63;

}  // namespace

std::optional<std::vector<std::string>> WireLabels(std::string_view bytes, std::size_t at,
                                                   std::string_view message) {
  std::vector<std::string> labels;
  std::string_view in = bytes;
  // A chain of pointers that never loops visits each offset of the message at most once, so
  // more jumps than the message has bytes can only be a loop.
  std::size_t jumps_left = message.size();
  while (true) {
    if (at >= in.size()) return std::nullopt;
    const auto length = static_cast<unsigned char>(in[at]);
    if (length == 0) return labels;
    if ((length & kPointerBits) == kPointerBits) {
      if (at + 1 >= in.size() || jumps_left-- == 0) return std::nullopt;
      at = ((length & ~kPointerBits) << 8) | static_cast<unsigned char>(in[at + 1]);
      in = message;
      continue;
    }
    if (length > kLongestLabel || in.size() - at - 1 < length) return std::nullopt;
    labels.emplace_back(in.substr(at + 1, length));
    at += 1 + length;
  }
}

std::optional<std::size_t> WireNameEnd(std::string_view bytes, std::size_t at) {
  while (at < bytes.size()) {
    const auto length = static_cast<unsigned char>(bytes[at]);
    if (length == 0) return at + 1;
    if ((length & kPointerBits) == kPointerBits) {
      if (at + 1 >= bytes.size()) return std::nullopt;
      return at + 2;
    }
    at += 1 + length;
  }
  return std::nullopt;
}

}  // namespace corvane::cli

#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The one walk over a domain name in wire form for everything that checks, steps over or prints
// names outside the specified message classes: the answer checks, the facts read from a message,
// the bulk resolver's queries and the fronts' printing. It never reads past the end of what it is
// given, follows a bounded number of pointers, and holds names to the DNS's own limits.
//
// A label's first byte is its length (1-63), the root label (0) or the first byte of a
// compression pointer (0xC0-0xFF). Bytes 0x40-0xBF are refused: they were the extended label
// types, which RFC 6891 retired, and no server sends them.
//
// The specified message classes decode names by their own, documented rule (which takes every
// byte from 0x40 up for a pointer) in name_reader.h; this walk does not change what they decode.
namespace corvane::wire {

enum class WalkFault : std::uint8_t {
  kNone,
  kCut,          // the name runs past the end of its bytes, or a pointer's second byte is missing
  kLabelType,    // a first byte of 0x40-0xBF
  kPointerOut,   // a pointer at or beyond the end of the message
  kPointerLoop,  // more pointers than any name can hold: they lead back where they were
  kTooLong,      // over 255 bytes in wire form
};

struct NameWalk {
  WalkFault fault = WalkFault::kNone;
  // Where the name ends where it stands: after its root label or after its first pointer.
  std::size_t end = 0;
  // The name's length in wire form, uncompressed (the root label included), at most 255.
  std::size_t length = 0;

  constexpr bool ok() const noexcept { return fault == WalkFault::kNone; }
};

inline constexpr std::size_t kLongestName = 255;
inline constexpr unsigned kLongestLabel = 63;
inline constexpr unsigned kPointerBits = 0xC0;
// A name of 255 bytes holds at most 127 labels, each of which may be reached by a pointer.
inline constexpr int kMostPointers = 128;

// Walks the name at `at` of `bytes`, pointers followed into `message` (the whole DNS message,
// which may be `bytes` itself), calling on_label(std::string_view) for each label but the root,
// in order. With `follow` false the walk stops at the first pointer: the name is only stepped
// over where it stands, and its length counts the labels before the pointer.
template <class OnLabel>
NameWalk WalkName(std::string_view bytes, std::size_t at, std::string_view message, bool follow,
                  OnLabel&& on_label) {
  NameWalk walk;
  std::string_view in = bytes;
  bool direct = true;  // still where the name stands
  int pointers = 0;
  for (;;) {
    if (at >= in.size()) {
      walk.fault = WalkFault::kCut;
      return walk;
    }
    const auto b = static_cast<unsigned char>(in[at]);
    if (b == 0) {
      if (direct) walk.end = at + 1;
      walk.length += 1;
      return walk;
    }
    if ((b & kPointerBits) == kPointerBits) {
      if (at + 1 >= in.size()) {
        walk.fault = WalkFault::kCut;
        return walk;
      }
      if (direct) {
        walk.end = at + 2;
        direct = false;
        if (!follow) return walk;
      }
      const std::size_t target = (static_cast<std::size_t>(b & ~kPointerBits) << 8) |
                                 static_cast<unsigned char>(in[at + 1]);
      if (target >= message.size()) {
        walk.fault = WalkFault::kPointerOut;
        return walk;
      }
      if (++pointers > kMostPointers) {
        walk.fault = WalkFault::kPointerLoop;
        return walk;
      }
      in = message;
      at = target;
      continue;
    }
    if (b > kLongestLabel) {
      walk.fault = WalkFault::kLabelType;
      return walk;
    }
    if (in.size() - at - 1 < b) {
      walk.fault = WalkFault::kCut;
      return walk;
    }
    // With the root label still to come.
    walk.length += 1 + b;
    if (walk.length + 1 > kLongestName) {
      walk.fault = WalkFault::kTooLong;
      return walk;
    }
    on_label(in.substr(at + 1, b));
    at += 1 + b;
  }
}

// Where the name at `at` of `bytes` ends where it stands; pointers are not followed.
inline NameWalk StepOverName(std::string_view bytes, std::size_t at) noexcept {
  return WalkName(bytes, at, bytes, false, [](std::string_view) {});
}

}  // namespace corvane::wire

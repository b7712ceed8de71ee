// Grows a text piece by piece, as a Telnet connection's received text grows, and asks the
// incremental search after every piece whether a criteria occurs, checking each answer against a
// plain search of the whole text. The input picks the criteria, the pieces, and when the text is
// emptied or the criteria changes.
//
// Input: one byte n, then n bytes of criteria; then steps, each one control byte c followed by up
// to (c & 0x3F) bytes of text: c & 0x80 empties the text first (as reading Received does), c &
// 0x40 takes the next criteria byte as a one-byte criteria instead.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "corvane/telnet/internal/incremental_search.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (in.empty()) return 0;
  const std::size_t n = static_cast<unsigned char>(in[0]) % 16;
  in.remove_prefix(1);
  std::string criteria(in.substr(0, n));
  in.remove_prefix(criteria.size());

  corvane::telnet::IncrementalSearch search;
  std::string text;
  while (!in.empty()) {
    const auto control = static_cast<unsigned char>(in[0]);
    in.remove_prefix(1);
    if ((control & 0x80) != 0) {
      text.clear();
      search.Reset();
    }
    if ((control & 0x40) != 0 && !in.empty()) {
      criteria.assign(1, in[0]);
      in.remove_prefix(1);
    }
    const std::string_view piece = in.substr(0, control & 0x3F);
    in.remove_prefix(piece.size());
    text.append(piece);
    const bool expected =
        criteria.empty() ? !text.empty() : text.find(criteria) != std::string::npos;
    if (search.Contains(text, criteria) != expected) std::abort();
  }
  return 0;
}

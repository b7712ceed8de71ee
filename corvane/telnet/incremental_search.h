#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::telnet {

// Answers "does the criteria occur anywhere in this text?" for a text that only grows at its end,
// looking at each byte of the text once: it keeps how much of the criteria the searched text ends
// with (Knuth-Morris-Pratt), so a match that straddles two arrivals is found without going back,
// and nothing is copied. A text that keeps growing by small pieces while a caller waits for a
// marker therefore costs linear time in all.
class IncrementalSearch {
 public:
  // Whether `criteria` occurs in `text`. An empty criteria occurs in any text that is not empty.
  // A text shorter than the one searched before counts as emptied and refilled.
  bool Contains(std::string_view text, std::string_view criteria);

  // Forgets what has been searched; called when the text is emptied.
  void Reset() noexcept {
    searched_ = 0;
    matched_ = 0;
    found_ = false;
  }

 private:
  void Learn(std::string_view criteria);

  std::string criteria_;
  // fallback_[i]: the longest proper prefix of criteria_[0..i] that is also its suffix.
  std::vector<std::size_t> fallback_;
  std::size_t searched_ = 0;  // bytes at the front of the text already looked at
  std::size_t matched_ = 0;   // how much of criteria_ those bytes end with
  bool found_ = false;        // criteria_ occurs within them
};

}  // namespace corvane::telnet

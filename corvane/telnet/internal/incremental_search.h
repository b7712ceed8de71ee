#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::telnet {

// Answers "does the criteria occur anywhere in this text?" for a text that only grows at its end,
// looking only at what arrived since the last search and the criteria's length less one byte
// before it (where a match may straddle two arrivals). A text that keeps growing by small pieces
// while a caller waits for a marker therefore costs linear time in all, not quadratic.
class IncrementalSearch {
 public:
  // Whether `criteria` occurs in `text`. An empty criteria occurs in any text that is not empty.
  bool Contains(std::string_view text, std::string_view criteria);

  // Forgets what has been searched; called when the text is emptied.
  void Reset() noexcept { searched_ = 0; }

 private:
  std::string criteria_;
  // Length of the text prefix known not to contain criteria_.
  std::size_t searched_ = 0;
};

}  // namespace corvane::telnet

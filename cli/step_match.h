#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace corvane::cli {

// What a `telnet --wait-for` (a text) or `--expect` (an RE2 regular expression) step waits for,
// searched in the window of text that arrived after the previous step's match. The window only
// grows at its end while a step waits, or loses bytes at its front (Dropped).
class StepMatch {
 public:
  static StepMatch Text(std::string text);
  // Raises UsageError for a pattern RE2 refuses.
  static StepMatch Pattern(const std::string& pattern);

  // Where the first match in `window` ends, or nothing. A pattern is not searched again on every
  // small arrival once the window is large (see the .cpp); `settled` says nothing more arrives
  // for this step, so such a search put off is made now.
  std::optional<std::size_t> FindEnd(std::string_view window, bool settled);
  // How many bytes at the end of a window without a match a later match may still use: the
  // bytes before them can go. All of them for a pattern.
  std::size_t Keep() const noexcept;
  // The window's first `n` bytes are gone.
  void Dropped(std::size_t n) noexcept;

  // As the messages show it: the text, or the pattern between slashes.
  std::string Shown() const;

 private:
  StepMatch() = default;

  std::string text_;                       // the text, or the pattern as given
  std::shared_ptr<const re2::RE2> regex_;  // set for a pattern
  // Text: window bytes known to hold no match. Pattern: the window size at the last search.
  std::size_t searched_ = 0;
  bool ever_searched_ = false;
  std::chrono::steady_clock::time_point last_search_{};
};

}  // namespace corvane::cli

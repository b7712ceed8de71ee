#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

// The progress line of a batch lookup: names done of the total, the rate, the failures and the
// time left, rewritten in place on standard error while that is a terminal, and nothing at all
// otherwise.
namespace corvane::cli {

class BatchProgress {
 public:
  // `total`: the lines of the input, when known before it is read (a regular file); none on a
  // pipe, and the line then shows no time left.
  BatchProgress(bool shown, std::optional<std::size_t> total);

  // One more line done; a failure is a name that got no reply or could not be asked.
  void Done(bool failed) noexcept;
  // Rewrites the line when it was last written a while ago (or `now_or_never`).
  void Show(bool now_or_never = false);
  // The last state, and the line ended, so that what follows starts on a line of its own.
  void Finish();
  // Takes the line away until it is next shown, so that a note on standard error starts at the
  // beginning of a line of its own.
  void Clear();

  // The line's text for these figures (without the carriage return that starts it).
  static std::string Text(std::size_t done, std::optional<std::size_t> total, double seconds,
                          std::size_t failures);

 private:
  using Clock = std::chrono::steady_clock;
  bool shown_;
  std::optional<std::size_t> total_;
  std::size_t done_ = 0, failures_ = 0;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_shown_{};
};

}  // namespace corvane::cli

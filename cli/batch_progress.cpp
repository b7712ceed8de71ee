#include "batch_progress.h"

#include <unistd.h>

#include <cstdio>

namespace corvane::cli {

namespace {

// Often enough to look alive, seldom enough to cost nothing beside the lookups.
constexpr auto kEvery = std::chrono::milliseconds(200);

std::string ClockText(double seconds) {
  const auto whole = static_cast<unsigned long long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
  }
  return text;
}

void WriteAll(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + at, text.size() - at);
    if (n <= 0) return;  // a terminal that went away: the lookups go on
    at += static_cast<std::size_t>(n);
  }
}

}  // namespace

BatchProgress::BatchProgress(bool shown, std::optional<std::size_t> total)
    : shown_(shown), total_(total) {}

void BatchProgress::Done(bool failed) noexcept {
  ++done_;
  if (failed) ++failures_;
}

std::string BatchProgress::Text(std::size_t done, std::optional<std::size_t> total, double seconds,
                                std::size_t failures) {
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  std::string text = std::to_string(done);
  if (total) text += "/" + std::to_string(*total);
  text += " names, " + std::to_string(static_cast<unsigned long long>(rate + 0.5)) + "/s, " +
          std::to_string(failures) + " failed";
  if (total && rate > 0 && *total >= done) {
    text += ", " + ClockText(static_cast<double>(*total - done) / rate) + " left";
  }
  return text;
}

void BatchProgress::Show(bool now_or_never) {
  if (!shown_) return;
  const Clock::time_point now = Clock::now();
  if (!now_or_never && now - last_shown_ < kEvery) return;
  last_shown_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  // Back to the start of the line, the figures, and the rest of the line cleared.
  WriteAll("\r" + Text(done_, total_, seconds, failures_) + "\x1b[K");
}

void BatchProgress::Clear() {
  if (!shown_ || last_shown_ == Clock::time_point{}) return;
  WriteAll("\r\x1b[K");
  last_shown_ = {};  // shown again at the next chance
}

void BatchProgress::Finish() {
  if (!shown_) return;
  Show(true);
  WriteAll("\n");
}

}  // namespace corvane::cli

/*
 * Builds errors from table entries, throws them, and matches a caught error back to its entry. A
 * raise copies the entry's description, puts the subject in place of the first "{}" and constructs
 * an Error, whose what() text also carries the source and number. Comparison runs the other way:
 * the entry's description is a pattern in which each "{}" matches any text, so an error raised
 * with the "{}" left in place matches as well.
 */
#include "corvane/automation/error.h"

#include <string_view>
#include <utility>

namespace corvane {

namespace {
std::string What(std::int32_t number, const std::string& source, const std::string& description) {
  return source + " error " + std::to_string(number) + ": " + description;
}
}  // namespace

// The base is initialized first, so What reads both strings before the members below move them
// away.
Error::Error(std::int32_t number, std::string description, std::string source)
    : std::runtime_error(What(number, source, description)),
      number_(number),
      source_(std::move(source)),
      description_(std::move(description)) {}

Error::Error(const ErrorCode& error) : Error(error.number, std::string(error.description)) {}

bool Error::operator==(const ErrorCode& error) const noexcept {
  if (number_ != error.number) return false;
  // The text before the first "{}" opens the description and the text after the last ends it;
  // each part between them follows in order, without overlapping the parts around it.
  constexpr std::string_view kSubject = "{}";
  const std::string_view pattern = error.description;
  const std::string_view text = description_;
  std::size_t hole = pattern.find(kSubject);
  if (hole == std::string_view::npos) return text == pattern;
  if (!text.starts_with(pattern.substr(0, hole))) return false;
  std::size_t at = hole;  // how much of the text the parts matched so far take up
  for (;;) {
    const std::size_t part_start = hole + kSubject.size();
    hole = pattern.find(kSubject, part_start);
    if (hole == std::string_view::npos) {
      const std::string_view last = pattern.substr(part_start);
      // The size check keeps the last part from sharing characters with earlier ones: "ab{}ba"
      // must not match "aba", since 3 is less than 2 + 2.
      return text.size() >= at + last.size() && text.ends_with(last);
    }
    // Taking the leftmost match leaves the most text for the parts that follow, so no retry is
    // needed.
    const std::size_t found = text.find(pattern.substr(part_start, hole - part_start), at);
    if (found == std::string_view::npos) return false;
    at = found + (hole - part_start);
  }
}

namespace errors {

void Raise(const ErrorCode& error) { throw Error(error); }

Error ErrorWith(const ErrorCode& error, std::string_view subject) {
  std::string description(error.description);
  // Without a "{}" the subject is dropped and the description stays as it is.
  if (std::size_t at = description.find("{}"); at != std::string::npos) {
    description.replace(at, 2, subject);
  }
  return Error(error.number, std::move(description));
}

void Raise(const ErrorCode& error, std::string_view subject) { throw ErrorWith(error, subject); }

void RaiseInvalidArgument() { Raise(kInvalidArgument); }
void RaiseOverflow() { Raise(kOverflow); }
void RaiseSubscriptOutOfRange() { Raise(kSubscriptOutOfRange); }
void RaiseTypeMismatch() { Raise(kTypeMismatch); }
void RaiseCannotCreate(std::string_view prog_id) { Raise(kCannotCreateObject, prog_id); }
void RaiseMemberNotSupported() { Raise(kMemberNotSupported); }
void RaiseArgumentNotOptional() { Raise(kArgumentNotOptional); }
void RaiseWrongArgumentCount() { Raise(kWrongArgumentCount); }

}  // namespace errors
}  // namespace corvane

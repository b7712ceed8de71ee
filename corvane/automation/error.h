#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "corvane/automation/export.h"

namespace corvane {

struct ErrorCode;

// An automation error: a number, a source and a description. The library's own errors are number
// 1; the standard value errors keep the platform's numbers and texts so scripts can test for them.
class CORVANE_EXPORT Error : public std::runtime_error {
 public:
  Error(std::int32_t number, std::string description, std::string source = "Corvane");
  // The error of a table entry (see ErrorCode), its description as it stands.
  explicit Error(const ErrorCode& error);

  std::int32_t number() const noexcept { return number_; }
  const std::string& source() const noexcept { return source_; }
  const std::string& description() const noexcept { return description_; }

  // Whether this is the error of a table entry: the same number and a description that the
  // entry's gives, where its "{}" stands for any text. The library's own errors all have number
  // 1, so this, not the number, tells "Timeout expired." from "Unsupported query type.":
  //   catch (const corvane::Error& e) { if (e == corvane::errors::kTimeoutExpired) ... }
  bool operator==(const ErrorCode& error) const noexcept;

 private:
  std::int32_t number_;
  std::string source_;
  std::string description_;
};

// One caller-visible error: its number and its fixed description (the source is always
// "Corvane"). A description may hold one "{}", where the raise puts the text of what the error is
// about ("17 is an unsupported RR type.").
//
// Every error the library raises is defined once, as an ErrorCode in its layer's table:
//   corvane/automation/error.h   the platform's standard errors (below)
//   corvane/codec/errors.h       the DNS message classes
//   corvane/resolver/errors.h    NSLookup
//   corvane/transport/errors.h   the socket control
//   corvane/telnet/errors.h      Telnet (and WhoIs through it)
// and raised through errors::Raise; a caller tells them apart by comparing the Error it caught
// with an entry (Error::operator==). These tables are frozen: callers test the numbers and texts,
// so an entry is never changed, renumbered or reused; a new error gets a new entry.
struct CORVANE_EXPORT ErrorCode {
  std::int32_t number;
  std::string_view description;

  // Where a number is wanted (a comparison with Error::number()), an error stands for its number.
  constexpr operator std::int32_t() const noexcept { return number; }
};

namespace errors {

// The number of every error that the library raises itself.
inline constexpr std::int32_t kLibrary = 1;

// The platform's standard errors, with the platform's own descriptions.
inline constexpr ErrorCode kInvalidArgument{5, "Invalid procedure call or argument"};
inline constexpr ErrorCode kOverflow{6, "Overflow"};
inline constexpr ErrorCode kSubscriptOutOfRange{9, "Subscript out of range"};
inline constexpr ErrorCode kTypeMismatch{13, "Type mismatch"};
inline constexpr ErrorCode kCannotCreateObject{
    429, "ActiveX component can't create object: '{}' is not a creatable class"};
inline constexpr ErrorCode kMemberNotSupported{438,
                                               "Object doesn't support this property or method"};
inline constexpr ErrorCode kArgumentNotOptional{449, "Argument not optional"};
inline constexpr ErrorCode kWrongArgumentCount{
    450, "Wrong number of arguments or invalid property assignment"};

// Shared by every client object (NSLookup, Telnet, WhoIs): a call from a thread other than the
// one that created the object.
inline constexpr ErrorCode kWrongThread{
    kLibrary, "The object belongs to another thread: use it only on the thread that created it."};

// Throws the error, its "{}" (if any) left as it stands.
[[noreturn]] CORVANE_EXPORT void Raise(const ErrorCode& error);
// Throws the error with `subject` in place of the "{}" of its description.
[[noreturn]] CORVANE_EXPORT void Raise(const ErrorCode& error, std::string_view subject);
// The same error, made and not thrown: for a caller that hands it on (kept, or as a value).
CORVANE_EXPORT Error ErrorWith(const ErrorCode& error, std::string_view subject);

// Shorthands for the standard errors.
[[noreturn]] CORVANE_EXPORT void RaiseInvalidArgument();
[[noreturn]] CORVANE_EXPORT void RaiseOverflow();
[[noreturn]] CORVANE_EXPORT void RaiseSubscriptOutOfRange();
[[noreturn]] CORVANE_EXPORT void RaiseTypeMismatch();
[[noreturn]] CORVANE_EXPORT void RaiseCannotCreate(std::string_view prog_id);
[[noreturn]] CORVANE_EXPORT void RaiseMemberNotSupported();
[[noreturn]] CORVANE_EXPORT void RaiseArgumentNotOptional();
[[noreturn]] CORVANE_EXPORT void RaiseWrongArgumentCount();

}  // namespace errors
}  // namespace corvane

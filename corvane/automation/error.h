#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane {

// An automation error: a number, a source and a description. The library's own errors are number
// 1; the standard value errors keep the platform's numbers and texts so scripts can test for them.
class Error : public std::runtime_error {
 public:
  Error(std::int32_t number, std::string description, std::string source = "Corvane");

  std::int32_t number() const noexcept { return number_; }
  const std::string& source() const noexcept { return source_; }
  const std::string& description() const noexcept { return description_; }

 private:
  std::int32_t number_;
  std::string source_;
  std::string description_;
};

namespace errors {

inline constexpr std::int32_t kLibrary = 1;
inline constexpr std::int32_t kInvalidArgument = 5;
inline constexpr std::int32_t kOverflow = 6;
inline constexpr std::int32_t kSubscriptOutOfRange = 9;
inline constexpr std::int32_t kTypeMismatch = 13;
inline constexpr std::int32_t kCannotCreateObject = 429;
inline constexpr std::int32_t kMemberNotSupported = 438;
inline constexpr std::int32_t kArgumentNotOptional = 449;
inline constexpr std::int32_t kWrongArgumentCount = 450;

// One helper per error, so that no description is spelled twice.
[[noreturn]] void Raise(std::string description);               // number 1, the library's own
[[noreturn]] void RaiseInvalidArgument();                       // 5
[[noreturn]] void RaiseOverflow();                              // 6
[[noreturn]] void RaiseSubscriptOutOfRange();                   // 9
[[noreturn]] void RaiseTypeMismatch();                          // 13
[[noreturn]] void RaiseCannotCreate(std::string_view prog_id);  // 429
[[noreturn]] void RaiseMemberNotSupported();                    // 438
[[noreturn]] void RaiseArgumentNotOptional();                   // 449
[[noreturn]] void RaiseWrongArgumentCount();                    // 450

}  // namespace errors
}  // namespace corvane

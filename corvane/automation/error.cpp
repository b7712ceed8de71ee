#include "corvane/automation/error.h"

#include <utility>

namespace corvane {

namespace {
std::string What(std::int32_t number, const std::string& source, const std::string& description) {
  return source + " error " + std::to_string(number) + ": " + description;
}
}  // namespace

Error::Error(std::int32_t number, std::string description, std::string source)
    : std::runtime_error(What(number, source, description)),
      number_(number),
      source_(std::move(source)),
      description_(std::move(description)) {}

Error::Error(const ErrorCode& error) : Error(error.number, std::string(error.description)) {}

namespace errors {

void Raise(const ErrorCode& error) { throw Error(error); }

void Raise(const ErrorCode& error, std::string_view subject) {
  std::string description(error.description);
  if (std::size_t at = description.find("{}"); at != std::string::npos) {
    description.replace(at, 2, subject);
  }
  throw Error(error.number, std::move(description));
}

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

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

namespace errors {

void Raise(std::string description) { throw Error(kLibrary, std::move(description)); }
void RaiseInvalidArgument() { throw Error(kInvalidArgument, "Invalid procedure call or argument"); }
void RaiseOverflow() { throw Error(kOverflow, "Overflow"); }
void RaiseSubscriptOutOfRange() { throw Error(kSubscriptOutOfRange, "Subscript out of range"); }
void RaiseTypeMismatch() { throw Error(kTypeMismatch, "Type mismatch"); }
void RaiseCannotCreate(std::string_view prog_id) {
  throw Error(kCannotCreateObject, "ActiveX component can't create object: '" +
                                       std::string(prog_id) + "' is not a creatable class");
}
void RaiseMemberNotSupported() {
  throw Error(kMemberNotSupported, "Object doesn't support this property or method");
}
void RaiseArgumentNotOptional() { throw Error(kArgumentNotOptional, "Argument not optional"); }
void RaiseWrongArgumentCount() {
  throw Error(kWrongArgumentCount, "Wrong number of arguments or invalid property assignment");
}

}  // namespace errors
}  // namespace corvane

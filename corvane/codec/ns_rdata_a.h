#pragma once

#include <string>

#include "corvane/automation/object.h"
#include "corvane/codec/rdata_fields.h"

namespace corvane {

// The record data of an A record: one IPv4 address as dotted-decimal text.
class NS_RDATA_A : public Object {
 public:
  NS_RDATA_A() { ADDRESS("0.0.0.0"); }

  static const TypeInfo& TypeInformation();
  const TypeInfo& Type() const override { return TypeInformation(); }

  // The text exactly as written (007.0.0.1 stays so).
  const std::string& ADDRESS() const noexcept { return address_; }
  // Stores the text, then checks for four whole-number parts: a wrong shape leaves "0.0.0.0", a
  // part that does not convert (kTypeMismatch, kOverflow) leaves the rejected text. Parts outside
  // 0-255 are only refused when Raw is read.
  void ADDRESS(const Value& v);

  // The four address bytes, first part first.
  std::string Raw() const;
  // Takes the first four bytes of the value; fewer raise kInvalidArgument.
  void Raw(const Value& v);

  // Stored only: an address holds no names to resolve.
  void Reference(const Value& v) { reference_.Store(v); }

 private:
  std::string address_;
  rdata::MessageReference reference_;
};

}  // namespace corvane

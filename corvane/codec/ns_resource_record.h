#pragma once

#include <cstdint>
#include <string>

#include "corvane/automation/object.h"
#include "corvane/codec/rdata_fields.h"

namespace corvane {

// One resource record of an answer, authority or additional section. A decoder only: writing Raw
// fills the fields and hands the record data to a new object of the class of its type (RDATA);
// reading Raw returns the bytes last written.
class NS_ResourceRecord : public Object {
 public:
  NS_ResourceRecord() { Initialise(); }

  static const TypeInfo& TypeInformation();
  const TypeInfo& Type() const override { return TypeInformation(); }

  const std::string& NAME() const noexcept { return name_; }
  // At most 255 characters: a longer name empties NAME and raises kNAMETooLong.
  void NAME(const Value& v);
  std::int16_t R_TYPE() const noexcept { return type_; }
  // Only the types 1-16 are accepted; another leaves R_TYPE at 1 and raises
  // kUnsupportedRRType.
  void R_TYPE(const Value& v);
  std::int16_t R_CLASS() const noexcept { return class_; }
  // Only the classes 1-4 are accepted; another leaves R_CLASS at 1 and raises
  // kUnsupportedRRClass.
  void R_CLASS(const Value& v);
  std::int32_t TTL() const noexcept { return ttl_; }
  void TTL(const Value& v) { ttl_ = v.ToInt32(); }
  std::int16_t RDLENGTH() const noexcept { return rdlength_; }
  void RDLENGTH(const Value& v) { rdlength_ = v.ToInt16(); }

  // The record-data object itself (not a copy), or the reference to none.
  Value RDATA() const { return Value(rdata_); }
  void RDATA(const Value& v) { rdata_ = v.ToObject(); }

  // The bytes last written to Raw, whatever has been written to the fields since.
  const std::string& Raw() const noexcept;
  // Decodes a record at the start of the value; an empty value returns the record to its
  // initial state. The value is kept as it is, without a copy.
  void Raw(const Value& v);

  // The whole message, against which compression pointers are resolved; handed on, shared, to
  // the record data.
  void Reference(const Value& v) { reference_.Store(v); }

 private:
  void Initialise();

  std::string name_;
  std::int16_t type_ = 1;
  std::int16_t class_ = 1;
  std::int32_t ttl_ = 0;
  std::int16_t rdlength_ = 0;
  ObjectRef rdata_;
  TextRef raw_;
  rdata::MessageReference reference_;
};

}  // namespace corvane

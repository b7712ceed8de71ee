#pragma once

#include <cstdint>
#include <string>

#include "corvane/automation/object.h"
#include "corvane/codec/rdata_fields.h"

namespace corvane {

// The record data of an SOA record: two names and five 32-bit timing numbers of a zone.
class NS_RDATA_SOA : public Object {
 public:
  static const TypeInfo& TypeInformation();
  const TypeInfo& Type() const override { return TypeInformation(); }

  const std::string& MNAME() const noexcept { return mname_; }
  // At most 255 characters: a longer name empties the field and raises
  // kMNAMETooLong or kRNAMETooLong.
  void MNAME(const Value& v);
  const std::string& RNAME() const noexcept { return rname_; }
  void RNAME(const Value& v);

  // Signed 32-bit: a wire number with its top bit set cannot be decoded (kOverflow); a negative
  // number is written as its two's-complement pattern.
  std::int32_t SERIAL() const noexcept { return serial_; }
  void SERIAL(const Value& v) { serial_ = v.ToInt32(); }
  std::int32_t REFRESH() const noexcept { return refresh_; }
  void REFRESH(const Value& v) { refresh_ = v.ToInt32(); }
  std::int32_t RETRY() const noexcept { return retry_; }
  void RETRY(const Value& v) { retry_ = v.ToInt32(); }
  std::int32_t EXPIRE() const noexcept { return expire_; }
  void EXPIRE(const Value& v) { expire_ = v.ToInt32(); }
  std::int32_t MINIMUM() const noexcept { return minimum_; }
  void MINIMUM(const Value& v) { minimum_ = v.ToInt32(); }

  // Both names as uncompressed labels, then the five numbers, most significant byte first.
  std::string Raw() const;
  // Refused while Reference is empty. Numbers cut short by the end of the value combine the
  // bytes present (0 when none).
  void Raw(const Value& v);

  void Reference(const Value& v) { reference_.Store(v); }
  const std::string& Reference() const noexcept { return reference_.Text(); }

 private:
  std::string mname_;
  std::string rname_;
  std::int32_t serial_ = 0;
  std::int32_t refresh_ = 0;
  std::int32_t retry_ = 0;
  std::int32_t expire_ = 0;
  std::int32_t minimum_ = 0;
  rdata::MessageReference reference_;
};

}  // namespace corvane

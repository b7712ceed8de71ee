#pragma once

#include <string>
#include <string_view>

#include "corvane/automation/export.h"
#include "corvane/automation/identifiers.h"
#include "corvane/automation/object.h"
#include "corvane/codec/errors.h"
#include "corvane/codec/record_data.h"

namespace corvane {

// What tells the single-name record-data classes apart: their names, fixed identifiers, the
// name of their one field and its length-error text.
struct CORVANE_EXPORT SingleNameKind {
  std::string_view class_name;
  std::string_view interface_name;
  std::string_view class_id;
  std::string_view interface_id;
  std::string_view field;
  const ErrorCode& too_long;
};

// Record data that is exactly one domain name (CNAME, NS, PTR ...). Written once; each record
// type is its own class below, built from this template with its own kind.
template <const SingleNameKind& K>
class CORVANE_EXPORT SingleNameRData : public rdata::RecordData {
 public:
  static const TypeInfo& TypeInformation();
  const TypeInfo& Type() const override { return TypeInformation(); }

  // The one field under its generic name; each class also offers it under its own name.
  std::string Name() const { return name_.Text(ReferenceView()); }
  void AppendName(std::string& out) const { name_.AppendText(out, ReferenceView()); }
  // At most 255 characters: a longer name empties the field and raises the field's error
  // (kCNAMETooLong ...).
  void Name(const Value& v) { name_.Store(v, K.too_long); }

  // The name as uncompressed labels.
  std::string Raw() const;
  // Decodes the name at the start of the value, pointers resolved against the reference; a
  // decoded name is stored without the 255-character limit. Refused while Reference is empty.
  void Raw(const Value& v) { DecodeValue(v); }

 protected:
  rdata::Outcome DecodeBytes(const rdata::SharedBytes& bytes, rdata::NameMemo* memo) override;
  void Settle() override;

 private:
  rdata::NameField name_;
};

// The classes, one line each: class and field (identifiers in corvane/automation/identifiers.h).
#define CORVANE_SINGLE_NAME_RDATA_CLASSES(X) \
  X(NS_RDATA_CNAME, CNAME)                   \
  X(NS_RDATA_MB, MADNAME)                    \
  X(NS_RDATA_MD, MADNAME)                    \
  X(NS_RDATA_MF, MADNAME)                    \
  X(NS_RDATA_MG, MADNAME)                    \
  X(NS_RDATA_MR, NEWNAME)                    \
  X(NS_RDATA_NS, NSDNAME)                    \
  X(NS_RDATA_PTR, PTRDNAME)

#define CORVANE_DECLARE_SINGLE_NAME_RDATA(Class, Field)                              \
  inline constexpr SingleNameKind k##Class##Kind{#Class,                             \
                                                 "_" #Class,                         \
                                                 identifiers::k##Class.class_id,     \
                                                 identifiers::k##Class.interface_id, \
                                                 #Field,                             \
                                                 errors::k##Field##TooLong};         \
  extern template class CORVANE_EXPORT SingleNameRData<k##Class##Kind>;              \
  class CORVANE_EXPORT Class final : public SingleNameRData<k##Class##Kind> {        \
   public:                                                                           \
    std::string Field() const { return Name(); }                                     \
    void Field(const Value& v) { Name(v); }                                          \
  };

CORVANE_SINGLE_NAME_RDATA_CLASSES(CORVANE_DECLARE_SINGLE_NAME_RDATA)

#undef CORVANE_DECLARE_SINGLE_NAME_RDATA

}  // namespace corvane

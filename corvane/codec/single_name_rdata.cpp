/*
 * Implements, once for all its kinds, record data that is a single domain name. Decoding reads the
 * name at offset 0, resolves its pointers against the reference message and gives the field its
 * wire bytes; the text and the raw form are made from that field when asked for. The reference
 * therefore has to be set before Raw is written.
 */
#include "corvane/codec/single_name_rdata.h"

#include "corvane/codec/internal/binary_utilities.h"
#include "corvane/codec/internal/name_reader.h"

namespace corvane {

template <const SingleNameKind& K>
std::string SingleNameRData<K>::Raw() const {
  return modBinaryUtilities::NameToLabels(Name());
}

template <const SingleNameKind& K>
rdata::Outcome SingleNameRData<K>::DecodeBytes(const rdata::SharedBytes& bytes,
                                               rdata::NameMemo* memo) {
  if (ReferenceView().empty()) return {rdata::Fault::kReferenceNotSet};
  // Straight into the field: a name that pointers make longer than 255 characters is kept.
  const wire::NameRead name = wire::ReadName(bytes.View(), 0, ReferenceView(), nullptr, memo);
  // Returning before SetWire leaves the field's earlier name in place when the new one cannot be
  // read.
  if (name.fault != rdata::Fault::kNone) return {name.fault};
  name_.SetWire(bytes, 0, name.wire_length, ReferenceView());
  return {};
}

template <const SingleNameKind& K>
void SingleNameRData<K>::Settle() {
  name_.Settle(ReferenceView());
}

template <const SingleNameKind& K>
const TypeInfo& SingleNameRData<K>::TypeInformation() {
  using M = Members<SingleNameRData>;
  // A function-local static: each kind builds its own table once, on the first call, and the
  // returned reference stays valid.
  static const TypeInfo info{
      K.class_name,
      K.interface_name,
      K.class_id,
      K.interface_id,
      false,
      {
          M::Get(K.field, [](SingleNameRData& o) { return o.Name(); })
              .Doc("The domain name the record data holds, dotted."),
          M::Put(K.field, [](SingleNameRData& o, const Value& v) { o.Name(v); }),
          M::Get("Raw", [](SingleNameRData& o) { return o.Raw(); })
              .Typed("bytes")
              .Doc("The wire form of the record data: reading composes it, writing decodes it "
                   "(Reference first)."),
          M::Put("Raw", [](SingleNameRData& o, const Value& v) { o.Raw(v); }).Typed("bytes"),
          M::Put("Reference", [](SingleNameRData& o, const Value& v) { o.Reference(v); })
              .Typed("bytes")
              .Doc("The whole message the record data is read from; written before Raw."),
          M::Get("Reference", [](SingleNameRData& o) { return o.SharedReference(); })
              .Typed("bytes"),
      }};
  return info;
}

#define CORVANE_INSTANTIATE_SINGLE_NAME_RDATA(Class, Field) \
  template class SingleNameRData<k##Class##Kind>;

// The header declares these instantiations extern, so the member definitions above are emitted
// here; a class added to the list is covered without a change.
CORVANE_SINGLE_NAME_RDATA_CLASSES(CORVANE_INSTANTIATE_SINGLE_NAME_RDATA)

}  // namespace corvane

#pragma once

#include <cstddef>
#include <cstdint>

#include <memory>

#include "corvane/codec/record_data.h"

namespace corvane {
class NS_ResourceRecord;
}  // namespace corvane

namespace corvane::rdata {

class RecordArena;

// A new record-data object of the class that decodes records of this type (a wire TYPE, 0-65535);
// the reference to none for the types that have no such class (NULL, WKS, TXT, and any type
// outside 1-16). With all_types those get the class of their row, or NS_RDATA_GENERIC.
// With all_types a type read outside the class its layout belongs to gets NS_RDATA_GENERIC (an
// A record of CHAOS, NS_RDATA_CH_A); the specified decoding knows no classes.
std::shared_ptr<RecordData> CreateForType(std::uint16_t type,
                                          DecodeOptions options = DecodeOptions(),
                                          std::uint16_t klass = 1);

// Whether a type's layout is that of this class (or of every class, or the type has none).
bool InItsClass(std::uint16_t type, std::uint16_t klass) noexcept;

// A new record that holds, in the same allocation, an object of the record-data class of this
// type, which its first decode of a record of that type uses; a plain record for the types
// without a class.
std::shared_ptr<NS_ResourceRecord> CreateRecordFor(std::uint16_t type,
                                                   DecodeOptions options = DecodeOptions());

// The same record made in `arena`, which owns it (share it through the arena).
NS_ResourceRecord* CreateRecordIn(RecordArena& arena, std::uint16_t type,
                                  DecodeOptions options = DecodeOptions());
// The bytes that CreateRecordIn takes of an arena for an ordinary record (one name in its data;
// an A record takes less, an SOA or AAAA record more), for sizing one.
std::size_t OrdinaryRecordSize() noexcept;

// Whether the type's record data is decoded through its row (or the generic one) rather than a
// hand-written class: then it is exactly the RDLENGTH bytes.
bool UsesTable(std::uint16_t type, DecodeOptions options, std::uint16_t klass = 1) noexcept;

// Decodes record data of this type as a new object of its class would, in a temporary that
// allocates nothing, and reports the outcome; ok for the types without a class.
Outcome CheckForType(std::int16_t type, const TextRef& reference, const SharedBytes& bytes,
                     NameMemo* memo = nullptr);

}  // namespace corvane::rdata

#pragma once

#include <cstdint>

#include <memory>

#include "corvane/codec/record_data.h"

namespace corvane {
class NS_ResourceRecord;
}  // namespace corvane

namespace corvane::rdata {

// A new record-data object of the class that decodes records of this type; the reference to
// none for the types that have no such class (NULL, WKS, TXT, and any type outside 1-16).
std::shared_ptr<RecordData> CreateForType(std::int16_t type);

// A new record that holds, in the same allocation, an object of the record-data class of this
// type, which its first decode of a record of that type uses; a plain record for the types
// without a class.
std::shared_ptr<NS_ResourceRecord> CreateRecordFor(std::int16_t type);

// Decodes record data of this type as a new object of its class would, in a temporary that
// allocates nothing, and reports the outcome; ok for the types without a class.
Outcome CheckForType(std::int16_t type, const TextRef& reference, const SharedBytes& bytes,
                     NameMemo* memo = nullptr);

}  // namespace corvane::rdata

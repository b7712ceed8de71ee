#pragma once

#include <string>

#include "corvane/automation/export.h"
#include "corvane/codec/ns_resource_record.h"

namespace corvane {

// A record's data as dig 9.18 prints it (addresses, names with dig's escapes and their final
// dot, quoted character-strings, hex and base64 without the spaces dig puts in long ones), read
// from the record data as it stood on the wire through the row of the record's type. A record
// without a record-data object (TXT, WKS and NULL decoded with the specified types only), a type
// without a row, or data its row does not cover exactly, is written in the generic form
// "\# LENGTH HEX" of RFC 3597.
CORVANE_EXPORT std::string RecordDataText(const NS_ResourceRecord& record);

}  // namespace corvane

#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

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

// `fields` on one line as dig lays a record or a question out: tabs (to the next multiple of 8)
// up to each field's column (`columns[i]` is where field i + 1 starts), and a field that
// reaches its column or runs past it is followed by one blank (or by a tab when that blank
// would end on a tab stop). `columns` holds one column fewer than `fields`; a field past the
// last column given follows the one before after one blank.
CORVANE_EXPORT std::string TabbedColumns(std::initializer_list<std::string_view> fields,
                                         std::initializer_list<std::size_t> columns);

}  // namespace corvane

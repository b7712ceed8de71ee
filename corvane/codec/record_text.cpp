#include "corvane/codec/record_text.h"

#include <algorithm>

#include "corvane/codec/internal/field_codecs.h"
#include "corvane/codec/record_layout.h"
#include "corvane/codec/table_rdata.h"

namespace corvane {

std::string RecordDataText(const NS_ResourceRecord& record) {
  const ObjectRef data = record.RDATA().ToObject();
  if (const auto* table = dynamic_cast<const rdata::TableRecordData*>(data.get())) {
    return table->Text();
  }
  const rdata::SharedBytes bytes = record.DataBytes();
  if (data == nullptr) {
    // Decoded with the specified types only: TXT, WKS and NULL hold no object, and keep the
    // generic form they have always been shown in.
    std::string out;
    rdata::fields::AppendGeneric(out, bytes.View());
    return out;
  }
  // In a class its layout is not for (an A record of HS), the data is generic; CHAOS A has a row.
  if (const rdata::RecordLayout* row =
          rdata::LayoutOf(static_cast<std::uint16_t>(record.R_TYPE()),
                          static_cast<std::uint16_t>(record.R_CLASS()))) {
    // The hand-written classes go through their row all the same, read again from the wire.
    TextRef reference = record.MessageReference();
    if (!reference || reference->empty()) reference = bytes.Text();
    rdata::TableRecordData walked(*row);
    if (reference && walked.Decode(reference, bytes).ok()) return walked.Text();
  }
  std::string out;
  rdata::fields::AppendGeneric(out, bytes.View());
  return out;
}

std::string TabbedColumns(std::initializer_list<std::string_view> fields,
                          std::initializer_list<std::size_t> columns) {
  constexpr std::size_t kTabWidth = 8;
  std::string line;
  std::size_t width = 0;
  const std::size_t* column = columns.begin();
  bool first = true;
  for (const std::string_view field : fields) {
    if (!first) {
      // Past the last column given, a field follows the one before after one blank.
      const std::size_t at = column != columns.end() ? *column++ : 0;
      const std::size_t to = std::max(at, width + 1);
      const std::size_t tabs = to / kTabWidth - width / kTabWidth;
      line.append(tabs, '\t');
      if (tabs > 0) width = to / kTabWidth * kTabWidth;
      line.append(to - width, ' ');
      width = to;
    }
    first = false;
    line += field;
    width += field.size();
  }
  return line;
}

}  // namespace corvane

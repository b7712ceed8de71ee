#include "corvane/codec/record_text.h"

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

}  // namespace corvane

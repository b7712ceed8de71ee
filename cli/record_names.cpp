/*
 * Turns the names in a decoded record or question into text by finding the offset where each
 * starts in the wire bytes and reading its labels there. Table-driven records give their field
 * offsets; for other classes DataNames walks the data from field to field. Each lookup ends in
 * NameAt, which falls back to the decoder's dotted text when the labels cannot be read.
 */
#include "record_names.h"

#include "corvane/codec/ns_rdata_a.h"
#include "corvane/codec/ns_rdata_hinfo.h"
#include "corvane/codec/table_rdata.h"
#include "corvane/codec/wire_name.h"
#include "record_text.h"

namespace corvane::cli {

namespace {

constexpr std::size_t kHeaderLength = 12;

std::string NameAt(std::string_view bytes, std::size_t at, std::string_view message,
                   std::string_view dotted, NameStyle style) {
  const std::optional<std::vector<std::string>> labels = WireNameLabels(bytes, at, message);
  return labels ? NameFromLabels(*labels, style) : NameFromDottedText(dotted, style);
}

}  // namespace

bool DataHoldsNames(const NS_ResourceRecord& record) {
  const ObjectRef data = record.RDATA().ToObject();
  if (!data) return false;
  if (const auto* table = dynamic_cast<const rdata::TableRecordData*>(data.get())) {
    for (const rdata::FieldLayout& field : table->Layout().fields) {
      if (field.kind == rdata::FieldKind::kName) return true;
    }
    return false;
  }
  // Type descriptions are compared by address, not by content. Any other class outside the table
  // counts as holding names, and DataNames then treats each of its text fields as one.
  const TypeInfo& type = data->Type();
  return &type != &NS_RDATA_A::TypeInformation() && &type != &NS_RDATA_HINFO::TypeInformation();
}

std::string OwnerName(const NS_ResourceRecord& record, std::string_view message, NameStyle style) {
  return NameAt(record.Raw(), 0, message, record.NAME(), style);
}

std::vector<std::optional<std::string>> DataNames(const NS_ResourceRecord& record,
                                                  std::string_view message, NameStyle style) {
  // The result is parallel to this list, so callers can pair the two by index; entries stay empty
  // where no name is held.
  const std::vector<DataField> fields = DataFields(record);
  std::vector<std::optional<std::string>> names(fields.size());
  if (!DataHoldsNames(record)) return names;
  const ObjectRef data = record.RDATA().ToObject();
  if (const auto* table = dynamic_cast<const rdata::TableRecordData*>(data.get())) {
    // The row says which fields are names and where each starts.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // The same index fits both lists because DataFields builds its list from this layout.
      if (table->Layout().fields[i].kind != rdata::FieldKind::kName) continue;
      names[i] =
          NameAt(table->Bytes(), table->FieldOffset(i), message, fields[i].value.ToText(), style);
    }
    return names;
  }
  const std::string bytes = DataBytes(record);
  // Where the next field starts; none once a name could not be stepped over.
  std::optional<std::size_t> at = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Value& value = fields[i].value;
    if (!value.IsText()) {
      // An Int16 takes two bytes and any other non-text value four: after a leading Int16, a name
      // is read at offset 2.
      if (at) *at += value.kind() == Value::Kind::Int16 ? 2 : 4;
      continue;
    }
    const std::string dotted = value.ToText();
    // Once the offset is lost it stays lost, and the remaining names come from their dotted text
    // rather than from a wrong position.
    names[i] = at ? NameAt(bytes, *at, message, dotted, style) : NameFromDottedText(dotted, style);
    if (at) at = WireNameEnd(bytes, *at);
  }
  return names;
}

std::string QuestionName(const MessageView& message, NameStyle style) {
  const std::string_view bytes = message.datagram ? std::string_view(*message.datagram) : "";
  // The first question's name follows the 12-byte header directly.
  return NameAt(bytes, kHeaderLength, bytes, message.question->name, style);
}

}  // namespace corvane::cli

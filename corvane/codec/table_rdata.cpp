/*
 * Decodes record data by walking the fields of its type's layout row and noting where each one
 * starts, then makes values, text or wire form from those positions on demand. DecodeBytes keeps
 * the shared bytes and fills the position array; the accessors take a field's bounds from it and
 * yield nothing for a field that was not decoded. Names may hold compression pointers into the
 * message, so a decode is refused until a reference is set. Type information is built once, one
 * entry per row.
 */
#include "corvane/codec/table_rdata.h"

#include <vector>

#include "corvane/codec/internal/field_codecs.h"
#include "corvane/codec/internal/name_reader.h"

namespace corvane::rdata {

const TypeInfo& TableRecordData::Type() const { return TypeInfoOf(*layout_); }

Value TableRecordData::Field(std::size_t index) const {
  // Testing against decoded_ rather than the row's field count also guarantees that at_[index +
  // 1], the field's end, was written by the current decode.
  if (index >= decoded_) return {};
  return fields::ToValue(layout_->fields[index].kind, bytes_.View(), at_[index], at_[index + 1],
                         NamesReference());
}

Value TableRecordData::Field(std::string_view name) const {
  for (std::size_t i = 0; i < layout_->fields.size(); ++i) {
    if (NamesEqual(layout_->fields[i].name, name)) return Field(i);
  }
  return {};
}

std::string TableRecordData::FieldText(std::size_t index) const {
  std::string out;
  AppendFieldText(index, out);
  return out;
}

void TableRecordData::AppendFieldText(std::size_t index, std::string& out) const {
  if (index >= decoded_) return;
  fields::AppendText(layout_->fields[index].kind, out, bytes_.View(), at_[index], at_[index + 1],
                     NamesReference());
}

std::uint32_t TableRecordData::Number(std::size_t index) const noexcept {
  if (index >= decoded_) return 0;
  return fields::NumberOf(layout_->fields[index].kind, bytes_.View(), at_[index]);
}

std::string_view TableRecordData::FieldBytes(std::size_t index) const noexcept {
  if (index >= decoded_) return {};
  return fields::BytesOf(layout_->fields[index].kind, bytes_.View(), at_[index], at_[index + 1]);
}

void TableRecordData::AppendName(std::size_t index, std::string& out) const {
  if (index >= decoded_ || layout_->fields[index].kind != FieldKind::kName) return;
  wire::AppendNameText(bytes_.View(), at_[index], NamesReference(), out);
}

std::string TableRecordData::Text() const {
  std::string out;
  const std::string_view data = bytes_.View();
  // A decode that stopped early leaves fewer fields than the row has. The last test also catches
  // data over 65535 bytes: 70000 bytes are measured only up to 65535, so the end position cannot
  // match and the generic form is written.
  if (generic_ || malformed_ != nullptr || decoded_ != layout_->fields.size() ||
      at_[decoded_] != data.size()) {
    fields::AppendGeneric(out, data);
    return out;
  }
  const std::span<const std::uint8_t> order = layout_->text_order;
  // A text order may rearrange fields or leave some out: with an order of 2, 0 over three fields,
  // field 2 is written first, then field 0, and field 1 not at all.
  const std::size_t shown = order.empty() ? decoded_ : order.size();
  for (std::size_t n = 0; n < shown; ++n) {
    const std::size_t i = order.empty() ? n : order[n];
    const std::size_t mark = out.size();
    if (n > 0) out += ' ';
    const std::size_t before = out.size();
    fields::AppendText(layout_->fields[i].kind, out, data, at_[i], at_[i + 1], NamesReference());
    // A field with no text (an empty bitmap) leaves no separator either; but for the empty
    // suffix of an A6 prefix of 128 bits, which dig writes as nothing between two blanks.
    if (out.size() == before && layout_->fields[i].kind != FieldKind::kA6Suffix) {
      out.resize(mark);
    }
  }
  return out;
}

void TableRecordData::Raw(const Value& v) {
  DecodeValue(v);
  // DecodeBytes reports success for malformed data so that a record can keep it, so the flag has
  // to be checked here for the caller to get an error.
  if (malformed_ != nullptr) Raise(Outcome{Fault::kInvalidArgument});
}

std::string TableRecordData::Raw() const {
  // Data read only as far as dig reads it before writing it generically: its bytes as they are.
  if (generic_) return std::string(bytes_.View());
  std::string out;
  // Only decoded fields are composed, so after a malformed decode the result stops before the
  // field that broke the rule.
  for (std::size_t i = 0; i < decoded_; ++i) {
    fields::AppendRaw(layout_->fields[i].kind, out, bytes_.View(), at_[i], at_[i + 1],
                      NamesReference());
  }
  return out;
}

Outcome TableRecordData::DecodeBytes(const SharedBytes& bytes, NameMemo* memo) {
  // Checked before any member changes, so a refused call leaves the previous decode's fields and
  // positions in place.
  if (ReferenceView().empty()) return {Fault::kReferenceNotSet};
  bytes_ = bytes;
  names_reference_.reset();
  decoded_ = 0;
  generic_ = false;
  malformed_ = nullptr;
  // Record data is at most 65535 bytes, so every position fits its 16-bit slot.
  const std::string_view data = bytes_.View().substr(0, 0xFFFF);
  std::size_t at = 0;
  // Field i spans at_[i] to at_[i + 1], so n decoded fields need n + 1 positions: fields of 2, 2
  // and 3 bytes give 0, 2, 4, 7.
  at_[0] = 0;
  for (const FieldLayout& field : layout_->fields) {
    const fields::Step step = fields::Measure(field.kind, data, at, ReferenceView(), memo);
    if (step.fault != Fault::kNone) return {step.fault};
    // Data that breaks its type's rules keeps its record, flagged, with the fields before it.
    if (step.verdict == fields::Verdict::kMalformed) {
      malformed_ = step.why != nullptr ? step.why : "malformed";
      return {};
    }
    if (step.verdict == fields::Verdict::kGeneric) {
      // Data dig writes generically as a whole (a LOC version other than 0): read no further.
      generic_ = true;
      return {};
    }
    at = step.end;
    at_[++decoded_] = static_cast<std::uint16_t>(at);
  }
  // The size comparison leaves out data cut at 65535 bytes above, which Text handles by itself. If
  // the last field runs from 4 to 7 in 9 bytes, dropping it makes 4 the end of what counts as
  // decoded.
  if (at != data.size() && bytes_.size() == data.size() && !generic_) {
    // The last field does not end the data, so it is not taken as read either.
    malformed_ = "data after the last field";
    --decoded_;
  }
  return {};
}

void TableRecordData::Settle() {
  // A decode clears this pointer, so the first call afterwards keeps the reference the names were
  // decoded against and later calls leave it alone. Pointers in the names would otherwise be
  // followed into a different message once the reference is replaced.
  if (!names_reference_) names_reference_ = SharedReference();
}

const TypeInfo& TypeInfoOf(const RecordLayout& layout) {
  static const std::vector<TypeInfo> infos = [] {
    using M = Members<TableRecordData>;
    std::vector<TypeInfo> all;
    for (const RecordLayout* row : AllLayouts()) {
      TypeInfo info{row->class_name,
                    row->interface_name,
                    row->ids.class_id,
                    row->ids.interface_id,
                    false,
                    {}};
      for (std::size_t i = 0; i < row->fields.size(); ++i) {
        const FieldLayout& field = row->fields[i];
        // The getter captures the field's index, not its value, so the value is made from the
        // object's own bytes at each read.
        info.members.push_back(M::Get(field.name, [i](TableRecordData& o) { return o.Field(i); })
                                   .Typed(fields::PythonType(field.kind))
                                   .Doc(field.doc)
                                   .Extension());
      }
      info.members.push_back(M::Get("Text", [](TableRecordData& o) { return o.Text(); })
                                 .Doc("The record data as dig prints it.")
                                 .Extension());
      info.members.push_back(
          M::Get("Malformed", [](TableRecordData& o) { return std::string(o.Malformed()); })
              .Doc("The rule of its type that the record data breaks; empty when it breaks none.")
              .Extension());
      info.members.push_back(
          M::Get("Raw", [](TableRecordData& o) { return o.Raw(); })
              .Typed("bytes")
              .Doc("The wire form of the record data, names uncompressed: reading composes it, "
                   "writing decodes it (Reference first).")
              .Extension());
      info.members.push_back(M::Put("Raw", [](TableRecordData& o, const Value& v) { o.Raw(v); })
                                 .Typed("bytes")
                                 .Extension());
      info.members.push_back(
          M::Put("Reference", [](TableRecordData& o, const Value& v) { o.Reference(v); })
              .Typed("bytes")
              .Doc("The whole message the record data is read from; written before Raw.")
              .Extension());
      info.members.push_back(
          M::Get("Reference", [](TableRecordData& o) { return o.SharedReference(); })
              .Typed("bytes")
              .Extension());
      all.push_back(std::move(info));
    }
    return all;
  }();
  // The entries were built in the order of AllLayouts, so one index serves both lists. Rows are
  // matched by address: a copy of a row, even with equal contents, would get the first entry.
  const std::span<const RecordLayout* const> rows = AllLayouts();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] == &layout) return infos[i];
  }
  return infos.front();
}

}  // namespace corvane::rdata

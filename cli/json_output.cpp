/*
 * Turns a decoded message into an ordered JSON tree and the tree into text. MessageJson builds the
 * header and question, then hands each section down record by record and field by field, passing
 * along the whole message's bytes, which the owner and data names are read with. A field becomes a
 * name, dig's text for binary data, or a plain value. Nothing is kept between calls, and keys stay
 * in the order they are inserted.
 */
#include "json_output.h"

#include "corvane/automation/collection.h"
#include "corvane/automation/object.h"
#include "corvane/codec/record_text.h"
#include "corvane/codec/response_codes.h"
#include "corvane/codec/table_rdata.h"
#include "mnemonics.h"
#include "name_text.h"
#include "record_names.h"
#include "record_text.h"

namespace corvane::cli {

namespace {

// Recurses into a collection, so its items follow the same rules as a single value. An object that
// is no Collection gives an empty array.
Json ValueJson(const Value& v) {
  if (v.IsText()) return BytesToUtf8(v.ToText());
  if (v.IsObject()) {
    // A collection: TXT's strings, a bitmap's types.
    Json items = Json::array();
    if (const auto list = std::dynamic_pointer_cast<Collection>(v.ToObject())) {
      for (const Value& item : *list) items.push_back(ValueJson(item));
    }
    return items;
  }
  return Unsigned(v);
}

// Binary fields of a row read in JSON as dig writes them (hex, base64 ...): their bytes mean
// nothing to a script as code points.
bool AsPresented(rdata::FieldKind kind) {
  using K = rdata::FieldKind;
  switch (kind) {
    case K::kHexString:
    case K::kBase32String:
    case K::kHexRest:
    case K::kBase64Rest:
    case K::kPortBitmap:
    case K::kGenericRest:
    case K::kOptions:
    case K::kDsDigest:
    case K::kZonemdDigest:
    case K::kHipHit:
    case K::kHipKey:
    case K::kBase64OrDash:
    case K::kFingerprint:
    case K::kKeyData:
    case K::kBase64Any:
      return true;
    default:
      return false;
  }
}

// The index `i` must count fields as the table's layout does, since it picks both the kind and the
// text. Data that is not table-driven goes by its value alone.
Json FieldJson(const NS_ResourceRecord& r, std::size_t i, const DataField& field) {
  const auto* table = dynamic_cast<const rdata::TableRecordData*>(r.RDATA().ToObject().get());
  if (table && AsPresented(table->Layout().fields[i].kind)) return table->FieldText(i);
  return ValueJson(field.value);
}

Json RecordJson(const NS_ResourceRecord& r, std::string_view message) {
  // The casts give the unsigned wire value: a signed -256 becomes 65280.
  const auto type = static_cast<std::uint16_t>(r.R_TYPE());
  const auto klass = static_cast<std::uint16_t>(r.R_CLASS());
  Json j = {{"NAME", OwnerName(r, message, kPresentedName)},
            {"TTL", WireTtl(r)},
            {"CLASS", ClassName(klass)},
            {"TYPE", TypeName(type)},
            {"R_CLASS", klass},
            {"R_TYPE", type},
            {"RDLENGTH", static_cast<std::uint16_t>(r.RDLENGTH())}};
  if (r.RDATA().ToObject()) {
    Json data = Json::object();
    const std::vector<DataField> fields = DataFields(r);
    const std::vector<std::optional<std::string>> names = DataNames(r, message, kPresentedName);
    // `names` runs parallel to `fields`: an entry that is set is a domain name and wins over the
    // field's raw value.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      data[std::string(fields[i].name)] = names[i] ? Json(*names[i]) : FieldJson(r, i, fields[i]);
    }
    j["RDATA"] = std::move(data);
  } else {
    // The key stays present, as null, so a script can tell absent data from an empty object.
    j["RDATA"] = nullptr;
  }
  j["text"] = RecordDataText(r);
  if (const std::string_view why = MalformedReason(r); !why.empty()) j["malformed"] = why;
  return j;
}

Json SectionJson(const std::vector<RecordRef>& records, std::string_view message) {
  Json j = Json::array();
  for (const RecordRef& r : records) j.push_back(RecordJson(*r, message));
  return j;
}

}  // namespace

std::string BytesToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    // Where char is signed, a byte above 127 would be negative, pass the test below and be copied
    // unencoded.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // Two bytes suffice up to 255: 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

Json HeaderJson(const NS_MessageHeader& header, const MessageFacts& facts) {
  Json j = Json::object();
  // The keys come from the header's own member table, so a readable property added there appears
  // here too, except Raw.
  for (const MemberInfo& m : header.Type().members) {
    if (m.kind != MemberKind::PropertyGet || NamesEqual(m.name, "Raw")) continue;
    j[std::string(m.name)] = Unsigned(const_cast<NS_MessageHeader&>(header).Get(m.name));
  }
  j["opcode"] = OpcodeName(static_cast<std::uint16_t>(header.OPCODE()));
  j["status"] = rdata::RcodeName(facts.rcode);
  return j;
}

Json MessageJson(const MessageView& message) {
  Json j = {{"status", rdata::RcodeName(message.facts.rcode)},
            {"header", HeaderJson(*message.header, message.facts)}};
  if (message.question) {
    j["question"] = {{"QNAME", QuestionName(message, kPresentedName)},
                     {"QTYPE", message.question->type},
                     {"QCLASS", message.question->klass},
                     {"TYPE", TypeName(message.question->type)},
                     {"CLASS", ClassName(message.question->klass)}};
  } else {
    j["question"] = nullptr;
  }
  // Borrows the datagram's bytes, which `message` keeps alive during the calls below; without a
  // datagram the view is empty.
  const std::string_view bytes = message.datagram ? std::string_view(*message.datagram) : "";
  j["answer"] = SectionJson(message.answer, bytes);
  j["authority"] = SectionJson(message.authority, bytes);
  j["additional"] = SectionJson(message.additional, bytes);
  return j;
}

std::string JsonText(const Json& document) {
  constexpr int kIndent = 2;
  constexpr bool kAsciiOnly = true;
  // dump throws on a string that is not valid UTF-8, so raw bytes must pass through BytesToUtf8
  // before they enter the document.
  return document.dump(kIndent, ' ', kAsciiOnly);
}

}  // namespace corvane::cli

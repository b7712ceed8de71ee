#include "corvane/resolver/answer.h"

#include <array>
#include <charconv>
#include <optional>

#include "corvane/automation/error.h"
#include "corvane/automation/object.h"
#include "corvane/codec/internal/field_codecs.h"
#include "corvane/codec/record_text.h"
#include "corvane/codec/response_codes.h"
#include "corvane/codec/table_rdata.h"
#include "corvane/codec/wire_name.h"
#include "corvane/resolver/errors.h"

namespace corvane {

namespace {

namespace fields = rdata::fields;
using rdata::FieldKind;

constexpr std::size_t kHeaderLength = 12;
constexpr std::uint16_t kTypeOpt = 41;
constexpr std::uint16_t kTypeAny = 255;

std::uint16_t Be16(std::string_view m, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(m[at]) << 8 |
                                    static_cast<unsigned char>(m[at + 1]));
}

std::uint32_t Be32(std::string_view m, std::size_t at) {
  return static_cast<std::uint32_t>(Be16(m, at)) << 16 | Be16(m, at + 2);
}

[[noreturn]] void Undecodable() { errors::Raise(errors::kUnknownDecodeFailure); }

// The name at `at` of the message as presentation text; it must be a name by the library's
// label rules.
std::string NameAt(std::string_view message, std::size_t at) {
  if (!WireNameLabels(message, at, message)) Undecodable();
  std::string out;
  fields::AppendPresentedName(out, message, at, message);
  return out;
}

std::optional<std::uint16_t> Number16(std::string_view text) {
  std::uint16_t n = 0;
  const char* end = text.data() + text.size();
  const auto [at, fault] = std::from_chars(text.data(), end, n);
  if (text.empty() || fault != std::errc() || at != end) return std::nullopt;
  return n;
}

// TXT's strings: a length byte and that many bytes, to the end (Measure has checked them).
std::vector<std::string> CharStrings(std::string_view bytes) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto length = static_cast<unsigned char>(bytes[at]);
    out.emplace_back(bytes.substr(at + 1, length));
    at += 1 + length;
  }
  return out;
}

// The record's data through its type's row in its class, decoded as the codec decodes it (the
// command's lines come from the same): the fields it reads, the text dig prints, and whether the
// data breaks its type's rules. `data_at` is where the data starts in the message.
void ReadFields(Record& record, const TextRef& message, std::size_t data_at) {
  const rdata::RecordLayout* row = rdata::LayoutOf(record.rdtype, record.rdclass);
  if (row == nullptr) row = &rdata::GenericLayout();
  rdata::TableRecordData decoded(*row);
  const bool whole =
      decoded.Decode(message, rdata::SharedBytes(message, data_at, record.data.size())).ok();
  record.malformed = !whole || !decoded.Malformed().empty();
  for (std::size_t i = 0; i < decoded.FieldCount(); ++i) {
    const rdata::FieldLayout& layout = row->fields[i];
    RecordField field;
    field.name = layout.name;
    field.kind = layout.kind;
    field.number = decoded.Number(i);
    field.bytes = std::string(decoded.FieldBytes(i));
    if (layout.kind == FieldKind::kCharStrings) field.strings = CharStrings(field.bytes);
    if (layout.kind == FieldKind::kName) {
      // Read against the whole message, so its labels can be written exactly.
      field.text = NameAt(*message, data_at + decoded.FieldOffset(i));
    } else {
      decoded.AppendFieldText(i, field.text);
    }
    record.fields.push_back(std::move(field));
  }
  record.data_text = whole ? decoded.Text() : std::string();
  if (!whole) fields::AppendGeneric(record.data_text, record.data);
}

}  // namespace

bool RecordField::IsNumber() const noexcept { return fields::IsPlainNumber(kind); }

std::string TypeMnemonicOrNumber(std::uint16_t type) {
  const std::string_view mnemonic = rdata::TypeMnemonic(type);
  return mnemonic.empty() ? "TYPE" + std::to_string(type) : std::string(mnemonic);
}

// From the codec's one table of type and class words, as the command writes and reads them.
std::string ClassMnemonicOrNumber(std::uint16_t klass) {
  const std::string_view mnemonic = rdata::ClassMnemonic(klass);
  return mnemonic.empty() ? "CLASS" + std::to_string(klass) : std::string(mnemonic);
}

std::uint16_t TypeFromText(std::string_view text) noexcept {
  if (std::uint16_t type = 0; rdata::ParseTypeWord(text, type)) return type;
  return Number16(text).value_or(0);
}

std::uint16_t ClassFromText(std::string_view text) noexcept {
  if (std::uint16_t klass = 0; rdata::ParseClassWord(text, klass)) return klass;
  // RFC 1035's name of class 2, which dig neither reads nor writes; read, as the command reads it.
  if (NamesEqual(text, "CS")) return 2;
  return Number16(text).value_or(0);
}

std::string Record::TypeName() const { return TypeMnemonicOrNumber(rdtype); }
std::string Record::ClassName() const { return ClassMnemonicOrNumber(rdclass); }

const RecordField* Record::Field(std::string_view field_name) const noexcept {
  for (const RecordField& field : fields) {
    if (NamesEqual(field.name, field_name)) return &field;
  }
  return nullptr;
}

std::string Record::ToText() const {
  return TabbedColumns({name, std::to_string(ttl), ClassName(), TypeName(), data_text},
                       {24, 32, 40, 48});
}

std::vector<const Record*> Answer::Matching() const {
  std::vector<const Record*> out;
  for (const Record& r : answer) {
    if ((qtype == kTypeAny || r.rdtype == qtype) && r.rdclass == qclass) out.push_back(&r);
  }
  return out;
}

std::string Answer::ToText() const {
  std::string out;
  for (const std::vector<Record>* section : {&answer, &authority, &additional}) {
    for (const Record& r : *section) {
      if (r.rdtype == kTypeOpt) continue;
      out += r.ToText();
      out += '\n';
    }
  }
  return out;
}

Answer ReadAnswer(std::string message) {
  Answer a;
  a.message = std::move(message);
  const std::string_view m = a.message;
  // The record data is decoded against the message, which it shares.
  const TextRef shared = std::make_shared<const std::string>(a.message);
  a.facts = ReadMessageFacts(m);
  if (!a.facts.has_header) errors::Raise(errors::kMessageTooShort);
  a.rcode = a.facts.rcode;
  a.status = rdata::RcodeName(a.rcode);
  a.truncated = a.facts.tc;
  std::size_t at = kHeaderLength;
  for (std::uint16_t i = 0; i < a.facts.qdcount; ++i) {
    const std::optional<std::size_t> end = WireNameEnd(m, at);
    if (!end || m.size() - *end < 4) Undecodable();
    if (i == 0) {
      a.qname = NameAt(m, at);
      a.qtype = Be16(m, *end);
      a.qclass = Be16(m, *end + 2);
    }
    at = *end + 4;
  }
  const std::pair<std::uint16_t, std::vector<Record>*> sections[] = {
      {a.facts.ancount, &a.answer},
      {a.facts.nscount, &a.authority},
      {a.facts.arcount, &a.additional}};
  for (const auto& [count, records] : sections) {
    records->reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
      // Owner, TYPE, CLASS, TTL, RDLENGTH, then the data.
      constexpr std::size_t kFixed = 10;
      const std::optional<std::size_t> end = WireNameEnd(m, at);
      if (!end || m.size() - *end < kFixed) Undecodable();
      Record r;
      r.name = NameAt(m, at);
      r.rdtype = Be16(m, *end);
      r.rdclass = Be16(m, *end + 2);
      r.ttl = Be32(m, *end + 4);
      const std::uint16_t length = Be16(m, *end + 8);
      const std::size_t data_at = *end + kFixed;
      if (m.size() - data_at < length) Undecodable();
      r.data = std::string(m.substr(data_at, length));
      ReadFields(r, shared, data_at);
      records->push_back(std::move(r));
      at = data_at + length;
    }
  }
  return a;
}

}  // namespace corvane

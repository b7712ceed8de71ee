#include "record_text.h"

#include "corvane/automation/object.h"
#include "corvane/codec/ns_rdata_hinfo.h"
#include "mnemonics.h"
#include "name_text.h"
#include "record_names.h"

namespace corvane::cli {

namespace {

bool IsDataField(const MemberInfo& m) {
  return m.kind == MemberKind::PropertyGet && !NamesEqual(m.name, "Raw") &&
         !NamesEqual(m.name, "Reference");
}

// A character-string in double quotes, with quote and backslash escaped and bytes outside
// printable ASCII as \DDD.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c >= 0x7f) {
      out += DecimalEscape(c);
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string TabbedColumns(const std::vector<std::string>& fields,
                          const std::vector<std::size_t>& columns) {
  // Tabs count to the next multiple of 8; each field starts at its column or one tab later.
  std::string line;
  std::size_t width = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) {
      const std::size_t column = columns[i - 1];
      do {
        line += '\t';
        width = (width / 8 + 1) * 8;
      } while (width < column);
    }
    line += fields[i];
    width += fields[i].size();
  }
  return line;
}

void PrintSection(std::ostream& out, std::string_view title, const std::vector<RecordRef>& rs,
                  std::string_view message) {
  if (rs.empty()) return;
  out << "\n;; " << title << " SECTION:\n";
  for (const RecordRef& r : rs) out << RecordLine(*r, message) << '\n';
}

}  // namespace

std::vector<DataField> DataFields(const NS_ResourceRecord& record) {
  std::vector<DataField> fields;
  const ObjectRef data = record.RDATA().ToObject();
  if (!data) return fields;
  for (const MemberInfo& m : data->Type().members) {
    if (IsDataField(m)) fields.push_back({m.name, data->Get(m.name)});
  }
  return fields;
}

std::string DataBytes(const NS_ResourceRecord& record) {
  const std::string& raw = record.Raw();
  const auto length = static_cast<std::size_t>(static_cast<std::uint16_t>(record.RDLENGTH()));
  return raw.substr(raw.size() >= length ? raw.size() - length : 0);
}

std::uint32_t Unsigned(const Value& v) {
  if (v.kind() == Value::Kind::Int16) return static_cast<std::uint16_t>(v.ToInt16());
  return static_cast<std::uint32_t>(v.ToInt32());
}

std::string GenericData(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\\# " + std::to_string(bytes.size());
  if (!bytes.empty()) out += ' ';
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    out += kHex[c >> 4];
    out += kHex[c & 0x0f];
  }
  return out;
}

std::string DataText(const NS_ResourceRecord& record, std::string_view message) {
  const ObjectRef data = record.RDATA().ToObject();
  if (!data) return GenericData(DataBytes(record));
  // The text fields are domain names, except an address and HINFO's character-strings.
  const bool quoted = &data->Type() == &NS_RDATA_HINFO::TypeInformation();
  const std::vector<DataField> fields = DataFields(record);
  const std::vector<std::optional<std::string>> names = DataNames(record, message, kZoneFileName);
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Value& value = fields[i].value;
    if (!out.empty()) out += ' ';
    if (!value.IsText()) {
      out += std::to_string(Unsigned(value));
    } else if (names[i]) {
      out += *names[i];
    } else {
      out += quoted ? Quoted(value.ToText()) : value.ToText();
    }
  }
  return out;
}

std::string RecordLine(const NS_ResourceRecord& record, std::string_view message) {
  return TabbedColumns(
      {OwnerName(record, message, kZoneFileName), std::to_string(Unsigned(record.TTL())),
       ClassName(static_cast<std::uint16_t>(record.R_CLASS())),
       TypeName(static_cast<std::uint16_t>(record.R_TYPE())), DataText(record, message)},
      {24, 32, 40, 48});
}

void PrintMessage(std::ostream& out, const MessageView& message) {
  const NS_MessageHeader& h = *message.header;
  out << ";; ->>HEADER<<- opcode: " << OpcodeName(static_cast<std::uint16_t>(h.OPCODE()))
      << ", status: " << RcodeName(static_cast<std::uint16_t>(h.RCODE()))
      << ", id: " << static_cast<std::uint16_t>(h.ID()) << '\n';
  out << ";; flags:";
  const std::pair<const char*, std::int16_t> flags[] = {
      {"qr", h.QR()}, {"aa", h.AA()}, {"tc", h.TC()}, {"rd", h.RD()}, {"ra", h.RA()}};
  for (const auto& [name, value] : flags) {
    if (value != 0) out << ' ' << name;
  }
  out << "; QUERY: " << static_cast<std::uint16_t>(h.QDCOUNT())
      << ", ANSWER: " << static_cast<std::uint16_t>(h.ANCOUNT())
      << ", AUTHORITY: " << static_cast<std::uint16_t>(h.NSCOUNT())
      << ", ADDITIONAL: " << static_cast<std::uint16_t>(h.ARCOUNT()) << '\n';
  if (message.question) {
    const QuestionView& q = *message.question;
    std::string owner = ";";
    owner += QuestionName(message, kZoneFileName);
    out << "\n;; QUESTION SECTION:\n"
        << TabbedColumns({owner, ClassName(q.klass), TypeName(q.type)}, {32, 40}) << '\n';
  }
  const std::string_view bytes = message.datagram ? std::string_view(*message.datagram) : "";
  PrintSection(out, "ANSWER", message.answer, bytes);
  PrintSection(out, "AUTHORITY", message.authority, bytes);
  PrintSection(out, "ADDITIONAL", message.additional, bytes);
}

}  // namespace corvane::cli

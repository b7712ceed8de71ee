#include "record_text.h"

#include <algorithm>
#include <optional>

#include "corvane/automation/object.h"
#include "corvane/codec/record_text.h"
#include "corvane/codec/response_codes.h"
#include "corvane/codec/table_rdata.h"
#include "corvane/codec/wire_name.h"
#include "mnemonics.h"
#include "name_text.h"
#include "record_names.h"

namespace corvane::cli {

namespace {

bool IsDataField(const MemberInfo& m) {
  return m.kind == MemberKind::PropertyGet && !NamesEqual(m.name, "Raw") &&
         !NamesEqual(m.name, "Reference");
}

// `titled`: with its title, after a blank line unless it follows the OPT pseudosection at once
// (`after_opt`, then cleared), as dig prints it.
void PrintSection(std::ostream& out, std::string_view title, const std::vector<RecordRef>& rs,
                  std::string_view message, bool titled, bool& after_opt) {
  if (rs.empty()) return;
  if (titled) out << (after_opt ? "" : "\n") << ";; " << title << " SECTION:\n";
  after_opt = false;
  for (const RecordRef& r : rs) {
    out << RecordLine(*r, message) << '\n';
    // Its data is shown generically, and why beneath it.
    if (const std::string_view why = MalformedReason(*r); !why.empty()) {
      out << ";; malformed " << TypeName(static_cast<std::uint16_t>(r->R_TYPE()))
          << " record: " << why << '\n';
    }
  }
}

constexpr std::int16_t kTypeOpt = 41;

bool IsOpt(const RecordRef& r) { return r->R_TYPE() == kTypeOpt; }

// The EDNS pseudo-record as dig shows it, apart from the sections: its version, its flags (DO)
// and the UDP payload size the sender takes, which travel in its TTL and CLASS fields.
void PrintOptPseudosection(std::ostream& out, const NS_ResourceRecord& opt) {
  const std::uint32_t ttl = WireTtl(opt);
  out << "\n;; OPT PSEUDOSECTION:\n; EDNS: version: " << ((ttl >> 16) & 0xFF)
      << ", flags:" << ((ttl & 0x8000) != 0 ? " do" : "")
      << "; udp: " << static_cast<std::uint16_t>(opt.R_CLASS()) << '\n';
}

}  // namespace

std::vector<DataField> DataFields(const NS_ResourceRecord& record) {
  std::vector<DataField> fields;
  const ObjectRef data = record.RDATA().ToObject();
  if (!data) return fields;
  if (const auto* table = dynamic_cast<const rdata::TableRecordData*>(data.get())) {
    // Their members are extension rows, which dispatch by name does not see.
    for (std::size_t i = 0; i < table->FieldCount(); ++i) {
      fields.push_back({table->Layout().fields[i].name, table->Field(i)});
    }
    return fields;
  }
  for (const MemberInfo& m : data->Type().members) {
    if (IsDataField(m)) fields.push_back({m.name, data->Get(m.name)});
  }
  return fields;
}

std::string_view MalformedReason(const NS_ResourceRecord& record) {
  const auto* table = dynamic_cast<const rdata::TableRecordData*>(record.RDATAObject());
  return table != nullptr ? table->Malformed() : std::string_view();
}

std::string DataBytes(const NS_ResourceRecord& record) {
  return std::string(record.DataBytes().View());
}

std::uint32_t Unsigned(const Value& v) {
  if (v.kind() == Value::Kind::Int16) return static_cast<std::uint16_t>(v.ToInt16());
  if (v.kind() == Value::Kind::Double) return static_cast<std::uint32_t>(v.ToDouble());
  return static_cast<std::uint32_t>(v.ToInt32());
}

std::uint32_t WireTtl(const NS_ResourceRecord& record) {
  // After the owner name: TYPE and CLASS, two bytes each, then the TTL.
  constexpr std::size_t kTtlAfterName = 4, kTtlLength = 4;
  const std::string raw = record.Raw();
  const std::optional<std::size_t> name_end = WireNameEnd(raw, 0);
  if (!name_end || raw.size() - *name_end < kTtlAfterName + kTtlLength) {
    return Unsigned(record.TTL());
  }
  std::uint32_t ttl = 0;
  for (std::size_t i = 0; i < kTtlLength; ++i) {
    ttl = ttl << 8 | static_cast<unsigned char>(raw[*name_end + kTtlAfterName + i]);
  }
  return ttl;
}

std::string RecordLine(const NS_ResourceRecord& record, std::string_view message) {
  return TabbedColumns(
      {OwnerName(record, message, kZoneFileName), std::to_string(WireTtl(record)),
       ClassName(static_cast<std::uint16_t>(record.R_CLASS())),
       TypeName(static_cast<std::uint16_t>(record.R_TYPE())), RecordDataText(record)},
      {24, 32, 40, 48});
}

void PrintMessage(std::ostream& out, const MessageView& message, const MessageParts& parts) {
  const NS_MessageHeader& h = *message.header;
  if (parts.comments) {
    // A message may hold one OPT record (RFC 6891 6.1.1); dig warns of the message as a whole.
    if (std::count_if(message.additional.begin(), message.additional.end(), IsOpt) > 1) {
      out << ";; malformed message: more than one OPT record\n";
    }
    out << ";; ->>HEADER<<- opcode: " << OpcodeName(static_cast<std::uint16_t>(h.OPCODE()))
        << ", status: " << rdata::RcodeName(message.facts.rcode)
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
  }
  // dig puts the OPT record first, as a pseudosection, and leaves it out of the additional
  // section (its count still includes it), with no blank line before the question.
  std::vector<RecordRef> additional;
  const NS_ResourceRecord* opt = nullptr;
  for (const RecordRef& r : message.additional) {
    if (IsOpt(r) && opt == nullptr) {
      opt = r.get();
    } else {
      additional.push_back(r);
    }
  }
  bool after_opt = false;
  if (opt != nullptr && parts.comments) {
    PrintOptPseudosection(out, *opt);
    if (const std::string_view why = MalformedReason(*opt); !why.empty()) {
      out << ";; malformed OPT record: " << why << '\n';
    }
    after_opt = true;
  }
  if (message.question && parts.question) {
    const QuestionView& q = *message.question;
    std::string owner = ";";
    owner += QuestionName(message, kZoneFileName);
    if (parts.comments) out << (after_opt ? "" : "\n") << ";; QUESTION SECTION:\n";
    after_opt = false;
    out << TabbedColumns({owner, ClassName(q.klass), TypeName(q.type)}, {32, 40}) << '\n';
  }
  const std::string_view bytes = message.datagram ? std::string_view(*message.datagram) : "";
  const std::vector<RecordRef> none;
  PrintSection(out, "ANSWER", parts.answer ? message.answer : none, bytes, parts.comments,
               after_opt);
  PrintSection(out, "AUTHORITY", parts.authority ? message.authority : none, bytes, parts.comments,
               after_opt);
  PrintSection(out, "ADDITIONAL", parts.additional ? additional : none, bytes, parts.comments,
               after_opt);
}

}  // namespace corvane::cli

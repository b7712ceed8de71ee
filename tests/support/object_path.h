#pragma once

// The resolver's answer handling done the slow, plain way: every entity measured with
// MeasureEntity, decoded by writing Reference and Raw by name on a new object, and record data
// read back by name, as the specified handler does it. The differential test and fuzzer compare
// the resolver's fast decoder with this, result for result and error for error.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "corvane/automation/collection.h"
#include "corvane/automation/error.h"
#include "corvane/codec/internal/binary_utilities.h"
#include "corvane/codec/ns_message_header.h"
#include "corvane/codec/ns_question.h"
#include "corvane/codec/ns_resource_record.h"
#include "corvane/codec/record_text.h"
#include "corvane/codec/table_rdata.h"
#include "corvane/resolver/errors.h"
#include "corvane/resolver/internal/response_decoder.h"

namespace corvane::test {

// What a decode gave: the result rendered as text, or the error it raised.
struct DecodeOutcome {
  bool ok = false;
  std::string text;  // the simple text, or every record of a collection with all its fields
  std::int32_t number = 0;
  std::string description;

  friend bool operator==(const DecodeOutcome&, const DecodeOutcome&) = default;
};

inline std::string HexOf(std::string_view s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// Every property an object offers for reading, by name, in slot order; one that raises shows its
// error number.
inline std::string RenderByName(Object& o) {
  std::string out = std::string(o.Type().class_name) + "{";
  if (const auto* table = dynamic_cast<const rdata::TableRecordData*>(&o)) {
    // Record data of a row: its members are extension rows, read through the row instead.
    for (std::size_t i = 0; i < table->FieldCount(); ++i) {
      out += std::string(table->Layout().fields[i].name) + "=" + HexOf(table->FieldText(i)) + ";";
    }
    return out + "Raw=" + HexOf(table->Raw()) + ";Text=" + HexOf(table->Text()) + ";}";
  }
  for (const MemberInfo& m : o.Type().members) {
    // The message reference is the datagram itself on both paths; it says nothing per record.
    if (m.kind != MemberKind::PropertyGet || m.extension || m.name == "Reference") continue;
    out += std::string(m.name) + "=";
    try {
      const Value v = o.Get(m.name);
      if (v.IsObject()) {
        const ObjectRef inner = v.ToObject();
        out += inner ? RenderByName(*inner) : "none";
      } else {
        out += HexOf(v.ToText());
      }
      if (m.name == "RDATA") {
        if (const auto* record = dynamic_cast<const NS_ResourceRecord*>(&o)) {
          out += ";text=" + HexOf(RecordDataText(*record));
        }
      }
    } catch (const Error& e) {
      out += "error " + std::to_string(e.number());
    }
    out += ";";
  }
  return out + "}";
}

inline DecodeOutcome RenderResult(const Value& result, bool simple) {
  DecodeOutcome o{true, {}, 0, {}};
  if (simple) {
    o.text = result.ToText();
    return o;
  }
  for (const Value& item : *std::static_pointer_cast<Collection>(result.ToObject())) {
    o.text += RenderByName(*item.ToObject()) + "\n";
  }
  return o;
}

inline DecodeOutcome ErrorOutcome(const Error& e) {
  return {false, {}, e.number(), e.description()};
}

// The resolver's decoder.
inline DecodeOutcome FastDecode(const TextRef& datagram, bool simple,
                                DecodeOptions options = DecodeOptions()) {
  try {
    return RenderResult(resolver::DecodeResponse(datagram, simple, options), simple);
  } catch (const Error& e) {
    return ErrorOutcome(e);
  }
}

// The same answer handling through the message objects, entity by entity. With every type on,
// each entity is decoded by its typed call instead, on a copy of its bytes, without the memo of
// names the fast decoder shares, into an object of its own.
inline DecodeOutcome ObjectPathDecode(const TextRef& datagram, bool simple,
                                      DecodeOptions options = DecodeOptions()) {
  namespace mb = modBinaryUtilities;
  try {
    NS_MessageHeader header;
    header.Raw(Value(datagram));
    const std::string_view message = *datagram;
    if (message.size() < 12) errors::Raise(errors::kMessageTooShort);
    std::size_t position = 12;  // 0-based here: the objects see only the bytes they are given
    auto next = [&](std::string_view kind) {
      if (position >= message.size()) errors::Raise(errors::kMessageTooShort);
      const std::string_view rest = message.substr(position);
      const auto length = static_cast<std::size_t>(mb::MeasureEntity(rest, kind));
      if (length > rest.size()) errors::Raise(errors::kMessageTooShort);
      position += length;
      return rest.substr(0, length);
    };
    for (std::int32_t i = 0; i < header.QDCOUNT(); ++i) {
      const std::size_t at = position;
      const std::string_view entry = next("Question");
      NS_Question question;
      if (options.all_types) {
        rdata::RaiseIfFailed(question.Decode(datagram, at, nullptr, options));
        continue;
      }
      question.Put("Reference", Value(datagram));
      question.Put("Raw", Value(entry));
    }
    std::string text;
    auto records = std::make_shared<Collection>();
    const std::int32_t sections = simple ? 1 : 3;
    const std::int16_t counts[] = {header.ANCOUNT(), header.NSCOUNT(), header.ARCOUNT()};
    for (std::int32_t section = 0; section < sections; ++section) {
      for (std::int32_t i = 0; i < counts[section]; ++i) {
        const std::string_view bytes = next("ResourceRecord");
        // Types without a record class are left out, read from the wire before decoding.
        const auto name_length = static_cast<std::size_t>(mb::MeasureEntity(bytes, "Label"));
        const std::int32_t type = mb::BytesToNumber(bytes.substr(name_length, 2), false);
        if (options.all_types && !simple) {
          auto record = std::make_shared<NS_ResourceRecord>();
          rdata::RaiseIfFailed(record->Decode(
              datagram, rdata::SharedBytes(std::make_shared<const std::string>(bytes)), nullptr,
              options));
          records->Add(Value(record));
          continue;
        }
        if (type < 1 || type > 16) continue;
        auto record = std::make_shared<NS_ResourceRecord>();
        record->Put("Reference", Value(datagram));
        record->Put("Raw", Value(bytes));
        if (!simple) {
          records->Add(Value(record));
        } else if (const ObjectRef data = record->Get("RDATA").ToObject()) {
          const std::int16_t t = record->Get("R_TYPE").ToInt16();
          if (t == 1) text += data->Get("ADDRESS").ToText() + ",";
          if (t == 12) text += data->Get("PTRDNAME").ToText() + ",";
        }
      }
    }
    if (!simple) return RenderResult(Value(records), false);
    while (!text.empty() && text.back() == ',') text.pop_back();
    if (text.empty()) text = kNonExistentDomain;
    return {true, text, 0, {}};
  } catch (const Error& e) {
    return ErrorOutcome(e);
  }
}

}  // namespace corvane::test

// Feeds arbitrary bytes to the resolver's answer decoder in both result modes, exactly as an
// accepted datagram reaches it. A corvane::Error is an expected outcome (the resolver drops such
// a datagram); a crash, a sanitizer report or a hang is a bug. Every record of an object-mode
// result is read back through dispatch, as a caller would; with every type decoded, each field
// of each row is read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "corvane/automation/collection.h"
#include "corvane/automation/error.h"
#include "corvane/codec/record_text.h"
#include "corvane/codec/table_rdata.h"
#include "corvane/resolver/internal/response_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto datagram =
      std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
  try {
    corvane::resolver::DecodeResponse(datagram, true).ToText();
  } catch (const corvane::Error&) {
  }
  try {
    corvane::Value result = corvane::resolver::DecodeResponse(datagram, false);
    auto records = std::static_pointer_cast<corvane::Collection>(result.ToObject());
    for (const corvane::Value& item : *records) {
      corvane::ObjectRef record = item.ToObject();
      record->Get("NAME").ToText();
      corvane::Value rdata = record->Get("RDATA");
      if (corvane::ObjectRef object = rdata.ToObject()) {
        try {
          object->Get("Raw").ToText();  // composing may refuse what decoding accepted
        } catch (const corvane::Error&) {
        }
      }
    }
  } catch (const corvane::Error&) {
  }
  // Every type decoded through its row: each field read, in its value and its text.
  try {
    corvane::Value result = corvane::resolver::DecodeResponse(
        datagram, false, corvane::DecodeOptions{.all_types = true});
    for (const corvane::Value& item :
         *std::static_pointer_cast<corvane::Collection>(result.ToObject())) {
      const auto record = std::static_pointer_cast<corvane::NS_ResourceRecord>(item.ToObject());
      corvane::RecordDataText(*record);
      const auto* table =
          dynamic_cast<const corvane::rdata::TableRecordData*>(record->RDATA().ToObject().get());
      if (table == nullptr) continue;
      std::string name;
      for (std::size_t i = 0; i < table->FieldCount(); ++i) {
        table->Field(i);
        table->FieldText(i);
        table->Number(i);
        table->FieldBytes(i);
        table->AppendName(i, name);
      }
      table->Raw();
    }
  } catch (const corvane::Error&) {
  }
  return 0;
}

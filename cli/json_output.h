#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "corvane/codec/ns_message_header.h"
#include "message_view.h"

// The command's results as JSON documents, for scripts.
namespace corvane::cli {

using Json = nlohmann::ordered_json;

// JSON text is Unicode: each byte becomes the code point of the same value (0-255), the mapping
// the Python module uses too, so any byte string survives the trip.
std::string BytesToUtf8(std::string_view bytes);

// The header fields by name, as unsigned wire values, with the status and opcode mnemonics.
Json HeaderJson(const NS_MessageHeader& header);
// The header, the first question and the three sections, each record with its fields by name.
Json MessageJson(const MessageView& message);

}  // namespace corvane::cli

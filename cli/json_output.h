#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "corvane/codec/ns_message_header.h"
#include "message_view.h"

// The command's results as JSON documents, for scripts.
namespace corvane::cli {

using Json = nlohmann::ordered_json;

// JSON text is Unicode: each byte of a text that is no name (an address, a character-string)
// becomes the code point of the same value (0-255), the mapping the Python module uses too, so
// any byte string survives the trip. Names are given in their presentation form instead, with
// dig's escapes and without the final dot, so they read as dig writes them.
std::string BytesToUtf8(std::string_view bytes);

// The header fields by name, as unsigned wire values, with the opcode mnemonic and the status
// (the full RCODE's, from `facts`).
Json HeaderJson(const NS_MessageHeader& header, const MessageFacts& facts);
// The status (the response code's mnemonic), the header, the first question and the three
// sections, each record with its fields by name.
Json MessageJson(const MessageView& message);

// The document as the command prints it: indented, and in ASCII whatever the texts hold, since
// any code point above 127 is written as a \u escape.
std::string JsonText(const Json& document);

}  // namespace corvane::cli

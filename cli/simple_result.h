#pragma once

#include <string>

#include "corvane/automation/value.h"
#include "message_view.h"

// The one line the command prints for a simple-mode lookup.
namespace corvane::cli {

// The address of every A record and the name of every PTR record of the answer section, in
// wire order, joined by commas; "Non-existent domain" when there are none. The records are those
// of `message`, decoded from `datagram`; each name is written from its labels in the wire form,
// escaped so that it holds no comma, line end or control byte of its own.
std::string SimpleResultLine(const MessageView& message, const TextRef& datagram);

}  // namespace corvane::cli

#pragma once

#include <string>
#include <vector>

#include "message_view.h"
#include "name_text.h"

// What the command prints for a simple-mode lookup.
namespace corvane::cli {

// The address of every A record and the name of every PTR record of the answer section, in
// wire order; none when there are none. Each name is written from its labels in the wire form,
// escaped so that it holds no line end or control byte of its own.
std::vector<std::string> SimpleAnswers(const MessageView& message, NameStyle style);

}  // namespace corvane::cli

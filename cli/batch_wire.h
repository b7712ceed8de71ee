#pragma once

#include <string>
#include <string_view>

#include "corvane/resolver/bulk_resolver.h"

// The simple-form line of the commonest answer, read straight from the wire: a batch lookup's
// work per name is mostly its output, and decoding every record into objects to print a few
// addresses costs more than the query itself.
namespace corvane::cli {

// Appends "NAME<TAB>STATUS<TAB>ADDRESS<TAB>ADDRESS ...\n" for an answer of the plainest shape
// (one question whose name has only letters, digits, '-' and '_'; answers that are A records of
// class IN owned by that name through a pointer to it; no authority records; at most an OPT
// record without options; nothing after them) and returns true. Such a message decodes without
// fault and prints exactly so through ResultOutcome; any other message (and an answer to any
// question but A) is left to ResultOutcome, with nothing appended and false returned.
bool AppendPlainAddressLine(std::string& out, std::string_view name,
                            const resolver::BulkResult& result);

}  // namespace corvane::cli

#pragma once

#include <string>
#include <string_view>

#include "batch_output.h"
#include "corvane/resolver/bulk_resolver.h"

// The simple-form line of the commonest answer, read straight from the wire: a batch lookup's
// work per name is mostly its output, and decoding every record into objects to print a few
// addresses costs more than the query itself.
namespace corvane::cli {

// Appends the line of `format` (simple: "NAME<TAB>STATUS<TAB>ANSWER<TAB>ANSWER ...\n", or the
// JSON line of simple mode) for an answer to an A or PTR question of the plainest shape and
// returns true: one question whose name has only letters, digits, '-' and '_'; answers of class
// IN owned by that name through a pointer to it, each an A record (its address) or a PTR record
// (a name of such labels, written out); no authority records; at most an OPT record without
// options; nothing after them. Such a message decodes without fault and prints exactly so through
// ResultOutcome. Any other (or another format, or in JSON a name that JSON would escape) is left
// to ResultOutcome: nothing is appended, and false returned.
bool AppendPlainAnswerLine(std::string& out, BatchFormat format, std::string_view name,
                           const resolver::BulkResult& result);

}  // namespace corvane::cli

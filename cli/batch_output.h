#pragma once

#include <optional>
#include <string>

#include "corvane/resolver/bulk_resolver.h"

// What a batch lookup prints for each name, in each of its three forms.
namespace corvane::cli {

enum class BatchFormat {
  kSimple,     // NAME<TAB>STATUS<TAB>ANSWER<TAB>ANSWER ...
  kObject,     // ";; NAME STATUS", then the record lines of its sections as dig prints them
  kJsonLines,  // one JSON object a line
};

struct BatchOutcome {
  enum class Kind { kReplied, kNoReply, kError };
  Kind kind = Kind::kReplied;
  std::string status;   // the answer's RCODE mnemonic, TIMEOUT or ERROR
  std::string text;     // for standard output, line ends included
  std::string problem;  // for standard error (kError)
};

// A name the bulk resolver is done with. `object_mode` prints or lists every record of every
// section; otherwise the answers are those of the type asked (the addresses of A records, the
// names of PTR records, the data of any other type as dig prints it), a column each. A truncated
// answer that stands shows its status as "NOERROR,TRUNCATED" in the text forms (JSON has
// "truncated").
BatchOutcome ResultOutcome(BatchFormat format, bool object_mode, const std::string& name,
                           const resolver::BulkResult& result);
// A line that asked nothing, and why.
BatchOutcome ProblemOutcome(BatchFormat format, const std::string& name,
                            const std::string& problem);

}  // namespace corvane::cli

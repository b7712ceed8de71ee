#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "batch_line.h"
#include "batch_output.h"
#include "corvane/resolver/bulk_resolver.h"

// corvane lookup -f: many names from a file or standard input, asked through the bulk resolver
// with a window of queries in flight, one result for each line printed in input order (or as
// answers come).
namespace corvane::cli {

struct BatchRequest {
  std::string file;  // "-": standard input
  BatchDefaults defaults;
  BatchFormat format = BatchFormat::kSimple;
  bool object_mode = false;
  // Servers, window, tries and timeouts, EDNS, DNSSEC and the fallback to TCP; `ordered` too.
  resolver::BulkOptions bulk;
};

// Exit status: kExitOk when every name got a reply, whatever its status; kExitNoReply when some
// name got none after its tries; otherwise kExitFailure when some line asked nothing (no name)
// or its answer could not be used. A file that cannot be opened is a UsageError; a closed pipe
// on standard output ends it quietly.
int RunBatch(const BatchRequest& request);

}  // namespace corvane::cli

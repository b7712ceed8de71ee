#pragma once

#include <string>

#include "corvane/resolver/zone_transfer.h"
#include "plus_options.h"

// A zone transfer as dig prints it: every record of the zone, one a line, then the server and
// dig's ";; XFR size:" line; and what a failed transfer is told as.
namespace corvane::cli {

// dig's ";; XFR size: N records (messages M, bytes B)" line, without its line end.
std::string XfrSizeLine(std::size_t records, std::size_t messages, std::size_t bytes);

// The records of a complete transfer up to its closing SOA, as `display` picks them (+short: the
// data alone; +noanswer: none), then, with stats, ";; SERVER: WHERE" and the XFR size line.
std::string TransferText(const resolver::ZoneTransferResult& result, const Display& display,
                         const std::string& where);

// What a transfer that did not complete comes to, in a few words with how far it came
// ("zone transfer cut short: the connection closed before the closing SOA, after 727 records
// in 1 message").
std::string TransferFailure(const resolver::ZoneTransferResult& result, int timeout_seconds,
                            std::size_t max_bytes);

}  // namespace corvane::cli

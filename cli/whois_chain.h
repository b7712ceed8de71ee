#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "whois_server.h"

// How `corvane whois` walks a referral chain and shows it, the way whois(1) users know it.
namespace corvane::cli {

// A reply as a terminal shows it: each CR LF line end becomes LF; a lone CR stays.
std::string TerminalLines(std::string_view reply);

struct WhoisChain {
  WhoisServer first;  // its port set
  std::int16_t timeout = 10;
  bool recurse = true;  // follow the referrals (see NextReferral)
  int max_hops = 5;     // the most referrals followed
  bool last = false;    // print only the last reply, without the headers
};

// Asks the first server, then each server a reply refers to, through the library's WhoIs (a
// refused connection ends an exchange at once). Each reply goes to standard output as it is
// complete; "[Querying SERVER]" before each exchange and "[Redirected to SERVER]" between two go
// to standard error, so no reply text can pass for them in what a script reads. A referral to a
// server asked before, past `max_hops`, or to a text that names no server ends the chain with a
// note. Hosts in every message are escaped (Shown). Returns the exit status: 1 when an exchange
// failed or a reply was not whole (timed out, empty, cut off), 0 otherwise.
int RunWhoisChain(const std::string& query, const WhoisChain& chain);

}  // namespace corvane::cli

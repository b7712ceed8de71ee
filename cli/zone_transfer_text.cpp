#include "zone_transfer_text.h"

#include <memory>
#include <sstream>
#include <system_error>

#include "corvane/codec/record_text.h"
#include "corvane/codec/response_codes.h"
#include "corvane/resolver/message_decoder.h"
#include "message_view.h"
#include "record_text.h"

namespace corvane::cli {

namespace {

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string HowFar(const resolver::ZoneTransferResult& result) {
  return ", after " + Plural(result.records, "record", "records") + " in " +
         Plural(result.messages.size(), "message", "messages");
}

}  // namespace

std::string XfrSizeLine(std::size_t records, std::size_t messages, std::size_t bytes) {
  return ";; XFR size: " + std::to_string(records) + " records (messages " +
         std::to_string(messages) + ", bytes " + std::to_string(bytes) + ")";
}

std::string TransferText(const resolver::ZoneTransferResult& result, const Display& display,
                         const std::string& where) {
  std::ostringstream out;
  std::size_t left = result.records;  // records after the closing SOA are not the zone's
  for (const std::string& message : result.messages) {
    const MessageView view =
        ViewMessage(std::make_shared<const std::string>(message), DecodeOptions{.all_types = true});
    for (const RecordRef& record : view.answer) {
      if (left == 0) break;
      --left;
      if (display.short_form) {
        out << RecordDataText(*record) << '\n';
      } else if (display.answer) {
        out << RecordLine(*record, *view.datagram) << '\n';
      }
    }
  }
  if (display.stats && !display.short_form) {
    out << ";; SERVER: " << where << " (TCP)\n"
        << XfrSizeLine(result.records, result.messages.size(), result.bytes) << '\n';
  }
  return out.str();
}

std::string TransferFailure(const resolver::ZoneTransferResult& result, int timeout_seconds,
                            std::size_t max_bytes) {
  using Outcome = resolver::ZoneTransferResult::Outcome;
  switch (result.outcome) {
    case Outcome::kRefused:
      return "zone transfer failed: the server answered " + rdata::RcodeName(result.rcode);
    case Outcome::kCut:
      return "zone transfer cut short: " + result.reason +
             (result.system_error != 0
                  ? " (" + std::system_category().message(result.system_error) + ")"
                  : std::string()) +
             HowFar(result);
    case Outcome::kTimeout:
      return "zone transfer timed out: nothing came for " +
             Plural(static_cast<std::size_t>(timeout_seconds), "second", "seconds") +
             HowFar(result);
    case Outcome::kMalformed:
      return "zone transfer failed: malformed message: " + result.reason + HowFar(result);
    case Outcome::kTooLarge:
      return "zone transfer stopped: more than " + std::to_string(max_bytes) + " bytes" +
             HowFar(result);
    case Outcome::kUnreachable:
      return "zone transfer failed: could not connect: " +
             std::system_category().message(result.system_error);
    case Outcome::kComplete:
      break;
  }
  return "zone transfer complete";
}

}  // namespace corvane::cli

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/automation/value.h"
#include "corvane/codec/ns_message_header.h"
#include "corvane/codec/ns_question.h"

// Composing the one datagram that a resolver sends for each query.
namespace corvane::resolver {

// The "in-addr.arpa" name of a dotted numeric criteria: its first four parts in reverse order, each
// exactly as written (010.0.0.1 gives 1.0.0.010.in-addr.arpa). Nothing when a part is not numeric
// text (an empty part is not); an all-numeric criteria of fewer than four parts, the empty one
// included, raises kSubscriptOutOfRange.
std::optional<std::string> ReverseName(std::string_view criteria);

// The "ip6.arpa" name of a textual IPv6 address (RFC 3596 2.5): its 32 nibbles, lowest first, in
// lower-case hex. Nothing when the text is no IPv6 address.
std::optional<std::string> ReverseName6(std::string_view criteria);

// A host name as the resolver sends it: one trailing dot dropped ("www.example.test." is the same
// name as "www.example.test", and "." is the root).
std::string_view WithoutTrailingDot(std::string_view name) noexcept;

// Raises kInvalidArgument unless the dotted name can go out as a question: no empty label (the
// root, the empty name, is fine), no label longer than 63 bytes, at most 255 bytes in wire form.
void CheckSendableName(std::string_view name);

// The part of a query that an answer is checked against (IsAnswerTo): the header and the one
// uncompressed question, without the records behind it (an OPT record). The whole text when its
// question does not end inside it.
std::string_view HeaderAndQuestion(std::string_view wire) noexcept;

// What an EDNS(0) query advertises in its OPT pseudo-record (RFC 6891): the largest UDP answer
// the sender takes, and whether it wants DNSSEC records (the DO bit, RFC 3225).
struct EdnsOptions {
  std::uint16_t udp_payload_size = 1232;
  bool dnssec_ok = false;
};

// Which criteria simple mode asks a PTR record for: dotted IPv4 addresses alone, as the resolver
// always has, or textual IPv6 addresses too (extended mode).
enum class ReverseForms { kIPv4, kIPv4AndIPv6 };

// How a host name criteria is read: the library's dotted text, in which every dot ends a label,
// or the presentation form with dig's escapes ("\." a dot inside a label, "\DDD" any byte),
// which can name every name.
enum class NameForm { kDottedText, kPresentation };

// The header (identifier, RD set, one question) and the question of one query, their fields
// written at construction. Simple mode asks for A records of a name, or for the PTR record of a
// reverse name (`reverse` says which addresses have one), in class IN, whatever the query type
// and class hold; object mode asks for the
// criteria with the query type and class. Either way a host name loses one trailing dot. The
// wire bytes are built only by Wire(), so a resolver can refuse to send (no server named) before
// a name that cannot be sent is met.
class QueryMessage {
 public:
  // `identifier` is the 16-bit header ID, 0-65535.
  QueryMessage(std::int32_t identifier, const Value& criteria, bool simple_results,
               std::int16_t query_type, std::int16_t query_class,
               ReverseForms reverse = ReverseForms::kIPv4,
               NameForm name_form = NameForm::kDottedText);

  // From now on the query carries an OPT pseudo-record with these options, in its additional
  // section (ARCOUNT 1). Without it the query is exactly the header and the question.
  void Edns(const EdnsOptions& options);
  // RD as given (set at construction): a query that asks the server for what it holds itself,
  // not for what it would look up elsewhere, clears it.
  void RecursionDesired(bool desired);

  // The one datagram: the header's bytes followed by the question's, then the OPT record when
  // EDNS was asked for. A name that cannot be sent (CheckSendableName, or presentation text
  // that is no name) raises kInvalidArgument here.
  std::string Wire() const;

 private:
  NS_MessageHeader header_;
  NS_Question question_;
  // A host name read in presentation form: its labels in wire form, or nothing when the text
  // is no name. The question's QNAME is then unused.
  std::optional<std::optional<std::string>> presented_name_;
  std::optional<EdnsOptions> edns_;
};

}  // namespace corvane::resolver

#include "corvane/resolver/ns_lookup.h"

#include <cerrno>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>

#include "corvane/automation/error.h"
#include "corvane/automation/identifiers.h"
#include "corvane/automation/internal/owning_thread.h"
#include "corvane/automation/internal/random.h"
#include "corvane/automation/internal/wait.h"
#include "corvane/codec/internal/record_types.h"
#include "corvane/codec/ns_message_header.h"
#include "corvane/resolver/errors.h"
#include "corvane/resolver/internal/answer_filter.h"
#include "corvane/resolver/internal/query_message.h"
#include "corvane/resolver/internal/query_sockets.h"
#include "corvane/resolver/internal/response_decoder.h"
#include "corvane/resolver/internal/server_address.h"
#include "corvane/resolver/internal/tcp_query.h"
#include "corvane/resolver/message_facts.h"
#include "corvane/transport/errors.h"
#include "corvane/transport/internal/socket_errors.h"

namespace corvane {

namespace {

constexpr std::uint32_t kIdentifiers = 65536;  // the whole 16 bits of the header ID

// The result lies in 0 to 65535, which leaves negative numbers free to mean that no identifier has
// been drawn.
std::int32_t DrawIdentifier() {
  return static_cast<std::int32_t>(automation::SecureUniform(kIdentifiers));
}

constexpr std::int32_t kLargestCode = 65535;  // of a TYPE or CLASS, as on the wire
constexpr std::int32_t kSmallestSigned = -32768;

bool Truncated(const TextRef& datagram) { return ReadHeaderFacts(*datagram).tc; }

// Any TYPE or CLASS of the wire, 1-65535, or one above 32767 in its signed 16-bit form; another
// value stores 1 and raises `unsupported`, one that does not convert leaves the field.
void StoreAnyCode(std::int16_t& field, const Value& v, const ErrorCode& unsupported) {
  // Converted before the field is touched, so a conversion that throws leaves the old value in
  // place.
  const std::int32_t value = v.ToInt32();
  if (value == 0 || value < kSmallestSigned || value > kLargestCode) {
    field = 1;
    errors::Raise(unsupported, v.ToText());
  }
  // Going through the unsigned type keeps the 16 wire bits: 40000 is stored as -25536, and 65535
  // and -1 both end up as -1.
  field = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

// Both ends belong to the range.
bool Within(std::int16_t value, std::int16_t first, std::int16_t last) {
  return value >= first && value <= last;
}

}  // namespace

// One query's hold on its socket: taken from the resolver's sockets for the query, handed back,
// deaf again, however the query ends.
class NSLookup::QuerySocket {
 public:
  QuerySocket(resolver::QuerySockets& sockets, const resolver::ServerAddress& server)
      : sockets_(sockets), socket_(sockets.Take(server.Address(), server.Length())) {}
  ~QuerySocket() { sockets_.Give(std::move(socket_)); }
  QuerySocket(const QuerySocket&) = delete;
  QuerySocket& operator=(const QuerySocket&) = delete;

  resolver::QuerySockets::Socket& operator*() const noexcept { return *socket_; }
  resolver::QuerySockets::Socket* operator->() const noexcept { return socket_.get(); }

 private:
  resolver::QuerySockets& sockets_;
  std::unique_ptr<resolver::QuerySockets::Socket> socket_;
};

// The first socket's port is known before any query is made, so LocalPort() has a value from the
// start.
NSLookup::NSLookup()
    : sockets_(std::make_unique<resolver::QuerySockets>(kBindAttempts)),
      server_address_(std::make_unique<resolver::ServerAddress>()) {
  local_port_ = sockets_->PreparedPort();
}

// Defined here, where QuerySockets and ServerAddress are complete types, as unique_ptr needs in
// order to delete them.
NSLookup::~NSLookup() = default;

// Even a read races the owner: a Query on the owning thread replaces the result, the server text
// and the last answer while a foreign read would copy them.
void NSLookup::CheckThread() const { automation::CheckOwningThread(owner_); }

bool NSLookup::SimpleResults() const {
  CheckThread();
  return simple_results_;
}

void NSLookup::SimpleResults(const Value& v) {
  CheckThread();
  simple_results_ = v.ToBool();
}

std::int16_t NSLookup::QueryType() const {
  CheckThread();
  return query_type_;
}

void NSLookup::QueryType(const Value& v) {
  CheckThread();
  // AllTypes picks the rule: the whole 16-bit range with it, the record types of the classic
  // interface without it. In simple mode the stored type stays as it is, ready for object mode.
  if (all_types_) return StoreAnyCode(query_type_, v, errors::kUnsupportedQueryType);
  codec::StoreInRange(query_type_, v, codec::kFirstRecordType, codec::kLastRecordType,
                      errors::kUnsupportedQueryType);
}

std::int16_t NSLookup::QueryClass() const {
  CheckThread();
  return query_class_;
}

void NSLookup::QueryClass(const Value& v) {
  CheckThread();
  if (all_types_) return StoreAnyCode(query_class_, v, errors::kUnsupportedQueryClass);
  codec::StoreInRange(query_class_, v, codec::kFirstClass, codec::kLastClass,
                      errors::kUnsupportedQueryClass);
}

const std::string& NSLookup::Server() const {
  CheckThread();
  return server_;
}

void NSLookup::Server(const Value& v) {
  CheckThread();
  // Nothing is looked up or checked here. An empty text is stored too, and it is Query that
  // refuses it.
  server_ = v.ToText();
}

Value NSLookup::Result() const {
  CheckThread();
  // The mode in force at the time of reading decides the form, not the mode in which the query
  // ran.
  if (simple_results_) return result_;
  return Value(result_.ToObject());
}

std::int16_t NSLookup::Timeout() const {
  CheckThread();
  return timeout_;
}

void NSLookup::Timeout(const Value& v) {
  CheckThread();
  // A query that is waiting reads this field on each pass, so a write from an event handler
  // lengthens or shortens the wait already under way.
  timeout_ = v.ToInt16();
}

bool NSLookup::AllTypes() const {
  CheckThread();
  return all_types_;
}

void NSLookup::AllTypes(const Value& v) {
  CheckThread();
  all_types_ = v.ToBool();
  // Switching the extension on needs no adjustment, as the types and classes allowed without it
  // are allowed with it.
  if (all_types_) return;
  // Without the extension the fields hold only what the resolver has always asked for.
  if (!Within(query_type_, codec::kFirstRecordType, codec::kLastRecordType)) query_type_ = 1;
  // A class of 255 goes back to 1, while 1 to 4 stay.
  if (!Within(query_class_, codec::kFirstClass, codec::kLastClass)) query_class_ = 1;
}

bool NSLookup::TcpFallback() const {
  CheckThread();
  return tcp_fallback_;
}

void NSLookup::TcpFallback(const Value& v) {
  CheckThread();
  tcp_fallback_ = v.ToBool();
}

bool NSLookup::UseTcp() const {
  CheckThread();
  return use_tcp_;
}

void NSLookup::UseTcp(const Value& v) {
  CheckThread();
  use_tcp_ = v.ToBool();
}

std::int32_t NSLookup::EdnsBufferSize() const {
  CheckThread();
  return edns_buffer_size_;
}

void NSLookup::EdnsBufferSize(const Value& v) {
  CheckThread();
  const std::int32_t size = v.ToInt32();
  // Checked before narrowing: 65536 would otherwise become 0, which means that no size is set.
  if (size < 0 || size > kLargestCode) errors::RaiseOverflow();
  edns_buffer_size_ = static_cast<std::uint16_t>(size);
}

bool NSLookup::DnssecOk() const {
  CheckThread();
  return dnssec_ok_;
}

void NSLookup::DnssecOk(const Value& v) {
  CheckThread();
  // Setting this is enough to add an OPT record to the query, even with a buffer size of 0.
  dnssec_ok_ = v.ToBool();
}

bool NSLookup::Recursion() const {
  CheckThread();
  return recursion_;
}

void NSLookup::Recursion(const Value& v) {
  CheckThread();
  recursion_ = v.ToBool();
}

bool NSLookup::AnswerTruncated() const {
  CheckThread();
  return answer_truncated_;
}

std::uint8_t NSLookup::EdnsRefusal() const {
  CheckThread();
  return edns_refusal_;
}

bool NSLookup::NameEscapes() const {
  CheckThread();
  return name_escapes_;
}

void NSLookup::NameEscapes(const Value& v) {
  CheckThread();
  name_escapes_ = v.ToBool();
}

// Taken up by the next Query, which connects its socket to Server and this port (looking a name
// up again).
void NSLookup::ServerPort(std::uint16_t port) {
  CheckThread();
  server_port_ = port;
}

std::uint16_t NSLookup::ServerPort() const {
  CheckThread();
  return server_port_;
}

std::int32_t NSLookup::LocalPort() const {
  CheckThread();
  return local_port_;
}

std::int32_t NSLookup::QueryIdentifier() const {
  CheckThread();
  return identifier_;
}

const std::optional<Error>& NSLookup::LastDecodeError() const {
  // An error here does not mean that the last Query failed: outside extended mode a datagram that
  // cannot be decoded is noted and the wait goes on, so a good answer may have followed it. Each
  // Query clears it at its start.
  CheckThread();
  return last_decode_error_;
}

const TextRef& NSLookup::AnswerDatagram() const {
  // Null before the first answer, while a query is running and after one that failed, since Query
  // resets it first.
  CheckThread();
  return answer_;
}

std::shared_ptr<NS_MessageHeader> NSLookup::AnswerHeader() const {
  CheckThread();
  if (!answer_) return nullptr;
  // A new object is made at each call from the kept datagram, so callers do not share one header.
  auto header = std::make_shared<NS_MessageHeader>();
  header->Raw(Value(answer_));
  return header;
}

bool NSLookup::Query(const Value& criteria) {
  CheckThread();
  const auto next_identifier = [this] {
    const std::int32_t drawn = std::exchange(next_identifier_, -1);
    return drawn < 0 ? DrawIdentifier() : drawn;
  };
  identifier_ = next_identifier();
  last_decode_error_.reset();
  answer_.reset();
  answer_truncated_ = false;
  edns_refusal_ = 0;
  const resolver::ReverseForms reverse =
      all_types_ ? resolver::ReverseForms::kIPv4AndIPv6 : resolver::ReverseForms::kIPv4;
  const resolver::NameForm name_form =
      name_escapes_ ? resolver::NameForm::kPresentation : resolver::NameForm::kDottedText;
  resolver::QueryMessage message(identifier_, criteria, simple_results_, query_type_, query_class_,
                                 reverse, name_form);
  message.RecursionDesired(recursion_);
  const bool edns = edns_buffer_size_ > 0 || dnssec_ok_;
  if (edns) {
    message.Edns({edns_buffer_size_ > 0 ? edns_buffer_size_ : kDefaultEdnsSize, dnssec_ok_});
  }
  if (server_.empty()) errors::Raise(errors::kServerNotSet);

  // Finding the server and waiting for its answer share the one Timeout, which is read on every
  // pass: an event handler may change it while the query waits.
  const automation::Stopwatch since;
  switch (server_address_->Find(server_, server_port_, since, timeout_)) {
    case transport::LookupState::kResolved:
      break;
    case transport::LookupState::kPending:
      errors::Raise(errors::kTimeoutExpired);
    case transport::LookupState::kNotFound:
    case transport::LookupState::kIdle:
      errors::Raise(errors::socket::kHostNotFound);
  }
  Answer answer;
  if (!Ask(message.Wire(), since, answer)) errors::Raise(errors::kTimeoutExpired);
  if (edns && RefusesEdns(ReadMessageFacts(*answer.datagram))) {
    // A server that knows no EDNS is asked once more, without OPT (dig 9.18 asks once only
    // and suggests +noedns).
    identifier_ = next_identifier();
    resolver::QueryMessage plain(identifier_, criteria, simple_results_, query_type_, query_class_,
                                 reverse, name_form);
    plain.RecursionDesired(recursion_);
    Answer retried;
    if (Ask(plain.Wire(), since, retried)) {
      // Told only when it was the OPT record that was refused: an answer without it that
      // refuses the same way was never about EDNS.
      const auto rcode = [](const TextRef& d) { return ReadHeaderFacts(*d).header_rcode; };
      if (rcode(retried.datagram) != rcode(answer.datagram)) {
        edns_refusal_ = rcode(answer.datagram);
      }
      answer = std::move(retried);
    }
  }
  result_ = std::move(answer.result);
  answer_ = std::move(answer.datagram);
  answer_truncated_ = Truncated(answer_);
  return true;
}

// Returns false when the time has run out and throws for other failures, with `answer` untouched
// in both cases. With UseTcp there is no UDP attempt, so TcpFallback plays no part.
bool NSLookup::Ask(const std::string& query, const automation::Stopwatch& since, Answer& answer) {
  if (use_tcp_) return AskOverTcp(query, since, answer, TcpFailure::kRaise);
  if (!AskOverUdp(query, since, answer)) return false;
  // The same bytes, identifier included, are asked again over TCP. They go into a separate Answer
  // so that a failure there leaves the truncated one in place, and the caller still gets true.
  if (tcp_fallback_ && Truncated(answer.datagram)) {
    Answer whole;
    if (AskOverTcp(query, since, whole, TcpFailure::kQuiet)) answer = std::move(whole);
  }
  return true;
}

bool NSLookup::AskOverUdp(const std::string& query, const automation::Stopwatch& since,
                          Answer& answer) {
  // Only extended mode stops at a refusal: the resolver has always waited its Timeout out. Even
  // there a first refusal is no end: anybody may forge one, so the query is sent once more, from
  // a fresh port, and only a second refusal ends it.
  const bool refusal_ends = all_types_;
  for (int refusals = 0;; ++refusals) {
    Wait wait;
    wait.query = query;
    QuerySocket socket(*sockets_, *server_address_);
    Send(socket, wait);
    // While the server works on the answer, the thread is free to draw the next query's
    // identifier and open its socket.
    if (refusals == 0) next_identifier_ = DrawIdentifier();
    sockets_->PrepareNext(server_address_->Address(), server_address_->Length());

    const resolver::QuerySockets::Socket& sent = *socket;
    if (!automation::WaitWithin(
            since, [this] { return timeout_; },
            [&] { return wait.completed || wait.failure || (refusal_ends && sent.refused); })) {
      return false;
    }
    if (wait.failure) throw *wait.failure;
    if (wait.completed) {
      answer = std::move(wait.answer);
      return true;
    }
    if (refusals == 1) errors::Raise(errors::kPortRefused);
  }
}

// Every answer, over either transport, is decoded here.
resolver::DecodeStatus NSLookup::DecodeAnswer(const TextRef& answer, Value& result) const {
  // Simple or object form and the range of record types follow the settings at the moment the
  // answer arrives. Failures come back as a status, so the caller decides whether they end the
  // query.
  return resolver::TryDecodeResponse(answer, simple_results_, result,
                                     DecodeOptions{.all_types = all_types_});
}

bool NSLookup::AskOverTcp(const std::string& query, const automation::Stopwatch& since,
                          Answer& answer, TcpFailure failure) {
  resolver::TcpExchangeResult exchange = resolver::ExchangeOverTcp(
      server_address_->Address(), server_address_->Length(), query, simple_results_, since,
      [this] { return timeout_; }, all_types_);
  const bool raise = failure == TcpFailure::kRaise;
  switch (exchange.outcome) {
    case resolver::TcpOutcome::kAnswer: {
      const TextRef message = std::make_shared<const std::string>(std::move(exchange.answer));
      Value result;
      const resolver::DecodeStatus status = DecodeAnswer(message, result);
      if (!status.ok()) {
        last_decode_error_ = status.ToError();
        if (raise) throw *last_decode_error_;
        return false;
      }
      answer = Answer{message, std::move(result)};
      return true;
    }
    case resolver::TcpOutcome::kMalformed:
      // Only extended mode asks for it, and ends on it as on a decoding failure.
      last_decode_error_ = exchange.malformed;
      if (raise) throw *exchange.malformed;
      return false;
    case resolver::TcpOutcome::kTimeout:
      return false;
    case resolver::TcpOutcome::kRefused:
      if (!raise) return false;
      if (exchange.system_error == ECONNREFUSED) errors::Raise(errors::kPortRefused);
      errors::Raise(transport::socket_errors::FromErrno(exchange.system_error));
    case resolver::TcpOutcome::kClosed:
    case resolver::TcpOutcome::kBadFrame:
      if (!raise) return false;
      errors::Raise(errors::socket::kConnectionReset);
  }
  return false;
}

void NSLookup::Send(QuerySocket& socket, Wait& wait) {
  socket->on_datagram = [this, &wait](std::string_view datagram) {
    OnDatagram(wait, datagram);
    // Whatever else is queued is for no query now: it goes with the socket, which is given back
    // as the query ends.
    return !wait.completed;
  };
  local_port_ = socket->io.LocalPort();
  const std::string_view datagrams[] = {wait.query};
  transport::BatchUdpSocket::SendOutcome sent = socket->io.Send(datagrams);
  // An ICMP notice about an earlier datagram, which a connected socket reports at a send instead
  // of sending, does not stop this one.
  if (sent.error == ECONNREFUSED) sent = socket->io.Send(datagrams);
  if (sent.error != 0) transport::socket_errors::RaiseErrno(sent.error);
}

void NSLookup::OnDatagram(Wait& wait, std::string_view datagram) {
  // Everything that is not the answer is dropped here, in place: no copy, no decoding, no trace.
  // The socket has dropped what does not come from the server. The answer echoes the question,
  // not the OPT record behind it.
  if (wait.completed || wait.failure) return;
  if (!resolver::IsAnswerTo(datagram, resolver::HeaderAndQuestion(wait.query), simple_results_,
                            resolver::NameRule::kAsDecoded)) {
    // The server's own answer, which decoding would fail on: extended mode ends on it, as on a
    // decoding failure; the specified mode drops it without a trace, as it always has.
    if (!all_types_) return;
    if (const std::optional<Error> malformed =
            resolver::MalformedAnswer(datagram, resolver::HeaderAndQuestion(wait.query),
                                      simple_results_, resolver::NameRule::kAsDecoded)) {
      Fail(wait, *malformed);
    }
    return;
  }
  try {
    const TextRef answer = std::make_shared<const std::string>(datagram);
    Value result;
    const resolver::DecodeStatus status = DecodeAnswer(answer, result);
    if (!status.ok()) {
      // The datagram is dropped and the query waits on; a later valid answer is still taken.
      // Extended mode ends the query with the error instead.
      Fail(wait, status.ToError());
      return;
    }
    wait.answer = Answer{answer, std::move(result)};
    wait.completed = true;
  } catch (const Error& e) {
    Fail(wait, e);
  } catch (const std::exception& e) {
    Fail(wait, Error(errors::kLibrary, e.what()));
  } catch (...) {
    Fail(wait, Error(errors::kUnknownDecodeFailure));
  }
}

// The error is always noted, but it ends the wait only in extended mode. Otherwise a malformed
// datagram followed by a good one gives a successful Query with LastDecodeError() still set, and
// if no good one follows, the query times out.
void NSLookup::Fail(Wait& wait, const Error& error) {
  last_decode_error_ = error;
  if (all_types_) wait.failure = error;
}

const TypeInfo& NSLookup::TypeInformation() {
  using M = Members<NSLookup>;
  static const TypeInfo info{
      "NSLookup",
      "_NSLookup",
      identifiers::kNSLookup.class_id,
      identifiers::kNSLookup.interface_id,
      true,
      {
          M::Get("SimpleResults", [](NSLookup& n) { return n.SimpleResults(); })
              .Doc("True (the default): Query asks for the A records of a name, or the PTR record "
                   "of a dotted address, and Result is their text, comma-separated. False: Query "
                   "sends QueryType and QueryClass, and Result is a Collection of "
                   "NS_ResourceRecord."),
          M::Put("SimpleResults", [](NSLookup& n, const Value& v) { n.SimpleResults(v); }),
          M::Get("QueryType", [](NSLookup& n) { return n.QueryType(); })
              .Doc("The TYPE that Query asks for when SimpleResults is False: 1 (A) to 16 (TXT), "
                   "1 to 65535 with AllTypes (above 32767 read back as its signed 16-bit form); "
                   "another value stores 1 and raises corvane.Error."),
          M::Put("QueryType", [](NSLookup& n, const Value& v) { n.QueryType(v); }),
          M::Get("QueryClass", [](NSLookup& n) { return n.QueryClass(); })
              .Doc("The CLASS that Query asks for when SimpleResults is False: 1 (IN) to 4 (HS), "
                   "1 to 65535 with AllTypes; another value stores 1 and raises corvane.Error."),
          M::Put("QueryClass", [](NSLookup& n, const Value& v) { n.QueryClass(v); }),
          M::Get("Server", [](NSLookup& n) { return n.Server(); })
              .Doc("The DNS server asked: a host name, or an IPv4 or IPv6 address."),
          M::Put("Server", [](NSLookup& n, const Value& v) { n.Server(v); }),
          M::Get("Result", [](NSLookup& n) { return n.Result(); })
              .Doc("The answer of the last Query: a text of addresses or names when "
                   "SimpleResults is True, a Collection of NS_ResourceRecord otherwise."),
          M::Put("Timeout", [](NSLookup& n, const Value& v) { n.Timeout(v); })
              .Doc("Seconds that Query waits for an answer (5 at first)."),
          M::Get("Timeout", [](NSLookup& n) { return n.Timeout(); }),
          M::Method("Query", 1, 1, [](NSLookup& n, Args a) -> Value { return n.Query(a[0]); })
              .Typed("bool")
              .Parameters({{"criteria", "str"}})
              .Doc("Sends one query for `criteria` to Server and waits for its answer, at most "
                   "Timeout seconds: True, or corvane.Error (\"Timeout expired.\" when no answer "
                   "came). The answer is then in Result."),
          // Beyond the automation interface.
          M::Get("ServerPort", [](NSLookup& n) { return n.ServerPort(); })
              .Extension()
              .Doc("The server's UDP port, 53 unless aimed elsewhere (0-65535)."),
          M::Put("ServerPort",
                 [](NSLookup& n, const Value& v) {
                   const std::int32_t port = v.ToInt32();
                   if (port < 0 || port > 65535) errors::RaiseOverflow();
                   n.ServerPort(static_cast<std::uint16_t>(port));
                 })
              .Extension(),
          M::Get("LocalPort", [](NSLookup& n) { return n.LocalPort(); })
              .Extension()
              .Doc("The local UDP port of the current or last query; each query draws its own."),
          M::Get("AnswerHeader", [](NSLookup& n) { return n.AnswerHeader(); })
              .Extension()
              .Typed("NS_MessageHeader | NothingType")
              .Doc("The header of the answer the last Query accepted (RCODE, TC, AA ...), or "
                   "corvane.Nothing before an answer."),
          M::Get("AnswerDatagram",
                 [](NSLookup& n) {
                   const TextRef& datagram = n.AnswerDatagram();
                   return datagram ? Value(datagram) : Value();
                 })
              .Extension()
              .Typed("bytes | None")
              .Doc("The whole answer the last Query accepted, as received, or None before an "
                   "answer."),
          M::Get("AllTypes", [](NSLookup& n) { return n.AllTypes(); })
              .Extension()
              .Doc("Extended mode (False at first): QueryType and QueryClass take 1 to 65535, "
                   "simple mode asks an IPv6 address as PTR under ip6.arpa, and an answer that "
                   "cannot be decoded or a refused port ends Query at once with its own error "
                   "instead of \"Timeout expired.\"."),
          M::Put("AllTypes", [](NSLookup& n, const Value& v) { n.AllTypes(v); }).Extension(),
          M::Get("TcpFallback", [](NSLookup& n) { return n.TcpFallback(); })
              .Extension()
              .Doc("False at first. True: a truncated (TC) answer is asked again over TCP within "
                   "what is left of Timeout; if TCP fails, the truncated answer stands and "
                   "AnswerTruncated is True."),
          M::Put("TcpFallback", [](NSLookup& n, const Value& v) { n.TcpFallback(v); }).Extension(),
          M::Get("UseTcp", [](NSLookup& n) { return n.UseTcp(); })
              .Extension()
              .Doc("False at first. True: every query goes over TCP (RFC 7766) from the start."),
          M::Put("UseTcp", [](NSLookup& n, const Value& v) { n.UseTcp(v); }).Extension(),
          M::Get("EdnsBufferSize", [](NSLookup& n) { return n.EdnsBufferSize(); })
              .Extension()
              .Doc("0 (off, at first), or the UDP payload size (1-65535) that the query's OPT "
                   "record advertises; a FORMERR or NOTIMP answer to it is asked once more "
                   "without OPT."),
          M::Put("EdnsBufferSize", [](NSLookup& n, const Value& v) { n.EdnsBufferSize(v); })
              .Extension(),
          M::Get("DnssecOk", [](NSLookup& n) { return n.DnssecOk(); })
              .Extension()
              .Doc("False at first. True: the query sets the DO bit (advertising 1232 bytes when "
                   "EdnsBufferSize is 0), so signed zones send RRSIG, NSEC and NSEC3 records."),
          M::Put("DnssecOk", [](NSLookup& n, const Value& v) { n.DnssecOk(v); }).Extension(),
          M::Get("AnswerTruncated", [](NSLookup& n) { return n.AnswerTruncated(); })
              .Extension()
              .Doc("Whether the answer the last Query accepted is truncated (TC set): without "
                   "TcpFallback, or when asking over TCP failed."),
          M::Get("NameEscapes", [](NSLookup& n) { return n.NameEscapes(); })
              .Extension()
              .Doc("False at first. True: Query reads a host name with dig's escapes (\\. a dot "
                   "inside a label, \\\\ a backslash, \\DDD any byte), so every name can be "
                   "asked; a text that is no name raises corvane.Error before anything is sent. "
                   "Dotted addresses in simple mode are still asked as their PTR."),
          M::Put("NameEscapes", [](NSLookup& n, const Value& v) { n.NameEscapes(v); }).Extension(),
          M::Get("Recursion", [](NSLookup& n) { return n.Recursion(); })
              .Extension()
              .Doc("True at first: every query sets RD (recursion desired). False clears it, so "
                   "the server answers from its own data alone (dig's +norecurse)."),
          M::Put("Recursion", [](NSLookup& n, const Value& v) { n.Recursion(v); }).Extension(),
      }};
  return info;
}

}  // namespace corvane

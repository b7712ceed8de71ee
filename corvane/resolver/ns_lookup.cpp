#include "corvane/resolver/ns_lookup.h"

#include <exception>
#include <memory>
#include <string_view>
#include <type_traits>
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
#include "corvane/transport/errors.h"
#include "corvane/transport/internal/address.h"
#include "corvane/transport/internal/udp_endpoint.h"

namespace corvane {

namespace {

constexpr std::uint32_t kIdentifiers = 65536;  // the whole 16 bits of the header ID

std::int32_t DrawIdentifier() {
  return static_cast<std::int32_t>(automation::SecureUniform(kIdentifiers));
}

// The public header spells the endpoint's address key out, as it cannot include the transport.
static_assert(std::is_same_v<transport::PeerKey, std::array<unsigned char, 18>>);

}  // namespace

// One query's hold on its socket: taken from the resolver's sockets for the query, handed back,
// deaf again, however the query ends.
class NSLookup::QuerySocket {
 public:
  QuerySocket(resolver::QuerySockets& sockets, const resolver::ServerAddress& server)
      : sockets_(sockets), socket_(sockets.Take(server.Address(), server.Length())) {}
  ~QuerySocket() {
    socket_->OnDataArrival(nullptr);
    sockets_.Give(std::move(socket_));
  }
  QuerySocket(const QuerySocket&) = delete;
  QuerySocket& operator=(const QuerySocket&) = delete;

  transport::UdpEndpoint& operator*() const noexcept { return *socket_; }

 private:
  resolver::QuerySockets& sockets_;
  std::unique_ptr<transport::UdpEndpoint> socket_;
};

NSLookup::NSLookup()
    : sockets_(std::make_unique<resolver::QuerySockets>(kBindAttempts)),
      server_address_(std::make_unique<resolver::ServerAddress>()) {
  local_port_ = sockets_->PreparedPort();
}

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
  codec::StoreInRange(query_type_, v, codec::kFirstRecordType, codec::kLastRecordType,
                      errors::kUnsupportedQueryType);
}

std::int16_t NSLookup::QueryClass() const {
  CheckThread();
  return query_class_;
}

void NSLookup::QueryClass(const Value& v) {
  CheckThread();
  codec::StoreInRange(query_class_, v, codec::kFirstClass, codec::kLastClass,
                      errors::kUnsupportedQueryClass);
}

const std::string& NSLookup::Server() const {
  CheckThread();
  return server_;
}

void NSLookup::Server(const Value& v) {
  CheckThread();
  server_ = v.ToText();
}

Value NSLookup::Result() const {
  CheckThread();
  if (simple_results_) return result_;
  return Value(result_.ToObject());
}

std::int16_t NSLookup::Timeout() const {
  CheckThread();
  return timeout_;
}

void NSLookup::Timeout(const Value& v) {
  CheckThread();
  timeout_ = v.ToInt16();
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
  CheckThread();
  return last_decode_error_;
}

const TextRef& NSLookup::AnswerDatagram() const {
  CheckThread();
  return answer_;
}

std::shared_ptr<NS_MessageHeader> NSLookup::AnswerHeader() const {
  CheckThread();
  if (!answer_) return nullptr;
  auto header = std::make_shared<NS_MessageHeader>();
  header->Raw(Value(answer_));
  return header;
}

bool NSLookup::Query(const Value& criteria) {
  CheckThread();
  identifier_ = std::exchange(next_identifier_, -1);
  if (identifier_ < 0) identifier_ = DrawIdentifier();
  last_decode_error_.reset();
  answer_.reset();
  const resolver::QueryMessage message(identifier_, criteria, simple_results_, query_type_,
                                       query_class_);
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
  Wait wait{nullptr, message.Wire()};

  const QuerySocket socket(*sockets_, *server_address_);
  Send(*socket, wait);
  // While the server works on the answer, the thread is free to draw the next query's
  // identifier and open its socket.
  next_identifier_ = DrawIdentifier();
  sockets_->PrepareNext(*socket);

  if (!automation::WaitWithin(
          since, [this] { return timeout_; }, [&wait] { return wait.completed; })) {
    errors::Raise(errors::kTimeoutExpired);
  }
  return true;
}

void NSLookup::Send(transport::UdpEndpoint& socket, Wait& wait) {
  wait.socket = &socket;
  socket.OnDataArrival([this, &wait](std::int32_t) { OnDataArrival(wait); });
  wait.server = socket.RemoteKey();
  local_port_ = socket.LocalPort();
  socket.Send(wait.query);
}

void NSLookup::OnDataArrival(Wait& wait) {
  transport::UdpEndpoint& socket = *wait.socket;
  // Everything that is not the answer is dropped here, in place: no copy, no decoding, no trace.
  // The kernel already drops what does not come from the server; the check stays, as cheap as
  // it is, should the socket ever be left unconnected.
  if (wait.completed || socket.SenderKey() != wait.server ||
      !resolver::IsAnswerTo(socket.PeekData(), wait.query, simple_results_)) {
    return;
  }
  try {
    const TextRef datagram = std::make_shared<const std::string>(socket.GetData());
    Value result;
    const resolver::DecodeStatus status =
        resolver::TryDecodeResponse(datagram, simple_results_, result);
    if (!status.ok()) {
      // The datagram is dropped and the query waits on; a later valid answer is still taken.
      last_decode_error_ = status.ToError();
      return;
    }
    result_ = std::move(result);
    answer_ = datagram;
    wait.completed = true;
    // Whatever else is queued is for no query now: it goes with the socket, which is given back
    // as the query ends.
    socket.EndReadingRound();
  } catch (const Error& e) {
    last_decode_error_ = e;
  } catch (const std::exception& e) {
    last_decode_error_ = Error(errors::kLibrary, e.what());
  } catch (...) {
    last_decode_error_ = Error(errors::kUnknownDecodeFailure);
  }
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
              .Doc("The TYPE that Query asks for when SimpleResults is False: 1 (A) to 16 (TXT); "
                   "another value stores 1 and raises corvane.Error."),
          M::Put("QueryType", [](NSLookup& n, const Value& v) { n.QueryType(v); }),
          M::Get("QueryClass", [](NSLookup& n) { return n.QueryClass(); })
              .Doc("The CLASS that Query asks for when SimpleResults is False: 1 (IN) to 4 (HS); "
                   "another value stores 1 and raises corvane.Error."),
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
      }};
  return info;
}

}  // namespace corvane

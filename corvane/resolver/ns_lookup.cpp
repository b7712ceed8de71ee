#include "corvane/resolver/ns_lookup.h"

#include <exception>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "corvane/automation/identifiers.h"
#include "corvane/automation/internal/owning_thread.h"
#include "corvane/automation/internal/random.h"
#include "corvane/automation/internal/wait.h"
#include "corvane/codec/internal/record_types.h"
#include "corvane/codec/ns_message_header.h"
#include "corvane/resolver/errors.h"
#include "corvane/resolver/internal/answer_filter.h"
#include "corvane/resolver/internal/query_message.h"
#include "corvane/resolver/internal/response_decoder.h"
#include "corvane/transport/errors.h"
#include "corvane/transport/internal/address.h"
#include "corvane/transport/internal/udp_endpoint.h"

namespace corvane {

namespace {

// Local ports are drawn from every port an unprivileged program may bind.
constexpr std::uint32_t kFirstLocalPort = 1024, kLastLocalPort = 65535;
constexpr std::uint32_t kIdentifiers = 65536;  // the whole 16 bits of the header ID

// The public header spells the endpoint's address key out, as it cannot include the transport.
static_assert(std::is_same_v<transport::PeerKey, std::array<unsigned char, 18>>);

}  // namespace

// The state of one wait: the query whose answer it waits for and the sender that answer must come
// from, and whether the answer has been handled.
// A Query started from an event handler while another waits gets a wait of its own; when it
// ends, the outer wait goes on for its own answer instead of taking the inner one for it.
class NSLookup::WaitScope {
 public:
  WaitScope(NSLookup& resolver, std::string query, const std::array<unsigned char, 18>& server)
      : resolver_(resolver), outer_(std::move(resolver.wait_)) {
    resolver_.wait_ = Wait{true, std::move(query), server, false};
  }
  ~WaitScope() { resolver_.wait_ = std::move(outer_); }
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;

 private:
  NSLookup& resolver_;
  Wait outer_;
};

NSLookup::NSLookup() : socket_(std::make_unique<transport::UdpEndpoint>()) {
  socket_->OnDataArrival([this](std::int32_t) { OnDataArrival(); });
  BindToRandomPort();
}

void NSLookup::BindToRandomPort() {
  // An unpredictable port is half of what keeps a blind attacker from forging answers, so the
  // port is never left to the system's sequential choice; a taken one is simply drawn again.
  for (int attempt = 1;; ++attempt) {
    const auto port = static_cast<std::int32_t>(
        kFirstLocalPort + automation::SecureUniform(kLastLocalPort - kFirstLocalPort + 1));
    try {
      socket_->Bind(port);
      return;
    } catch (const Error& e) {
      if (e.number() != errors::socket::kAddressInUse.number || attempt == kBindAttempts) {
        throw;
      }
    }
  }
}

NSLookup::~NSLookup() = default;

std::int32_t NSLookup::LocalPort() const noexcept { return socket_->LocalPort(); }

void NSLookup::QueryType(const Value& v) {
  codec::StoreInRange(query_type_, v, codec::kFirstRecordType, codec::kLastRecordType,
                      errors::kUnsupportedQueryType);
}

void NSLookup::QueryClass(const Value& v) {
  codec::StoreInRange(query_class_, v, codec::kFirstClass, codec::kLastClass,
                      errors::kUnsupportedQueryClass);
}

Value NSLookup::Result() const {
  if (simple_results_) return result_;
  return Value(result_.ToObject());
}

// Taken up by the next Query, which aims the socket at Server and this port.
void NSLookup::ServerPort(std::uint16_t port) { server_port_ = port; }

void NSLookup::Server(const Value& v) { server_ = v.ToText(); }

bool NSLookup::Query(const Value& criteria) {
  automation::CheckOwningThread(owner_);
  identifier_ = static_cast<std::int32_t>(automation::SecureUniform(kIdentifiers));
  last_decode_error_.reset();
  answer_.reset();
  const resolver::QueryMessage message(identifier_, criteria, simple_results_, query_type_,
                                       query_class_);
  if (server_.empty()) errors::Raise(errors::kServerNotSet);
  std::string wire = message.Wire();
  AimAtServer();
  socket_->SendData(Value(wire));

  bool completed = false;
  {
    WaitScope scope(*this, std::move(wire), socket_->RemoteKey());
    // Timeout is read on every pass: an event handler may change it while the query waits.
    completed =
        automation::WaitFor([this] { return timeout_; }, [this] { return wait_.completed; });
  }
  if (!completed) errors::Raise(errors::kTimeoutExpired);
  return true;
}

void NSLookup::AimAtServer() {
  socket_->RemoteHost(server_);
  socket_->RemotePort(server_port_);
}

std::shared_ptr<NS_MessageHeader> NSLookup::AnswerHeader() const {
  if (!answer_) return nullptr;
  auto header = std::make_shared<NS_MessageHeader>();
  header->Raw(Value(answer_));
  return header;
}

bool NSLookup::FromServer() const noexcept { return socket_->SenderKey() == wait_.server; }

void NSLookup::OnDataArrival() {
  // Everything that is not the answer is dropped here, in place: no copy, no decoding, no trace.
  if (!wait_.waiting || wait_.completed || !FromServer() ||
      !resolver::IsAnswerTo(socket_->PeekData(), wait_.query, simple_results_)) {
    return;
  }
  try {
    const TextRef datagram = std::make_shared<const std::string>(socket_->GetData());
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
    wait_.completed = true;
    // Whatever else is queued is for no query now; it is read (and dropped) at the next wait.
    socket_->EndReadingRound();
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
          M::Get("SimpleResults", [](NSLookup& n) { return n.SimpleResults(); }),
          M::Put("SimpleResults", [](NSLookup& n, const Value& v) { n.SimpleResults(v); }),
          M::Get("QueryType", [](NSLookup& n) { return n.QueryType(); }),
          M::Put("QueryType", [](NSLookup& n, const Value& v) { n.QueryType(v); }),
          M::Get("QueryClass", [](NSLookup& n) { return n.QueryClass(); }),
          M::Put("QueryClass", [](NSLookup& n, const Value& v) { n.QueryClass(v); }),
          M::Get("Server", [](NSLookup& n) { return n.Server(); }),
          M::Put("Server", [](NSLookup& n, const Value& v) { n.Server(v); }),
          M::Get("Result", [](NSLookup& n) { return n.Result(); }),
          M::Put("Timeout", [](NSLookup& n, const Value& v) { n.Timeout(v); }),
          M::Get("Timeout", [](NSLookup& n) { return n.Timeout(); }),
          M::Method("Query", 1, 1, [](NSLookup& n, Args a) -> Value { return n.Query(a[0]); }),
      }};
  return info;
}

}  // namespace corvane

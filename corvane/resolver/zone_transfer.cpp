#include "corvane/resolver/zone_transfer.h"

#include <sys/socket.h>

#include <cerrno>
#include <utility>

#include "corvane/automation/error.h"
#include "corvane/automation/internal/random.h"
#include "corvane/automation/internal/wait.h"
#include "corvane/codec/presentation_name.h"
#include "corvane/resolver/internal/tcp_framing.h"
#include "corvane/resolver/internal/zone_transfer_reader.h"
#include "corvane/transport/errors.h"
#include "corvane/transport/internal/address.h"
#include "corvane/transport/internal/receive_buffer.h"
#include "corvane/transport/internal/tcp_stream.h"

namespace corvane::resolver {

namespace {

using Outcome = ZoneTransferResult::Outcome;

constexpr std::size_t kFrameBound = 2 + resolver::kLongestFramedMessage;
constexpr int kLongestWait = 65535;
constexpr std::uint32_t kIdentifiers = 65536;

// One transfer's connection: the query sent once connected, the stream cut into messages, each
// judged by the reader as it comes.
class Transfer {
 public:
  Transfer(const ZoneTransferOptions& options, std::string query)
      : options_(options),
        framed_query_(resolver::FramedMessage(query)),
        reader_(std::move(query), options.ixfr_serial) {
    // Never more at once than a length and the longest message: the buffer is emptied at every
    // delivery, so memory holds one message beside what the result keeps.
    stream_.ReceiveInto(&incoming_);
    stream_.ReadAtMostPerDelivery(kFrameBound);
    stream_.OnDataArrival([this](std::int32_t) { OnDataArrival(); });
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  ZoneTransferResult Run(const sockaddr_storage& server, socklen_t length) {
    stream_.Connect(server, length);
    // The wait starts again at every message taken, so it bounds each message, not the zone.
    if (!automation::WaitWithin(since_, options_.timeout_seconds, [this] { return Settled(); })) {
      End(Outcome::kTimeout);
    }
    stream_.Close();
    result_.records = reader_.Records();
    return std::move(result_);
  }

 private:
  void End(Outcome outcome, std::string reason = {}, int system_error = 0) {
    if (ended_) return;
    ended_ = true;
    result_.outcome = outcome;
    result_.reason = std::move(reason);
    result_.system_error = system_error;
  }

  void OnDataArrival() {
    std::string_view rest = incoming_.View();
    while (!ended_ && !rest.empty()) {
      rest.remove_prefix(frames_.Feed(rest));
      switch (frames_.State()) {
        case resolver::FrameReader::Status::kMessage:
          TakeMessage(frames_.Message());
          frames_.Next();
          break;
        case resolver::FrameReader::Status::kEmptyFrame:
          End(Outcome::kMalformed, "a message of length 0 in the stream");
          break;
        case resolver::FrameReader::Status::kCut:
        case resolver::FrameReader::Status::kNeedMore:
          break;
      }
    }
    incoming_.Clear();
  }

  void TakeMessage(std::string_view message) {
    if (result_.bytes + message.size() > options_.max_bytes) {
      End(Outcome::kTooLarge);
      return;
    }
    const resolver::TransferReader::Verdict verdict = reader_.Take(message);
    if (verdict == resolver::TransferReader::Verdict::kMalformed) {
      End(Outcome::kMalformed, reader_.Reason());
      return;
    }
    result_.bytes += message.size();
    result_.messages.emplace_back(message);
    since_ = automation::Stopwatch();
    switch (verdict) {
      case resolver::TransferReader::Verdict::kComplete:
        End(Outcome::kComplete);
        break;
      case resolver::TransferReader::Verdict::kRefused:
        result_.rcode = reader_.Rcode();
        End(Outcome::kRefused);
        break;
      default:
        break;
    }
  }

  bool Settled() {
    if (ended_) return true;
    switch (stream_.State()) {
      case transport::state::kConnected:
        if (!sent_) Send();
        return ended_;
      case transport::state::kClosing:
        // Everything the server sent before closing has been read.
        frames_.Finish();
        End(Outcome::kCut, frames_.State() == resolver::FrameReader::Status::kCut
                               ? "the connection closed inside a message"
                               : "the connection closed before the closing SOA");
        return true;
      case transport::state::kError:
        if (sent_) {
          End(Outcome::kCut, "the connection failed before the closing SOA", stream_.FailureCode());
        } else {
          End(Outcome::kUnreachable, {}, stream_.FailureCode());
        }
        return true;
      default:
        return false;  // still connecting
    }
  }

  void Send() {
    sent_ = true;
    try {
      stream_.SendData(Value(framed_query_));
    } catch (const Error& e) {
      // A reset between connecting and sending is the server's doing; anything else is the
      // system's, and the caller's to hear.
      if (e.number() != errors::socket::kConnectionReset.number) throw;
      End(Outcome::kCut, "the connection was reset before the query went out", ECONNRESET);
    }
  }

  const ZoneTransferOptions& options_;
  const std::string framed_query_;
  resolver::TransferReader reader_;
  resolver::FrameReader frames_;
  automation::Stopwatch since_;
  bool sent_ = false;
  bool ended_ = false;
  ZoneTransferResult result_;
  // Before the stream, which writes into it: it outlives the stream.
  transport::ReceiveBuffer incoming_;
  transport::TcpStream stream_;
};

}  // namespace

ZoneTransferResult TransferZone(const ZoneTransferOptions& options) {
  if (options.timeout_seconds < 1 || options.timeout_seconds > kLongestWait ||
      options.max_bytes == 0 || options.port == 0) {
    errors::RaiseInvalidArgument();
  }
  sockaddr_storage server{};
  socklen_t length = 0;
  if (transport::ParseHost(options.server, options.port, SOCK_STREAM, server, length) !=
      transport::HostForm::kAddress) {
    errors::RaiseInvalidArgument();
  }
  const std::optional<std::string> zone = WireNameFromPresentation(options.zone);
  if (!zone) errors::RaiseInvalidArgument();
  const auto identifier = static_cast<std::uint16_t>(automation::SecureUniform(kIdentifiers));
  Transfer transfer(options,
                    resolver::TransferQuery(identifier, *zone, options.klass, options.ixfr_serial,
                                            options.edns_buffer_size, options.dnssec_ok));
  return transfer.Run(server, length);
}

}  // namespace corvane::resolver

#include "corvane/telnet/telnet.h"

#include <cerrno>
#include <string_view>
#include <utility>

#include "corvane/automation/event_pump.h"
#include "corvane/automation/identifiers.h"
#include "corvane/automation/internal/owning_thread.h"
#include "corvane/automation/internal/wait.h"
#include "corvane/telnet/errors.h"
#include "corvane/telnet/internal/incremental_search.h"
#include "corvane/telnet/internal/port_value.h"
#include "corvane/transport/internal/receive_buffer.h"
#include "corvane/transport/internal/tcp_stream.h"

namespace corvane {

namespace {

// The system errors of an attempt the host refused: a reset in answer to it, before or while
// the connection came up.
bool IsRefusal(int system_error) noexcept {
  return system_error == ECONNREFUSED || system_error == ECONNRESET;
}

}  // namespace

Telnet::Telnet()
    : received_(std::make_unique<transport::ReceiveBuffer>()),
      socket_(std::make_unique<transport::TcpStream>()),
      search_(std::make_unique<telnet::IncrementalSearch>()) {
  // Each arrival is appended to the received text by the socket itself, right before its event;
  // the event has nothing left to do.
  socket_->ReceiveInto(received_.get());
}

// What Send accepted reaches the peer before the connection ends, for at most Timeout seconds.
Telnet::~Telnet() { socket_->CloseAfterSending(timeout_); }

bool Telnet::Connected() const noexcept { return socket_->State() == transport::state::kConnected; }

const std::string& Telnet::Host() const {
  automation::CheckOwningThread(owner_);
  return host_;
}

void Telnet::Host(const Value& v) {
  automation::CheckOwningThread(owner_);
  host_ = v.ToText();
}

std::int32_t Telnet::Port() const {
  automation::CheckOwningThread(owner_);
  return port_;
}

void Telnet::Port(const Value& v) {
  automation::CheckOwningThread(owner_);
  port_ = telnet::PortFromValue(v);
}

std::int16_t Telnet::Timeout() const {
  automation::CheckOwningThread(owner_);
  return timeout_;
}

void Telnet::Timeout(const Value& v) {
  automation::CheckOwningThread(owner_);
  timeout_ = v.ToInt16();
}

bool Telnet::TruncateOnRead() const {
  automation::CheckOwningThread(owner_);
  return truncate_on_read_;
}

void Telnet::TruncateOnRead(const Value& v) {
  automation::CheckOwningThread(owner_);
  truncate_on_read_ = v.ToBool();
}

bool Telnet::RefusedAtOnce() const {
  automation::CheckOwningThread(owner_);
  return refused_at_once_;
}

void Telnet::RefusedAtOnce(const Value& v) {
  automation::CheckOwningThread(owner_);
  refused_at_once_ = v.ToBool();
}

int Telnet::ConnectSystemError() const {
  automation::CheckOwningThread(owner_);
  return connect_system_error_;
}

std::size_t Telnet::SendQueued() const {
  automation::CheckOwningThread(owner_);
  return socket_->QueuedForSending();
}

void Telnet::EndSending() {
  automation::CheckOwningThread(owner_);
  socket_->EndSending();
}

bool Telnet::ConnectionOpen() const {
  automation::CheckOwningThread(owner_);
  return Connected();
}

std::size_t Telnet::ReceivedSize() const {
  automation::CheckOwningThread(owner_);
  return received_->size();
}

std::string Telnet::Received() {
  automation::CheckOwningThread(owner_);
  if (!truncate_on_read_) return std::string(received_->View());
  search_->Reset();
  return received_->Take();
}

void Telnet::Connect(const Value& hostname, const Value& port) {
  automation::CheckOwningThread(owner_);
  if (!hostname.TextFormIsEmpty()) Host(hostname);
  if (!port.TextFormIsEmpty()) Port(port);
  // Timed from before the request, as the request itself may take a while; Timeout is read on
  // every pass.
  const automation::Stopwatch since;
  connect_system_error_ = 0;
  socket_->Connect(host_, port_);
  // Only an established connection ends the wait early: a refused attempt still waits it out,
  // unless RefusedAtOnce says otherwise. A host name is looked up within the same wait, and one
  // that does not resolve ends it with the error the socket would have raised at once.
  automation::WaitWithin(
      since, [this] { return timeout_; },
      [this] {
        return Connected() || socket_->ConnectFailure() != nullptr ||
               (refused_at_once_ && IsRefusal(socket_->FailureCode()));
      });
  if (Connected()) return;
  connect_system_error_ = socket_->FailureCode();
  const ErrorCode* failure = socket_->ConnectFailure();
  // Closing abandons the attempt, and a lookup still under way with it.
  socket_->Close();
  if (failure != nullptr) errors::Raise(*failure);
  errors::Raise(errors::kCouldNotConnect);
}

void Telnet::Send(const Value& stream) {
  automation::CheckOwningThread(owner_);
  // After EndSending nothing more may go out: to the caller that is a closed connection.
  if (!Connected() || socket_->SendingEnded()) errors::Raise(errors::kConnectionClosed);
  socket_->SendData(stream);
}

void Telnet::Disconnect() {
  automation::CheckOwningThread(owner_);
  socket_->CloseAfterSending(timeout_);
}

void Telnet::Wait(const Value& seconds) {
  automation::CheckOwningThread(owner_);
  const std::int16_t limit = seconds.TextFormIsEmpty() ? kLongestWait : seconds.ToInt16();
  automation::WaitFor(limit, [this] { return !Connected(); });
}

void Telnet::WaitForText(const Value& criteria, const Value& giveup_seconds) {
  automation::CheckOwningThread(owner_);
  const std::int16_t limit = giveup_seconds.ToInt16();
  TextRef text;  // the criteria's text form, taken at the first search
  // Events run on the pass that found the text as well, the ones pending then: that pass does
  // not wait for more to arrive, since the next test ends the wait whatever comes.
  automation::WaitFor(limit, [&] {
    if (!Connected()) return true;
    if (!text) text = criteria.ToTextRef();
    if (!search_->Contains(received_->View(), *text)) return false;
    automation::EventPump::ThisThread().PumpOnce(0);
    return true;
  });
}

bool Telnet::TryConnect(const Value& hostname, const Value& port) {
  try {
    Connect(hostname, port);
  } catch (const Error& e) {
    // The one outcome that is no fault of the call: nothing answered in time.
    if (!(e == errors::kCouldNotConnect)) throw;
    return false;
  }
  return true;
}

bool Telnet::TryWaitForText(const Value& criteria, const Value& giveup_seconds) {
  WaitForText(criteria, giveup_seconds);
  // The received text only grows while nothing reads it, so a search that found the criteria
  // finds it again.
  return search_->Contains(received_->View(), *criteria.ToTextRef());
}

const TypeInfo& Telnet::TypeInformation() {
  using M = Members<Telnet>;
  static const TypeInfo info{
      "Telnet",
      "_Telnet",
      identifiers::kTelnet.class_id,
      identifiers::kTelnet.interface_id,
      true,
      {
          M::Get("Host", [](Telnet& t) { return t.Host(); })
              .Doc("The remote host: a name, or an IPv4 or IPv6 address."),
          M::Put("Host", [](Telnet& t, const Value& v) { t.Host(v); }),
          M::Get("Port", [](Telnet& t) { return t.Port(); })
              .Doc("The remote TCP port, 23 at first: 1-65535."),
          M::Put("Port", [](Telnet& t, const Value& v) { t.Port(v); }),
          M::Get("Timeout", [](Telnet& t) { return t.Timeout(); })
              .Doc("Seconds that Connect waits for the connection (5 at first); also the longest "
                   "wait for the peer to take what was sent when the connection closes."),
          M::Put("Timeout", [](Telnet& t, const Value& v) { t.Timeout(v); }),
          M::Get("TruncateOnRead", [](Telnet& t) { return t.TruncateOnRead(); })
              .Doc("Whether reading Received empties the received text (True at first)."),
          M::Put("TruncateOnRead", [](Telnet& t, const Value& v) { t.TruncateOnRead(v); }),
          M::Get("Received", [](Telnet& t) { return t.Received(); })
              .Doc("Everything received and not yet emptied, one character per byte; emptied "
                   "by this read when TruncateOnRead is True."),
          M::WaitingMethod(
              "Connect", 0, 2,
              [](Telnet& t, Args a) {
                t.Connect(a[0], a[1]);
                return Value();
              },
              [](Telnet& t, Args a) { return t.TryConnect(a[0], a[1]); })
              .Parameters({{"hostname", "str"}, {"port", "int"}})
              .Doc("Connects to `hostname` and `port` (stored in Host and Port; Host and Port "
                   "when left out), waiting at most Timeout seconds. Python: True once "
                   "connected, False when no connection came up in time; other failures (a "
                   "name that does not resolve) raise corvane.Error."),
          M::Method("Send", 1, 1,
                    [](Telnet& t, Args a) {
                      t.Send(a[0]);
                      return Value();
                    })
              .Parameters({{"stream", "str | bytes"}})
              .Doc("Sends the bytes of `stream` unchanged; corvane.Error unless connected."),
          M::Method("Disconnect", 0, 0,
                    [](Telnet& t, Args) {
                      t.Disconnect();
                      return Value();
                    })
              .Doc("Closes the connection once the peer has taken what was sent (at most Timeout "
                   "seconds)."),
          M::Method("Wait", 0, 1,
                    [](Telnet& t, Args a) {
                      t.Wait(a[0]);
                      return Value();
                    })
              .Parameters({{"seconds", "int"}})
              .Doc("Lets events run until the connection is no longer open or `seconds` have "
                   "passed (32767 when left out)."),
          M::WaitingMethod(
              "WaitForText", 2, 2,
              [](Telnet& t, Args a) {
                t.WaitForText(a[0], a[1]);
                return Value();
              },
              [](Telnet& t, Args a) { return t.TryWaitForText(a[0], a[1]); })
              .Parameters({{"search_criteria", "str"}, {"giveup_seconds", "int"}})
              .Doc("Lets events run until `search_criteria` occurs in the received text, the "
                   "connection is no longer open, or `giveup_seconds` have passed. Python: "
                   "True when the text is there, False otherwise; Received holds what came."),
          M::Get("ConnectionOpen", [](Telnet& t) { return t.ConnectionOpen(); })
              .Doc("Whether the connection is open."),
          M::Get("RefusedAtOnce", [](Telnet& t) { return t.RefusedAtOnce(); })
              .Extension()
              .Doc("Whether Connect fails at once when the host refuses the connection, instead "
                   "of waiting out Timeout (False at first)."),
          M::Put("RefusedAtOnce", [](Telnet& t, const Value& v) { t.RefusedAtOnce(v); })
              .Extension(),
      }};
  return info;
}

}  // namespace corvane

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "corvane/automation/export.h"
#include "corvane/automation/object.h"

namespace corvane {

namespace telnet {
class IncrementalSearch;
}
namespace transport {
class ReceiveBuffer;
class TcpStream;
}  // namespace transport

// One TCP connection used as a plain byte pipe: text goes out unchanged, everything that arrives
// is collected into the received text, and the waits let this thread's events run meanwhile.
// There is no option negotiation; byte 255 and what follows it pass through untouched.
class CORVANE_EXPORT Telnet : public Object {
 public:
  static constexpr std::int32_t kDefaultPort = 23;
  static constexpr std::int16_t kDefaultTimeout = 5;
  // The limit of a Wait given no number of seconds; in practice it ends when the peer closes.
  static constexpr std::int16_t kLongestWait = 32767;

  Telnet();
  ~Telnet() override;

  static const TypeInfo& TypeInformation();
  const TypeInfo& Type() const override { return TypeInformation(); }

  // Every member, properties included, raises kWrongThread at once on a thread other than the
  // one that created the object: the object is not shared between threads.
  const std::string& Host() const;
  void Host(const Value& v);
  // Takes every TCP port: what a signed 16-bit integer holds is stored as a 16-bit write stores
  // it (0 and negative numbers too, which Connect then refuses), and 32768-65535 as they are,
  // given as a number or a text; anything else fails with kOverflow. Reads back as a 32-bit
  // integer value, as it always did.
  std::int32_t Port() const;
  void Port(const Value& v);
  // Seconds that Connect waits for the connection (the lookup of a host name included), and that
  // Disconnect (or destruction) waits for the peer to take what was sent; the waits take their
  // own limits.
  std::int16_t Timeout() const;
  void Timeout(const Value& v);
  bool TruncateOnRead() const;
  void TruncateOnRead(const Value& v);
  // Extension (C++ and Python, not by name), off at first: whether a connection the host refuses
  // (it answers the attempt with a reset: nothing listens on that port) ends Connect at once
  // with kCouldNotConnect, instead of waiting out Timeout as the automation interface does. A
  // host that does not answer, or cannot be reached, still takes Timeout either way.
  bool RefusedAtOnce() const;
  void RefusedAtOnce(const Value& v);

  // Everything received and not yet emptied; empties it when TruncateOnRead is set.
  std::string Received();
  // C++ only: how much is in the received text, without copying it.
  std::size_t ReceivedSize() const;

  // Stores the arguments that are given into Host and Port, then connects and waits up to
  // Timeout seconds for the connection, a host name's lookup included; this thread's events run
  // meanwhile. Raises kCouldNotConnect when it is not up by then, and the socket's kHostNotFound
  // as soon as the name turns out not to resolve.
  void Connect(const Value& hostname = Value::Missing(), const Value& port = Value::Missing());
  // C++ only, as Python's Connect: true once connected, false when no connection came up within
  // Timeout (kCouldNotConnect); other failures raise as Connect's do.
  bool TryConnect(const Value& hostname = Value::Missing(), const Value& port = Value::Missing());
  // C++ only: the system error (errno) with which the last Connect's attempt failed
  // (ECONNREFUSED, EHOSTUNREACH ...), kept after Connect has raised; 0 when the attempt did not
  // fail that way (it succeeded, timed out still under way, or the name did not resolve).
  int ConnectSystemError() const;

  // Sends the value's bytes as they are; raises kConnectionClosed unless connected.
  void Send(const Value& stream);
  // C++ only: the bytes Send accepted that the system has not taken yet.
  std::size_t SendQueued() const;
  // C++ only: ends the sending half of the connection once the peer has been handed everything
  // Send accepted, as shutdown(2) does; the peer reads the end of the stream and what it sends
  // is still received. Send fails afterwards. Does nothing unless connected.
  void EndSending();
  // Closes the connection after handing the peer every byte Send accepted, waiting for at most
  // Timeout seconds for it to take them (no events run meanwhile). Destruction does the same.
  void Disconnect();
  bool ConnectionOpen() const;

  // Lets events run until the connection is no longer open or `seconds` have passed (the longest
  // wait when no number is given).
  void Wait(const Value& seconds = Value::Missing());
  // Lets events run until `criteria` occurs anywhere in the received text, the connection is no
  // longer open, or `giveup_seconds` have passed. The caller looks at Received afterwards.
  void WaitForText(const Value& criteria, const Value& giveup_seconds);
  // C++ only, as Python's WaitForText: whether the criteria is in the received text when the wait
  // ends (the connection closed or the time ran out without it: false).
  bool TryWaitForText(const Value& criteria, const Value& giveup_seconds);

 private:
  bool Connected() const noexcept;

  // The thread that created the object, the only one whose event pump serves its socket; every
  // member refuses other threads at once.
  std::thread::id owner_ = std::this_thread::get_id();
  // The received text. The socket reads straight into it, just before each data-arrival
  // event, so arriving bytes are written once, in place, and never copied on the way.
  std::unique_ptr<transport::ReceiveBuffer> received_;
  // Declared after the received text, so it is destroyed first and never writes into a text
  // that is gone.
  std::unique_ptr<transport::TcpStream> socket_;
  std::string host_;
  std::int32_t port_ = kDefaultPort;
  std::int16_t timeout_ = kDefaultTimeout;
  bool truncate_on_read_ = true;
  bool refused_at_once_ = false;
  int connect_system_error_ = 0;
  std::unique_ptr<telnet::IncrementalSearch> search_;
};

}  // namespace corvane

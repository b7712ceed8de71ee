#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "corvane/automation/error.h"
#include "corvane/automation/export.h"
#include "corvane/automation/object.h"

namespace corvane {

// Asks a WHOIS server about a name and, when Recurse is set, follows the "whois server:" referral
// of the reply to the server it names. Each exchange runs over a Telnet object of its own.
class CORVANE_EXPORT WhoIs : public Object {
 public:
  // A registry server whose replies name the registrar's own WHOIS server.
  static constexpr std::string_view kDefaultHost = "whois.verisign-grs.com";
  static constexpr std::int16_t kDefaultPort = 43;
  static constexpr std::int16_t kDefaultTimeout = 10;
  // The most referrals one Query follows; a reply past that is kept as if it referred nowhere.
  static constexpr int kMaxReferrals = 4;
  // The most of one reply that is kept: past it the exchange stops reading, closes and keeps the
  // first kMaxReply bytes, so a server that never stops cannot exhaust memory.
  static constexpr std::size_t kMaxReply = 16 * 1024 * 1024;

  // `host` is the server asked when Query is given none; C++ callers may choose another default.
  explicit WhoIs(std::string host = std::string(kDefaultHost));

  static const TypeInfo& TypeInformation();
  const TypeInfo& Type() const override { return TypeInformation(); }

  // Every member, properties included, raises kWrongThread at once on a thread other than the
  // one that created the object, as every client object does.
  bool Recurse() const;
  void Recurse(const Value& v);
  const std::string& Host() const;
  void Host(const Value& v);
  // Takes every TCP port: what a signed 16-bit integer holds is stored as a 16-bit write stores
  // it (0 and negative numbers too, which the connection then refuses), and 32768-65535 as they
  // are, given as a number or a text; anything else fails with kOverflow. By name it reads back
  // as a 16-bit integer value where the port fits one, and as a 32-bit one above 32767.
  std::int32_t Port() const;
  void Port(const Value& v);
  // The reply of the last server asked.
  const std::string& Result() const;
  // Seconds allowed for connecting (the lookup of a server's name included), and again for
  // collecting the reply.
  std::int16_t Timeout() const;
  void Timeout(const Value& v);
  // Extension (C++ and Python, not by name), off at first: whether a server that refuses the
  // connection ends the exchange at once with kCouldNotConnect, instead of after Timeout (see
  // Telnet::RefusedAtOnce).
  bool RefusedAtOnce() const;
  void RefusedAtOnce(const Value& v);

  // Sends `criteria` and a line feed to `host` (the Host property when none is given; the
  // property itself is not changed) and keeps the reply in Result. With Recurse set, a referral
  // is followed unless it names no server or the server just asked (letter case and a trailing
  // dot aside), or kMaxReferrals have been followed. True when the last server asked gave a
  // non-empty reply. Each exchange has its own waits (see the README for the worst case).
  bool Query(const Value& criteria, const Value& host = Value::Missing());

  // C++ only, beyond the automation interface (not reachable by name; Result and Query's value
  // stay as above): the whole chain of the last Query, for a caller that shows every reply and
  // not just the last. Each reply is kept here as well as in Result, so a chain holds at most
  // 1 + kMaxReferrals replies of at most kMaxReply bytes each until the next Query.

  // How an exchange's reply ended.
  enum class Ending {
    kClosed,    // the server closed the connection: the reply is whole
    kTimedOut,  // Timeout ran out with the connection still open: the reply may be partial
    kCutOff,    // the reply reached kMaxReply: the rest was not read
  };
  struct Exchange {
    std::string server;  // as it was asked: Host, the host argument or a referred name
    std::string reply;   // what was kept, as Result keeps it
    Ending ending = Ending::kClosed;
  };
  // The exchanges of the last Query, in the order they were made; empty before the first.
  const std::vector<Exchange>& Exchanges() const;
  // The server whose exchange raised the error that ended the last Query, and that error (a
  // server that could not be reached); none when the last Query raised nothing. A failed server
  // has no entry in Exchanges.
  struct Failure {
    std::string server;
    Error error;
    // The system error (errno) of the failed connection attempt (Telnet::ConnectSystemError),
    // 0 when there was none: the attempt timed out, or the name did not resolve.
    int system_error = 0;
  };
  const std::optional<Failure>& LastFailure() const;

 private:
  // One exchange with one server, on a Telnet object that lives only for it; sets Result and
  // records the exchange.
  void Ask(const Value& criteria, const std::string& server);

  // The thread that created the object, the only one that may use it.
  std::thread::id owner_ = std::this_thread::get_id();
  bool recurse_ = false;
  std::string host_;
  std::int32_t port_ = kDefaultPort;
  std::string result_;
  std::int16_t timeout_ = kDefaultTimeout;
  bool refused_at_once_ = false;
  std::vector<Exchange> exchanges_;
  std::optional<Failure> failure_;
};

}  // namespace corvane

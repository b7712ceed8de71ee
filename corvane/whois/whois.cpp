/*
 * Puts a question to a WHOIS server over a Telnet connection and, with recursion on, follows the
 * referral in each reply to the next server. Query drives the chain and Ask makes one exchange,
 * passing its outcome back through result_, exchanges_ and failure_ instead of a return value.
 * Port, timeout and refusal setting are shared by every exchange of the chain. The owning-thread
 * check stands first in Query and the accessors; Ask has none and relies on Query having made it.
 */
#include "corvane/whois/whois.h"

#include <optional>
#include <utility>

#include "corvane/automation/identifiers.h"
#include "corvane/automation/internal/owning_thread.h"
#include "corvane/automation/internal/wait.h"
#include "corvane/telnet/internal/port_value.h"
#include "corvane/telnet/telnet.h"
#include "corvane/whois/internal/referral.h"

namespace corvane {

namespace {

// The end of a WHOIS query line: a bare line feed, not carriage return and line feed.
constexpr char kQueryLineEnd = '\n';

}  // namespace

WhoIs::WhoIs(std::string host) : host_(std::move(host)) {}

bool WhoIs::Recurse() const {
  automation::CheckOwningThread(owner_);
  return recurse_;
}

void WhoIs::Recurse(const Value& v) {
  automation::CheckOwningThread(owner_);
  recurse_ = v.ToBool();
}

const std::string& WhoIs::Host() const {
  automation::CheckOwningThread(owner_);
  return host_;
}

void WhoIs::Host(const Value& v) {
  automation::CheckOwningThread(owner_);
  host_ = v.ToText();
}

std::int32_t WhoIs::Port() const {
  automation::CheckOwningThread(owner_);
  return port_;
}

// The conversion runs before the assignment, so a value that raises leaves the earlier port in
// place.
void WhoIs::Port(const Value& v) {
  automation::CheckOwningThread(owner_);
  port_ = telnet::PortFromValue(v);
}

// The reference is to the member itself: the next exchange overwrites what it shows, so a caller
// that needs the reply for longer must copy it.
const std::string& WhoIs::Result() const {
  automation::CheckOwningThread(owner_);
  return result_;
}

std::int16_t WhoIs::Timeout() const {
  automation::CheckOwningThread(owner_);
  return timeout_;
}

void WhoIs::Timeout(const Value& v) {
  automation::CheckOwningThread(owner_);
  timeout_ = v.ToInt16();
}

bool WhoIs::RefusedAtOnce() const {
  automation::CheckOwningThread(owner_);
  return refused_at_once_;
}

void WhoIs::RefusedAtOnce(const Value& v) {
  automation::CheckOwningThread(owner_);
  refused_at_once_ = v.ToBool();
}

// Query empties this list as it starts and appends while it runs, so references to its elements do
// not outlive the next Query.
const std::vector<WhoIs::Exchange>& WhoIs::Exchanges() const {
  automation::CheckOwningThread(owner_);
  return exchanges_;
}

const std::optional<WhoIs::Failure>& WhoIs::LastFailure() const {
  automation::CheckOwningThread(owner_);
  return failure_;
}

// Makes one exchange on a connection of its own. timeout_ is applied to the connection and then
// afresh to the wait for the reply, so a chain of referrals can take several times that long.
void WhoIs::Ask(const Value& criteria, const std::string& server) {
  const std::string line = criteria.ToText() + kQueryLineEnd;
  Telnet telnet;
  telnet.Timeout(timeout_);
  telnet.RefusedAtOnce(refused_at_once_);
  try {
    telnet.Connect(server, port_);
    telnet.Send(line);
  } catch (const Error& e) {
    // Noted while `telnet` still exists to give its system error. The failed server gets no entry
    // in exchanges_, and result_ keeps whatever reply it held before.
    failure_ = Failure{server, e, telnet.ConnectSystemError()};
    throw;
  }
  // WHOIS servers close the connection after their reply, which ends the wait early; so does a
  // reply that reaches the cap.
  const bool ended = automation::WaitFor(timeout_, [&telnet] {
    return !telnet.ConnectionOpen() || telnet.ReceivedSize() >= kMaxReply;
  });
  // Data and the close may come in one pass: a reply past the cap was cut even if it then ended.
  Ending ending = Ending::kTimedOut;
  // A reply of exactly kMaxReply bytes counts as closed if the connection has ended, and as cut
  // off if it is still open; one byte more is cut off either way.
  if (telnet.ReceivedSize() > kMaxReply || (ended && telnet.ConnectionOpen())) {
    ending = Ending::kCutOff;
  } else if (ended) {
    ending = Ending::kClosed;
  }
  result_ = telnet.Received();
  if (result_.size() > kMaxReply) result_.resize(kMaxReply);
  telnet.Disconnect();
  exchanges_.push_back({server, result_, ending});
}

// False means that the last server asked sent nothing, even if earlier ones in the chain replied;
// a failure to connect or send leaves as the error Ask rethrows. `host` serves this call alone and
// never changes host_.
bool WhoIs::Query(const Value& criteria, const Value& host) {
  automation::CheckOwningThread(owner_);
  std::string server = host.TextFormIsEmpty() ? host_ : host.ToText();
  exchanges_.clear();
  failure_.reset();
  // `referrals` counts those already followed: were kMaxReferrals 2, servers would be asked at 0,
  // 1 and 2, and the third reply would be final whatever it names.
  for (int referrals = 0;; ++referrals) {
    Ask(criteria, server);
    if (result_.empty()) return false;
    if (!recurse_) return true;
    std::optional<std::string> referred = whois::ReferredServer(result_);
    // A referral that names nobody, or the server that just answered, would only ask the same
    // question again; the chain as a whole is bounded so two servers naming each other end too.
    if (!referred || referred->empty() || whois::SameServer(*referred, server) ||
        referrals == kMaxReferrals) {
      return true;
    }
    // Only the server changes: the same criteria go to the same port_ there, and its reply
    // replaces result_.
    server = std::move(*referred);
  }
}

const TypeInfo& WhoIs::TypeInformation() {
  using M = Members<WhoIs>;
  // Built once, at the first call, and shared by every instance. The entries go through the
  // accessors above, which keeps their thread checks and conversions in force for automation
  // callers too.
  static const TypeInfo info{
      "WhoIs",
      "_WhoIs",
      identifiers::kWhoIs.class_id,
      identifiers::kWhoIs.interface_id,
      true,
      {
          M::Get("Recurse", [](WhoIs& w) { return w.Recurse(); })
              .Doc("Whether Query follows a \"whois server:\" referral to the server it names "
                   "(False at first)."),
          M::Put("Recurse", [](WhoIs& w, const Value& v) { w.Recurse(v); }),
          M::Get("Host", [](WhoIs& w) { return w.Host(); })
              .Doc("The WHOIS server asked when Query names none."),
          M::Put("Host", [](WhoIs& w, const Value& v) { w.Host(v); }),
          M::Get("Port", [](WhoIs& w) { return telnet::PortAsSixteenBitsWhereItFits(w.Port()); })
              .Typed("int")
              .Doc("The TCP port of every server asked, referrals included (43 at first): "
                   "1-65535."),
          M::Put("Port", [](WhoIs& w, const Value& v) { w.Port(v); }),
          M::Get("Result", [](WhoIs& w) { return w.Result(); })
              .Doc("The reply of the last server asked, one character per byte."),
          M::Put("Timeout", [](WhoIs& w, const Value& v) { w.Timeout(v); })
              .Doc("Seconds allowed for connecting, and again for the reply (10 at first)."),
          M::Get("Timeout", [](WhoIs& w) { return w.Timeout(); }),
          M::Method("Query", 1, 2, [](WhoIs& w, Args a) { return Value(w.Query(a[0], a[1])); })
              .Typed("bool")
              .Parameters({{"criteria", "str"}, {"host", "str"}})
              .Doc("Asks `host` (Host when left out) about `criteria` and keeps the reply in "
                   "Result, following a referral when Recurse is True; True, or corvane.Error."),
          M::Get("RefusedAtOnce", [](WhoIs& w) { return w.RefusedAtOnce(); })
              .Extension()
              .Doc("Whether a server that refuses the connection ends Query at once, instead of "
                   "after Timeout (False at first)."),
          M::Put("RefusedAtOnce", [](WhoIs& w, const Value& v) { w.RefusedAtOnce(v); }).Extension(),
      }};
  return info;
}

}  // namespace corvane

#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/automation/error.h"
#include "corvane/automation/export.h"
#include "corvane/resolver/answer.h"
#include "corvane/resolver/bulk_resolver.h"

// Resolving a name as today's programs expect, beside the specified NSLookup (which stays as it
// is): honest outcomes as exceptions, every record with the wire's true values (answer.h), EDNS
// and TCP fallback on by default, the system's nameservers unless servers are given. It runs on
// the library's one query engine, the bulk resolver: the same checks of every answer, fresh
// random ports and identifiers, learned timeouts.
//
//   corvane::Resolver resolver({.servers = {{"127.0.0.1", 53}}});
//   try {
//     for (const corvane::Record* mx : resolver.Resolve("example.test", 15).Matching())
//       std::cout << mx->Field("EXCHANGE")->text << '\n';
//   } catch (const corvane::NxDomain& e) { ... } catch (const corvane::ResolveError& e) { ... }
//
// Threads: a Resolver may be used from any number of threads at once. Each thread's questions
// run on engines of that thread's own, made at its first question and kept for the next ones
// while the Resolver lives (the engine, like every event source, belongs to one thread's event
// pump). The engines of a thread that has ended are dropped at the next new thread's first
// question. Unlike the specified classes, the Resolver counts nothing from 1 and returns values,
// not a success flag: a question either yields an Answer or throws.
namespace corvane {

struct CORVANE_EXPORT ResolverSettings {
  // Asked in this order: the next when one fails (SERVFAIL, REFUSED, another error status, no
  // reply). Empty: every "nameserver" line of the resolver configuration (ResolvConfPath()),
  // asked on `port`.
  std::vector<resolver::BulkServer> servers{};
  std::uint16_t port = 53;
  // What one try waits (at most, see BulkOptions::min_timeout_ms), and sends per server.
  int timeout_ms = 2000;
  int tries = 3;
  // Every question over TCP from the start; otherwise UDP, and a truncated answer asked again
  // over TCP unless tcp_fallback is off.
  bool tcp = false;
  bool tcp_fallback = true;
  // The EDNS(0) UDP size advertised (0: no OPT record), and the DO bit.
  std::uint16_t edns_size = 1232;
  bool dnssec = false;
  // A NOERROR answer without a record of the type asked raises NoAnswer; off, it is returned.
  bool raise_on_no_answer = true;
};

// The outcomes that are no answer, each an Error of the library's table (so a catch of
// corvane::Error sees them too), with the last answer that led to it where there was one.
class CORVANE_EXPORT ResolveError : public Error {
 public:
  ResolveError(const Error& error, std::shared_ptr<const Answer> answer);
  // The answer that ended the question (NXDOMAIN's, the last failing server's); null for none.
  const std::shared_ptr<const Answer>& answer() const noexcept { return answer_; }
  // Its full RCODE; -1 without an answer.
  int rcode() const noexcept { return answer_ ? answer_->rcode : -1; }

 private:
  std::shared_ptr<const Answer> answer_;
};

// The name does not exist (NXDOMAIN): errors::kNoSuchDomain.
class CORVANE_EXPORT NxDomain : public ResolveError {
 public:
  using ResolveError::ResolveError;
};
// The name exists but holds no record of the type asked: errors::kNoAnswer.
class CORVANE_EXPORT NoAnswer : public ResolveError {
 public:
  using ResolveError::ResolveError;
};
// Every server failed: an error status (SERVFAIL, REFUSED ...; rcode() says which, of the last),
// an answer that could not be used, or a refused port, errors::kNoNameservers.
class CORVANE_EXPORT NoNameservers : public ResolveError {
 public:
  using ResolveError::ResolveError;
};
// No server answered at all after every try: errors::kResolveTimeout.
class CORVANE_EXPORT ResolveTimeout : public ResolveError {
 public:
  using ResolveError::ResolveError;
};

// What an asynchronous question ends with: an answer, or the exception Resolve would throw.
struct CORVANE_EXPORT ResolveOutcome {
  std::shared_ptr<Answer> answer;
  std::exception_ptr error;
};

class CORVANE_EXPORT Resolver {
 public:
  // Raises errors::kNoServers when no server is given and the configuration names none (or
  // cannot be read), errors::kInvalidArgument for an address that is not numeric or a setting
  // out of range.
  explicit Resolver(ResolverSettings settings = ResolverSettings());
  ~Resolver();
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  // The settings, servers filled in from the configuration when none were given.
  const ResolverSettings& Settings() const noexcept;

  // Asks `name` (presentation text, dig's escapes; one final dot allowed) and waits for the
  // outcome on this thread's event pump: the Answer, or NxDomain, NoAnswer, NoNameservers,
  // ResolveTimeout. A name that is none raises errors::kInvalidName with the reason before
  // anything is sent.
  Answer Resolve(std::string_view name, std::uint16_t type = 1, std::uint16_t klass = 1);

  // The same without waiting: `done` is called on this thread, inside Deliver() (or Resolve or
  // Poll), once the question has ended. errors::kInvalidName is raised here, at once.
  using Callback = std::function<void(ResolveOutcome)>;
  void ResolveAsync(std::string_view name, std::uint16_t type, std::uint16_t klass, Callback done);
  // Hands the questions of this thread that have ended to their callbacks.
  void Deliver();
  // Lets this thread's events run once without waiting, then Deliver(): what an event loop
  // calls when PumpDescriptor() is readable.
  void Poll();
  // This thread's questions not yet handed to their callbacks.
  std::size_t Pending() const;

  // A descriptor that is readable while an event of this thread's pump is ready, for an event
  // loop of another library to watch (Python's asyncio does): call Poll() when it is. -1 when
  // the system gave the pump no such descriptor.
  static int PumpDescriptor();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// The resolver configuration's path: CORVANE_RESOLV_CONF when set (so tests never reach the
// machine's own server), else /etc/resolv.conf.
CORVANE_EXPORT std::string ResolvConfPath();
// The address of every "nameserver" line whose first word is a numeric IPv4 or IPv6 address,
// in the file's order; only the first 64 KiB of a regular file are read. Nothing when it cannot
// be read or is no regular file.
CORVANE_EXPORT std::vector<std::string> ResolvConfNameservers(const std::string& path);

// Why `name` (presentation text) is no name that can be asked ("empty label", "label over 63
// bytes", "name over 255 bytes", "bad escape", "NUL in name"), nothing when it is one.
CORVANE_EXPORT std::optional<std::string> NameProblem(std::string_view name);

}  // namespace corvane

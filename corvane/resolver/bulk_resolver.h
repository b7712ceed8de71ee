#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/automation/error.h"
#include "corvane/automation/export.h"

// Resolving many names at once: a window of queries in flight on this thread's event pump, beside
// the one-at-a-time NSLookup (which it does not change). Every answer passes the checks that
// NSLookup's do (server address and port, a random identifier, QR, OPCODE, the same question),
// over UDP sockets connected to their server and bound to random ports, each short-lived: it takes
// a few queries over a fraction of a second, then only drops late copies of their answers until
// they are all answered or given up, and closes.
//
// A failed send (a local firewall's drop, a full queue) counts as a lost datagram: the try's
// deadline asks again. An ICMP port unreachable for a socket (real or forged: nothing tells them
// apart) sends each question waiting there again at once, from a fresh port, to the next server
// when there are several; an answer to the earlier try is still taken. A question ends "Server
// port refused the query." only when every try of every server was refused, and then at its last
// try's deadline: until then an answer to any of its tries is taken, so that even a forger who
// learns each port as it is used and refuses it ends nothing while the server answers.
//
// The resolver belongs to the thread that creates it: every member refuses another thread
// (kWrongThread). It may be destroyed on any thread: there, its sockets are handed to the
// owner's event pump, which closes them at its next pass (at once when the owner's thread has
// ended).
//
//   corvane::resolver::BulkResolver bulk({.servers = {{"127.0.0.1", 53}}});
//   for (const std::string& name : names) {
//     while (!bulk.HasRoom()) bulk.Pump();  // or: collect results here
//     bulk.Submit({name});
//     while (auto result = bulk.Take()) Print(*result);
//   }
//   while (!bulk.Idle()) { bulk.Pump(); while (auto result = bulk.Take()) Print(*result); }
namespace corvane::resolver {

// A server to ask: a numeric IPv4 or IPv6 address, and its port.
struct CORVANE_EXPORT BulkServer {
  std::string address{};
  std::uint16_t port = 53;
};

struct BulkResult;

struct CORVANE_EXPORT BulkOptions {
  // Asked round-robin; a server that stops answering is passed over while others answer.
  std::vector<BulkServer> servers{};
  // Most questions in flight at once (1 to 1,000,000). Finished results waiting to be taken are
  // held beside it (see reorder_windows), not in it.
  std::size_t window = 100;
  // Queries one UDP socket carries before a fresh socket on a fresh port replaces it (1-65536);
  // see also socket_lifetime_ms. The shorter a port lives, the less use it is to an attacker who
  // learns it (a side channel, a packet seen on the path) and floods it with forged answers.
  // Each socket costs its life: socket, receive buffer, bind, connect, registration with the
  // pump and close took 7.4-7.8 us of CPU here (socket and close alone 3.7), more than a whole
  // query over a long-lived port (4.1-4.7 us a query at 64 a socket; Knot on loopback, 10,000
  // names, 100 in flight, release build). At 8 a query took 5.6-5.7 us. 1 is a fresh port per
  // query, as Unbound does: besides the socket's life, no two queries share a send or a read
  // then, and a query took 16-19 us, about three times the CPU.
  std::size_t queries_per_socket = 8;
  // Sockets per server that take queries at once (1-1024): a server that hands each client
  // port to one of its threads (Knot does) spreads the load over as many.
  std::size_t sockets_per_server = 4;
  // Sends per question (1-32); the first waits first_timeout_ms (at least 1) at most, each next
  // twice as long as the first does, up to a day (see min_timeout_ms for what they wait before).
  int tries = 3;
  int first_timeout_ms = 1000;
  // EDNS(0) UDP size advertised in every query (0: no OPT record), and the DO bit.
  std::uint16_t edns_buffer_size = 1232;
  bool dnssec_ok = false;
  // A truncated (TC) answer is asked again over TCP to the same server.
  bool tcp_fallback = true;
  // Results come out in the order questions were submitted; false: as they finish.
  bool ordered = true;
  // When set, Pump() hands every result to it as soon as Take() would give it (in the same
  // order), instead of leaving it for Take(). It may Submit further questions.
  std::function<void(BulkResult)> on_result{};
  // A socket takes no query once this long has passed since its first (0-86,400,000 ms; 0: no
  // limit), whichever of this and queries_per_socket comes first. Checked as a socket is chosen
  // for a send, so it costs no timer.
  int socket_lifetime_ms = 250;
  // Every question goes over TCP from the start (RFC 7766): one exchange to the server of its
  // first try, which waits as long as the last UDP try would; no answer in that time is kNoReply.
  bool tcp_only = false;
  // Waits learned from each server's answers: a try waits the server's smoothed round trip plus
  // four times its mean deviation (TCP's rule), but at least the round trip plus min_timeout_ms
  // (at least 1), and never longer than first_timeout_ms; each later try of a question waits
  // twice as long as a first try does then. Until a server has answered, its first tries wait
  // first_timeout_ms; each try it leaves unanswered doubles its waits (up to that) until it
  // answers again. So a lost datagram is asked again soon after the server's answers are
  // usually there, and a name still gives up after its tries, sooner against a server known to
  // be quick. 50 is the least round-trip estimate Unbound allows itself by default;
  // first_timeout_ms or more: every try waits exactly as configured.
  int min_timeout_ms = 50;
  // Finished results that may wait to be taken beside the window, in windows (0-64). In input
  // order, results finished behind a question still waiting (for its retry, say) wait out of the
  // window, so sending goes on: a question starts while fewer than `window` are in flight and
  // fewer than window x (1 + reorder_windows) are in flight and waiting together. Memory is
  // bounded by the options whatever the input. 0: a finished result keeps its place in the
  // window until it is taken. The default rides out a lost datagram at a quick server: its
  // retry goes after about min_timeout_ms, while up to 900 questions of a window of 100 go on.
  std::size_t reorder_windows = 8;
  // Every query sets RD; false clears it, so servers answer from their own data alone.
  bool recursion_desired = true;
  // TCP connections open at once to one server (1-1024), for TCP-only questions and truncated
  // answers asked again; the others wait their turn, their wait starting with their connection.
  // A server's queue of half-open connections is short, and a connection it drops is tried again
  // by the system only after a second or more: as many connections as questions in flight would
  // lose some. 10 is what Unbound opens to its servers by default.
  std::size_t tcp_per_server = 10;
  // An answer that passes every check of who sent it (the identifier on the try's port, QR, the
  // OPCODE and exactly the question asked) but whose records do not fit ends the question as
  // kError with kMalformedAnswer, saying what is wrong, over UDP or TCP. Off, it is dropped as
  // any other datagram that is no answer, and the question waits for another.
  bool malformed_ends = false;
};

struct CORVANE_EXPORT BulkQuestion {
  // The name as dotted text, with dig's escapes (\. \\ \DDD); one trailing dot is dropped.
  std::string name{};
  std::uint16_t type = 1;   // A
  std::uint16_t klass = 1;  // IN
  // The name in wire form, for a caller that has it already (labels and the root, uncompressed,
  // at most 255 bytes): asked as it stands, and `name` is then only handed back with the result,
  // the caller's own text for it. A wire name that is none is refused as a bad name is.
  std::string wire_name{};
};

struct CORVANE_EXPORT BulkResult {
  enum class Outcome {
    kAnswer,   // `message` holds the answer that passed every check
    kNoReply,  // no acceptable answer after every try
    kError,    // the question could not be asked (`error`), or its answer could not be used
  };

  // The question's place among those submitted, from 0.
  std::size_t index = 0;
  BulkQuestion question{};
  Outcome outcome = Outcome::kNoReply;
  // The answer's whole message (UDP datagram or TCP message), for DecodeMessage and the like.
  std::string message{};
  // The answer's RCODE (header bits 0-3, and the OPT record's extended bits when there is one).
  int rcode = 0;
  // The answer was truncated and no TCP answer replaced it.
  bool truncated = false;
  // Sends made for the question, TCP included.
  int tries = 0;
  // The server that answered (kAnswer) or was last asked.
  std::size_t server = 0;
  std::optional<Error> error{};
};

class CORVANE_EXPORT BulkResolver {
 public:
  // Raises kInvalidArgument for no server, an address that is not numeric, or an option out of
  // range. Every member raises kWrongThread on a thread other than the one that created it.
  explicit BulkResolver(BulkOptions options);
  // Safe on any thread: on another than the owner's, the owner's event pump finishes the
  // resolver (its questions are dropped, its sockets closed) at its next pass.
  ~BulkResolver();
  BulkResolver(const BulkResolver&) = delete;
  BulkResolver& operator=(const BulkResolver&) = delete;

  // Whether another question may start now: fewer than `window` in flight, room beside them for
  // its result (see reorder_windows), and none queued. Submitting only while it says so keeps
  // Pending() within window x (1 + reorder_windows).
  bool HasRoom() const;
  // Starts a question (sent at once when there is room; otherwise queued, which the caller
  // should avoid by asking HasRoom() first). Returns its index.
  std::size_t Submit(BulkQuestion question);
  // The next result to hand out. In input order, strictly by index (0, 1, 2 ...): the oldest
  // question's once it is finished, while those finished after it wait; so a caller that keeps
  // its own note of each question (the line it came from) can keep the notes in a queue in
  // submission order and pop the front for each result. Unordered, the first finished. Nothing
  // when none is ready. on_result gets them in the same order.
  std::optional<BulkResult> Take();
  // Lets this thread's events run once (sends, receives, retries and time-outs of this resolver,
  // and every other event source of the thread), waiting up to `max_wait_ms` for one. The same
  // work is done whenever the thread's pump runs (PumpEvents(), another object's wait), so the
  // resolver goes on beside other objects; this call also waits no longer than its next deadline
  // and hands results to on_result.
  void Pump(int max_wait_ms = 50);
  // No question submitted and not yet taken.
  bool Idle() const;
  // Questions submitted and not yet taken (in flight, queued, or finished and waiting); more than
  // the window when finished results wait to be taken.
  std::size_t Pending() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::resolver

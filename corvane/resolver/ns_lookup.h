#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "corvane/automation/error.h"
#include "corvane/automation/export.h"
#include "corvane/automation/object.h"
#include "corvane/codec/ns_message_header.h"

namespace corvane {

namespace automation {
class Stopwatch;
}
namespace resolver {
class QuerySockets;
class ServerAddress;
struct DecodeStatus;
}  // namespace resolver

// The DNS resolver. Every query goes out from a socket of its own, bound to a local port drawn
// afresh from the system's cryptographic source and connected to port 53 of `Server`. `Query`
// sends one question and waits on the caller's thread, letting this thread's events run, until the
// answer has been handled or `Timeout` has passed. Simple mode (the default) gives a text of
// addresses or host names; object mode a collection of the decoded resource records.
//
// `Server` is an address or a host name. A name is looked up once per change of `Server` or
// `ServerPort`, not per query, and without holding up the thread: the query that needs it waits
// for it within its `Timeout` as it waits for the answer, letting this thread's events run.
//
// The object belongs to the thread that created it: every member, properties included, raises
// kWrongThread at once when used from another thread.
class CORVANE_EXPORT NSLookup : public Object {
 public:
  // Binds a first socket to a port drawn from 1024-65535; a port in use makes it draw again, up
  // to kBindAttempts times, before creation fails with the socket's "Address in use".
  NSLookup();
  ~NSLookup() override;

  static const TypeInfo& TypeInformation();
  const TypeInfo& Type() const override { return TypeInformation(); }

  bool SimpleResults() const;
  void SimpleResults(const Value& v);
  // 1-16 (1-65535 with AllTypes on); another value stores 1 and raises kUnsupportedQueryType.
  std::int16_t QueryType() const;
  void QueryType(const Value& v);
  // 1-4 (1-65535 with AllTypes on); another value stores 1 and raises kUnsupportedQueryClass.
  std::int16_t QueryClass() const;
  void QueryClass(const Value& v);
  const std::string& Server() const;
  void Server(const Value& v);
  // Simple mode: the held value. Object mode: the held value as an object reference, which is
  // the last answer's collection itself (a text held from before raises kTypeMismatch).
  Value Result() const;
  std::int16_t Timeout() const;
  void Timeout(const Value& v);
  // Sends one query and waits for its answer: true, or kTimeoutExpired. Only a response from
  // the server's address and port with the query's identifier, OPCODE and question is taken;
  // everything else is dropped and the query waits on. Finding the address of a server given by
  // name counts within the same Timeout: a name still being looked up when it runs out is
  // kTimeoutExpired with nothing sent (at once for a Timeout of 0 or less, unless an earlier
  // query found it), a name that does not resolve the socket's kHostNotFound as soon as that is
  // known. The extensions below add their own outcomes (a TCP exchange, a retry without OPT,
  // an undecodable answer or a refused port ending the query); with all of them off, none.
  bool Query(const Value& criteria);

  // How many drawn ports may be found taken, at creation or for one query, before binding
  // fails with "Address in use".
  static constexpr int kBindAttempts = 64;

  // Extensions, all off by default, so that an object nobody changes behaves as it always has.
  //
  // AllTypes (extended mode): QueryType and QueryClass take 1-65535 (a value above 32767 also in
  // its signed 16-bit form, which is what they read back); simple mode asks a textual IPv6
  // address as PTR under ip6.arpa; an answer that passed the answer checks but cannot be decoded
  // ends the query at once with its decoding error, and a refused port (an ICMP port unreachable
  // on the query's socket) with kPortRefused, instead of waiting on for the Timeout. Turning it
  // off stores 1 in a QueryType outside 1-16 and a QueryClass outside 1-4.
  bool AllTypes() const;
  void AllTypes(const Value& v);
  // A TC answer is asked again over TCP, to the same server and port, within what is left of the
  // Timeout and through the same answer checks. When TCP brings no answer that decodes, the
  // truncated answer stands and AnswerTruncated says so.
  bool TcpFallback() const;
  void TcpFallback(const Value& v);
  // Every query goes over TCP from the start. A connection refused ends the query with
  // kPortRefused, one closed or broken before an answer with kConnectionReset, and an answer
  // that cannot be decoded with its decoding error, all at once.
  bool UseTcp() const;
  void UseTcp(const Value& v);
  // 0 (off), or the UDP payload size the query's OPT record advertises (EDNS(0), RFC 6891).
  // An answer of FORMERR or NOTIMP to a query with OPT is asked once more without it; if that
  // brings no answer in time, the first answer stands.
  std::int32_t EdnsBufferSize() const;
  void EdnsBufferSize(const Value& v);
  // Sets the DO bit (RFC 3225), so a signed zone's servers send its RRSIG, NSEC and NSEC3
  // records. The bit travels in the OPT record: with EdnsBufferSize 0 the query advertises 1232.
  bool DnssecOk() const;
  void DnssecOk(const Value& v);
  // Whether the answer the last Query accepted has TC set: no TcpFallback, or TCP failed.
  bool AnswerTruncated() const;
  // The RCODE (FORMERR 1, NOTIMP 4) with which the server refused the last Query's OPT record,
  // when the answer it accepted is the one to the query asked again without OPT and that answer
  // says otherwise; 0 otherwise.
  std::uint8_t EdnsRefusal() const;
  // A host name criteria is read in presentation form, with dig's escapes ("\." a dot inside a
  // label, "\\" a backslash, "\DDD" any byte; one final dot allowed), so that any name can be
  // asked, one with a dot inside a label too. Dotted addresses in simple mode are still asked as
  // their PTR. A criteria that is no name in that form raises kInvalidArgument before anything
  // is sent. Off, the criteria is the library's dotted text, every dot ending a label.
  bool NameEscapes() const;
  void NameEscapes(const Value& v);
  // True at first: every query sets RD, asking the server to look the name up wherever it must.
  // False clears RD, so the server answers from what it holds itself (dig's +norecurse).
  bool Recursion() const;
  void Recursion(const Value& v);

  // The payload size that DnssecOk advertises when EdnsBufferSize is 0 (DNS flag day 2020).
  static constexpr std::uint16_t kDefaultEdnsSize = 1232;

  // C++ only, outside the automation interface.
  // The server's port, 53 unless aimed elsewhere (tests, the command line). A server given by
  // name is looked up again after a change of port.
  void ServerPort(std::uint16_t port);
  std::uint16_t ServerPort() const;
  // The local port of the current query, or of the last one once it is over; before the first
  // query, the port the object has held since its creation (the first query draws its own).
  // Each query goes out from a port of its own, drawn from 1024-65535, on a socket of the
  // server's family. A query over TCP alone (UseTcp) leaves it as it was.
  std::int32_t LocalPort() const;
  // The identifier of the last query sent, 0-65535 as on the wire; -1 before the first. Each
  // query has a fresh one from the system's cryptographic source (drawn while the query before
  // waited for its answer).
  std::int32_t QueryIdentifier() const;
  // Why the last datagram that passed the answer test (sender, identifier, QR, question) during
  // the current (or last) query could not be decoded and was dropped; cleared when a query starts.
  // For diagnostics: a dropped datagram is never reported otherwise, the query just goes on
  // waiting (in extended mode the query ends with this error instead; a TCP answer that cannot
  // be decoded is kept here too). Extended mode also ends on, and keeps here, kMalformedAnswer:
  // the server's answer (its identifier and question) whose records run past its end, which
  // the answer test refuses.
  const std::optional<Error>& LastDecodeError() const;
  // The datagram of the answer the last query accepted, as received; null when a query has not
  // yet succeeded (cleared when a query starts, so a timeout never leaves a stale answer here).
  // Tools read its header to tell a server failure or a truncated answer from a missing name,
  // which the results alone do not.
  const TextRef& AnswerDatagram() const;
  // That answer's header, decoded afresh on each call; null when there is no answer.
  std::shared_ptr<NS_MessageHeader> AnswerHeader() const;

 private:
  // An answer taken by one exchange, decoded, not yet the object's: a query may still ask again
  // (over TCP, or without OPT) and keep the better one.
  struct Answer {
    TextRef datagram;
    Value result;
  };
  // The wait of one exchange over UDP: the datagram sent, the sender its answer must come from,
  // and the answer once handled. A Query started from an event handler while another waits has
  // a wait (and a socket) of its own.
  struct Wait {
    // The datagram sent, which the answer must match; the asking Query holds its bytes.
    std::string_view query;
    bool completed = false;
    Answer answer;
    // In extended mode, the decoding error that ends the query.
    std::optional<Error> failure;
  };
  class QuerySocket;
  // How a TCP exchange that brings no usable answer is told: raised, or just a missing answer
  // (a fallback, which keeps the truncated answer).
  enum class TcpFailure { kRaise, kQuiet };

  void CheckThread() const;
  // One question in one of the transports, with the fallback to TCP; false when no answer came
  // before the Timeout.
  bool Ask(const std::string& query, const automation::Stopwatch& since, Answer& answer);
  bool AskOverUdp(const std::string& query, const automation::Stopwatch& since, Answer& answer);
  bool AskOverTcp(const std::string& query, const automation::Stopwatch& since, Answer& answer,
                  TcpFailure failure);
  // Decodes an answer that passed the answer checks in the object's mode.
  resolver::DecodeStatus DecodeAnswer(const TextRef& answer, Value& result) const;
  // Sends the query from its socket, which is connected to the server and has nothing queued,
  // and lets its answer be handled.
  void Send(QuerySocket& socket, Wait& wait);
  // A datagram from the server on the query's socket: the answer, or dropped.
  void OnDatagram(Wait& wait, std::string_view datagram);
  // A datagram that passed the answer checks could not be decoded: noted, and in extended mode
  // the end of the wait.
  void Fail(Wait& wait, const Error& error);

  // The thread that created the object, the only one whose event pump serves its sockets.
  std::thread::id owner_ = std::this_thread::get_id();
  std::unique_ptr<resolver::QuerySockets> sockets_;
  // Where Server:ServerPort is, found by the first query after either changes.
  std::unique_ptr<resolver::ServerAddress> server_address_;
  std::int32_t local_port_ = 0;
  Value result_{""};
  std::int16_t timeout_ = 5;
  std::string server_;
  std::uint16_t server_port_ = 53;
  std::int32_t identifier_ = -1;
  // The next query's identifier, drawn while the last one waited; -1 when a query that never
  // got to send took it, and the next one draws its own.
  std::int32_t next_identifier_ = -1;
  bool simple_results_ = true;
  std::int16_t query_type_ = 1;
  std::int16_t query_class_ = 1;
  std::optional<Error> last_decode_error_;
  TextRef answer_;
  bool all_types_ = false;
  bool tcp_fallback_ = false;
  bool use_tcp_ = false;
  std::uint16_t edns_buffer_size_ = 0;
  bool dnssec_ok_ = false;
  bool answer_truncated_ = false;
  std::uint8_t edns_refusal_ = 0;
  bool name_escapes_ = false;
  bool recursion_ = true;
};

}  // namespace corvane

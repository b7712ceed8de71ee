#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "corvane/automation/error.h"
#include "corvane/automation/object.h"
#include "corvane/codec/ns_message_header.h"

namespace corvane {

namespace transport {
class UdpEndpoint;
}

// The DNS resolver. One object owns one UDP endpoint, bound at creation to a local port drawn
// from the system's cryptographic source and aimed at port 53 of `Server`. `Query` sends one
// question and waits on the caller's thread, letting this thread's events run, until the answer has
// been handled or `Timeout` has passed. Simple mode (the default) gives a text of addresses or host
// names; object mode a collection of the decoded resource records.
class NSLookup : public Object {
 public:
  // Binds the endpoint to a port drawn from 1024-65535; a port in use makes it draw again, up to
  // kBindAttempts times, before creation fails with the socket's "Address in use".
  NSLookup();
  ~NSLookup() override;

  static const TypeInfo& TypeInformation();
  const TypeInfo& Type() const override { return TypeInformation(); }

  bool SimpleResults() const noexcept { return simple_results_; }
  void SimpleResults(const Value& v) { simple_results_ = v.ToBool(); }
  // 1-16; another value stores 1 and raises kUnsupportedQueryType.
  std::int16_t QueryType() const noexcept { return query_type_; }
  void QueryType(const Value& v);
  // 1-4; another value stores 1 and raises kUnsupportedQueryClass.
  std::int16_t QueryClass() const noexcept { return query_class_; }
  void QueryClass(const Value& v);
  const std::string& Server() const noexcept { return server_; }
  void Server(const Value& v);
  // Simple mode: the held value. Object mode: the held value as an object reference, which is
  // the last answer's collection itself (a text held from before raises kTypeMismatch).
  Value Result() const;
  std::int16_t Timeout() const noexcept { return timeout_; }
  void Timeout(const Value& v) { timeout_ = v.ToInt16(); }
  // Sends one query and waits for its answer: true, or kTimeoutExpired. Only a response from
  // the server's address and port with the query's identifier and its question is taken;
  // everything else is dropped and the query waits on. Raises kWrongThread at once when called
  // on a thread other than the creator's.
  bool Query(const Value& criteria);

  static constexpr int kBindAttempts = 64;

  // C++ only, outside the automation interface.
  // The server's port, 53 unless aimed elsewhere (tests, the command line).
  void ServerPort(std::uint16_t port);
  std::uint16_t ServerPort() const noexcept { return server_port_; }
  // The local port every query goes out from.
  std::int32_t LocalPort() const noexcept;
  // The identifier of the last query sent, 0-65535 as on the wire; -1 before the first. Each
  // query draws a fresh one from the system's cryptographic source.
  std::int32_t QueryIdentifier() const noexcept { return identifier_; }
  // Why the last datagram that passed the answer test (sender, identifier, QR, question) during
  // the current (or last) query could not be decoded and was dropped; cleared when a query starts.
  // For diagnostics: a dropped datagram is never reported otherwise, the query just goes on
  // waiting.
  const std::optional<Error>& LastDecodeError() const noexcept { return last_decode_error_; }
  // The datagram of the answer the last query accepted, as received; null when a query has not
  // yet succeeded (cleared when a query starts, so a timeout never leaves a stale answer here).
  // Tools read its header to tell a server failure or a truncated answer from a missing name,
  // which the results alone do not.
  const TextRef& AnswerDatagram() const noexcept { return answer_; }
  // That answer's header, decoded afresh on each call; null when there is no answer.
  std::shared_ptr<NS_MessageHeader> AnswerHeader() const;

 private:
  void BindToRandomPort();
  // Aims the endpoint at the server. The endpoint resolves the name once per change of Server
  // or ServerPort; a name that does not resolve fails the send.
  void AimAtServer();
  bool FromServer() const noexcept;
  void OnDataArrival();

  // The thread that created the object, the only one whose event pump serves its socket.
  std::thread::id owner_ = std::this_thread::get_id();
  std::unique_ptr<transport::UdpEndpoint> socket_;
  Value result_{""};
  std::int16_t timeout_ = 5;
  std::string server_;
  std::uint16_t server_port_ = 53;
  std::int32_t identifier_ = -1;
  // The wait of the Query in progress (the innermost one, should an event handler start another).
  struct Wait {
    bool waiting = false;
    std::string query;  // the datagram sent, which the answer must match
    // The address and port the query went to, in the endpoint's binary form (transport::PeerKey).
    std::array<unsigned char, 18> server{};
    bool completed = false;
  };
  class WaitScope;
  Wait wait_;
  bool simple_results_ = true;
  std::int16_t query_type_ = 1;
  std::int16_t query_class_ = 1;
  std::optional<Error> last_decode_error_;
  TextRef answer_;
};

}  // namespace corvane

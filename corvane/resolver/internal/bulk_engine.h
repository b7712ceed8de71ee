#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corvane/automation/internal/random_block.h"
#include "corvane/resolver/bulk_resolver.h"
#include "corvane/resolver/internal/bulk_deadlines.h"
#include "corvane/resolver/internal/bulk_id_table.h"
#include "corvane/resolver/internal/bulk_reorder_buffer.h"
#include "corvane/resolver/internal/bulk_rtt_estimator.h"
#include "corvane/resolver/internal/bulk_timer.h"
#include "corvane/resolver/internal/tcp_query.h"
#include "corvane/transport/internal/batch_udp_socket.h"

namespace corvane::resolver {

// The working of BulkResolver: questions in slots that are reused (no allocation per question
// once the window is full, beyond the answer's own bytes), their tries on short-lived sockets
// (a bounded number of queries within a bounded time from the first), deadlines in lists per
// server and try that wait as long as the server's round trips say, answers found by socket and
// identifier, and finished results waiting out of the window to be taken in order.
class BulkEngine : private transport::BatchUdpSink, private TcpQuerySink, private BulkTimerSink {
 public:
  explicit BulkEngine(BulkOptions options);
  ~BulkEngine();
  BulkEngine(const BulkEngine&) = delete;
  BulkEngine& operator=(const BulkEngine&) = delete;

  bool HasRoom() const noexcept { return queued_.empty() && reorder_.HasRoom(); }
  std::size_t Submit(BulkQuestion question);
  std::optional<BulkResult> Take();
  void Pump(int max_wait_ms);
  std::size_t Pending() const noexcept {
    return reorder_.InFlight() + reorder_.Held() + queued_.size();
  }
  // Raises kWrongThread unless called on the thread that made the engine.
  void CheckThread() const;

 private:
  using TimePoint = BulkDeadlines::TimePoint;
  using Duration = BulkDeadlines::Duration;
  static constexpr std::uint32_t kNone = UINT32_MAX;

  enum class Phase : std::uint8_t {
    kFree,
    kQueued,     // submitted beyond the window: waits to start
    kSending,    // a try is due: it goes out with the next batch
    kWaiting,    // a try is out and awaits its answer or its deadline
    kTcpQueued,  // to be asked over TCP once the server has a connection free
    kTcp,        // the truncated answer is asked again over TCP
    kDone,       // finished: the result waits to be taken
  };
  // A try that an answer may still come for: the socket it went out on and its identifier.
  struct Registration {
    std::uint32_t socket;
    std::uint16_t identifier;
    bool edns;
    TimePoint sent{};  // when it went out: an answer to it measures the server's round trip
  };
  struct Slot {
    Phase phase = Phase::kFree;
    std::size_t index = 0;
    BulkQuestion question;
    // The query as sent by the current try, and the length of its header and question.
    std::string query;
    std::size_t checked_length = 0;
    bool edns = false;
    int rank = 0;   // of the current try, from 0
    int sends = 0;  // every send, TCP included
    std::size_t server = 0;
    // The current try: its socket and the send batch it waits in.
    std::uint32_t socket = kNone;
    std::uint64_t ticket = 0;
    std::vector<Registration> registrations;
    // The servers whose port refused this question since it last tried them all, and how many
    // of its tries were refused in all.
    std::vector<bool> refused_by;
    int refusals = 0;
    std::uint32_t tcp = kNone;
    // An answer kept while a better one is sought: the truncated one while TCP runs, or a
    // FORMERR/NOTIMP to EDNS while the question is asked without it.
    std::string kept;
    bool has_kept = false;
    std::size_t kept_from = 0;  // the server that sent it
    // The result.
    BulkResult::Outcome outcome = BulkResult::Outcome::kNoReply;
    std::string message;
    std::optional<Error> error;
  };
  struct Server {
    sockaddr_storage address{};
    socklen_t length = 0;
    // The sockets that take new queries now.
    std::vector<std::uint32_t> sockets;
    std::size_t next_socket = 0;
    // Gave no answer lately: passed over while others answer, but given a query now and then.
    bool down = false;
    TimePoint probe_at{};
    // How long its tries wait, from its answers, and when an answer was last timed.
    BulkRttEstimator rtt{Duration::zero(), Duration::zero()};
    TimePoint timed_at{};
    // TCP connections open to it, and the questions waiting for one, oldest first.
    std::size_t tcp_open = 0;
    std::deque<std::uint32_t> tcp_queue;
  };
  struct Socket {
    std::unique_ptr<transport::BatchUdpSocket> io;
    std::uint32_t serial = 0;
    std::size_t server = 0;
    std::size_t carried = 0;      // queries sent from it, ever
    TimePoint first_query{};      // when it took its first
    std::size_t outstanding = 0;  // tries that may still be answered here
    bool retired = false;         // carries no new query
    bool closing = false;         // listed to be closed
    // The identifiers it has carried: never one twice.
    std::vector<std::uint64_t> used;
    // Tries due to go out from it: (slot, ticket).
    std::vector<std::pair<std::uint32_t, std::uint64_t>> due;
    // Every try it has carried, (slot, ticket): those still current when its port refuses.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> carried_tries;
    bool listed = false;  // in due_sockets_
  };

  // transport::BatchUdpSink, TcpQuerySink, BulkTimerSink
  void OnDatagram(transport::BatchUdpSocket& socket, std::string_view datagram) override;
  void OnRefused(transport::BatchUdpSocket& socket) override;
  void OnTcpEnded(TcpQuery& exchange, TcpOutcome outcome, std::string_view answer,
                  int system_error) override;
  void OnTimer() override;

  // Sends what is due, retries or gives up what has expired, and closes idle sockets.
  void Advance(TimePoint now);
  // Hands ready results to on_result.
  void Deliver();
  // Sets the timer to the next time there is work: at once when something is due, else the
  // earliest deadline.
  void Rearm() noexcept;

  std::uint32_t NewSlot();
  void Start(std::uint32_t slot);
  void StartQueued();
  // The server of a question's first try, and of a try after `previous`.
  std::size_t FirstServer(const Slot& slot, TimePoint now);
  std::size_t NextServer(const Slot& slot, TimePoint now);
  bool Usable(std::size_t server, TimePoint now) const noexcept;
  void Probing(std::size_t server, TimePoint now) noexcept;
  // Lists the slot's next try for the next batch, on a socket of `server`.
  void SendTry(std::uint32_t slot, std::size_t server);
  // A socket of the server that takes a new query; kNone and the error when none opens.
  std::uint32_t SocketFor(std::size_t server, int& error);
  void Flush();
  // The slot's current try has gone out at `sent`: it waits for its answer or its deadline.
  void Waiting(std::uint32_t slot, TimePoint sent);
  // The deadline list of a try of `rank` to `server`, and of a TCP exchange.
  std::size_t DeadlineList(std::size_t server, int rank) const noexcept {
    return server * static_cast<std::size_t>(options_.tries) + static_cast<std::size_t>(rank);
  }
  std::size_t TcpList() const noexcept {
    return servers_.size() * static_cast<std::size_t>(options_.tries);
  }
  // An answer to `answered` came from `server` now; a try to it went unanswered: what its
  // tries wait changes.
  void Sampled(std::size_t server, const Registration& answered) noexcept;
  void Missed(std::size_t server) noexcept;
  void WaitsChanged(std::size_t server) noexcept;
  void Expire(TimePoint now);
  // The current try had no answer in time: the next, or the end.
  void TryFailed(std::uint32_t slot, TimePoint now);
  // The server's port refused what the socket sent: every question whose current try it carries
  // asks again at once, from a fresh port.
  void Refused(std::uint32_t socket, TimePoint now);
  void TryRefused(std::uint32_t slot, TimePoint now);
  // Refused tries that end a question: every try of every server.
  int RefusalsToEnd() const noexcept { return options_.tries * static_cast<int>(servers_.size()); }
  // Whether the socket may take another query now (it is young enough).
  bool TakesQueries(const Socket& socket, TimePoint now) const noexcept;
  // The datagram of a batch went out, or is counted as lost: its deadline now runs.
  void Sent(std::uint32_t slot, std::uint64_t ticket, TimePoint now);
  void Accept(std::uint32_t slot, Registration try_answered, std::string_view answer);
  // Asks the slot's question over TCP: at once when its server has a connection free, else in
  // its turn.
  void StartTcp(std::uint32_t slot);
  void OpenTcp(std::uint32_t slot);
  void OpenQueuedTcp(std::size_t server);
  void FinishAnswer(std::uint32_t slot, std::string_view answer);
  void FinishKept(std::uint32_t slot);
  void FinishError(std::uint32_t slot, const Error& error);
  void Finish(std::uint32_t slot, BulkResult::Outcome outcome);
  void Unregister(Slot& slot);
  void ServerAnswered(std::size_t server) noexcept;
  void ServerSilent(std::size_t server, TimePoint now) noexcept;
  void Retire(std::uint32_t socket);
  void CloseIdleSockets();
  bool ReadyToTake() const noexcept;

  BulkOptions options_;
  const std::thread::id owner_ = std::this_thread::get_id();
  // The OPT record every EDNS query carries (empty: none).
  std::string opt_;
  std::vector<Server> servers_;
  std::size_t round_robin_ = 0;
  automation::WaitClock::duration probe_interval_;
  // How long a socket takes queries from its first (zero: no limit).
  automation::WaitClock::duration socket_lifetime_;

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_slots_;
  std::size_t next_index_ = 0;
  // Submitted beyond the window: they start in this order as it has room.
  std::deque<std::uint32_t> queued_;
  // What is in flight, and the finished results in the order they are to be taken.
  BulkReorderBuffer reorder_;

  std::vector<Socket> sockets_;
  std::vector<std::uint32_t> free_sockets_;
  std::uint32_t next_serial_ = 1;
  std::vector<std::uint32_t> due_sockets_;
  std::vector<std::uint32_t> closing_sockets_;
  std::vector<std::unique_ptr<TcpQuery>> tcps_;
  std::vector<std::uint32_t> free_tcps_;
  // The slot each exchange serves.
  std::vector<std::uint32_t> tcp_slots_;
  // Scratch of Flush, kept for its capacity.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> batch_;
  std::vector<std::string_view> datagrams_;
  std::uint64_t next_ticket_ = 1;

  automation::RandomBlock random_;
  BulkIdTable table_;
  BulkDeadlines deadlines_;
  transport::BatchReceiveBuffers receive_batch_;
  BulkTimer timer_{static_cast<BulkTimerSink&>(*this)};
};

}  // namespace corvane::resolver

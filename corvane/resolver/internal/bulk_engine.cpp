#include "corvane/resolver/internal/bulk_engine.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "corvane/automation/event_pump.h"
#include "corvane/automation/internal/owning_thread.h"
#include "corvane/automation/value.h"
#include "corvane/codec/presentation_name.h"
#include "corvane/resolver/errors.h"
#include "corvane/resolver/internal/answer_filter.h"
#include "corvane/resolver/internal/bulk_message.h"
#include "corvane/resolver/internal/query_message.h"
#include "corvane/transport/internal/address.h"
#include "corvane/transport/internal/socket_errors.h"

namespace corvane::resolver {

namespace {

using std::chrono::milliseconds;

constexpr std::size_t kMostQueriesPerSocket = 65536;  // every identifier once
// Far beyond any server's patience, and bounded so that no option makes memory run out.
constexpr std::size_t kLargestWindow = 1000000;
constexpr std::size_t kMostSocketsPerServer = 1024;
constexpr int kMostTries = 32;
// Finished results that may wait to be taken, in windows: enough that a name waiting for its
// retry at a lossy server does not stall the rest, bounded so that memory stays bounded.
constexpr std::size_t kMostReorderWindows = 64;
// Slots made at once; a larger window makes the rest as it fills.
constexpr std::size_t kSlotsAhead = 4096;
constexpr std::size_t kIdentifierWords = 65536 / 64;
constexpr int kBindAttempts = 32;
constexpr std::uint16_t kDefaultEdnsSize = 1232;
// No try waits longer than a day, however many doublings are asked for.
constexpr milliseconds kLongestWait = std::chrono::hours(24);
// The longest header and question of a query: a name of 255 bytes, TYPE and CLASS.
constexpr std::size_t kLongestChecked = kDnsHeaderLength + 255 + 4;
constexpr int kLongestSocketLifetimeMs = 24 * 60 * 60 * 1000;

// Send errors that leave the socket usable for the datagrams behind: the one that failed counts
// as lost (a local firewall's drop is EPERM; an ICMP notice of an earlier datagram reported at the
// send, real or forged, is EHOSTUNREACH and the like). Only a full queue (EAGAIN, ENOBUFS) stops
// the rest of the batch, which would fail the same way; that is lost too. Neither ends a
// question: its deadline asks again, as for any datagram lost on the way.
bool StopsTheBatch(int error) noexcept {
  return error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS || error == ENOMEM;
}

// A try of `rank` (from 0) waits twice as long as the one before it, the first `first`; none
// waits longer than kLongestWait.
automation::WaitClock::duration TryWait(automation::WaitClock::duration first, int rank) {
  const automation::WaitClock::duration longest = kLongestWait;
  for (int r = 0; r < rank && first < longest; ++r) first *= 2;
  return std::min(first, longest);
}

// The configured wait of the first try: the longest a learned one may be.
automation::WaitClock::duration FirstWait(const BulkOptions& options) {
  return std::min<automation::WaitClock::duration>(milliseconds(options.first_timeout_ms),
                                                   kLongestWait);
}

void CheckOptions(const BulkOptions& options) {
  if (options.servers.empty() || options.window < 1 || options.window > kLargestWindow ||
      options.queries_per_socket < 1 || options.queries_per_socket > kMostQueriesPerSocket ||
      options.tries < 1 || options.tries > kMostTries || options.first_timeout_ms < 1 ||
      options.sockets_per_server < 1 || options.sockets_per_server > kMostSocketsPerServer ||
      options.tcp_per_server < 1 || options.tcp_per_server > kMostSocketsPerServer ||
      options.socket_lifetime_ms < 0 || options.socket_lifetime_ms > kLongestSocketLifetimeMs ||
      options.min_timeout_ms < 1 || options.reorder_windows > kMostReorderWindows) {
    errors::RaiseInvalidArgument();
  }
}

// The OPT record of every EDNS query, exactly as the one-at-a-time resolver writes it: its query
// of the root, cut behind the question.
std::string OptRecord(const BulkOptions& options) {
  if (options.edns_buffer_size == 0 && !options.dnssec_ok) return {};
  QueryMessage message(0, Value(std::string()), false, 1, 1);
  message.Edns({options.edns_buffer_size > 0 ? options.edns_buffer_size : kDefaultEdnsSize,
                options.dnssec_ok});
  const std::string wire = message.Wire();
  return wire.substr(HeaderAndQuestion(wire).size());
}

}  // namespace

BulkEngine::BulkEngine(BulkOptions options)
    : options_((CheckOptions(options), std::move(options))),
      opt_(OptRecord(options_)),
      probe_interval_(milliseconds(options_.first_timeout_ms)),
      socket_lifetime_(milliseconds(options_.socket_lifetime_ms)),
      reorder_(options_.ordered, options_.window, options_.window * options_.reorder_windows),
      table_(std::min(options_.window, kSlotsAhead) * static_cast<std::size_t>(options_.tries)),
      // A TCP exchange waits as long as the last try is configured to: its connection takes
      // round trips of its own, which the UDP answers do not measure.
      deadlines_(options_.servers.size() * static_cast<std::size_t>(options_.tries) + 1,
                 TryWait(FirstWait(options_), options_.tries - 1)) {
  for (const BulkServer& named : options_.servers) {
    Server server;
    if (transport::ParseHost(named.address, named.port, SOCK_DGRAM, server.address,
                             server.length) != transport::HostForm::kAddress) {
      errors::RaiseInvalidArgument();
    }
    server.rtt = BulkRttEstimator(milliseconds(options_.min_timeout_ms), FirstWait(options_));
    servers_.push_back(std::move(server));
    WaitsChanged(servers_.size() - 1);
  }
  slots_.reserve(std::min(options_.window, kSlotsAhead));
}

BulkEngine::~BulkEngine() {
  // Runs on the owner's thread (BulkResolver hands a foreign destruction over to it), whose pump
  // the sockets leave here.
  for (Socket& socket : sockets_) {
    if (socket.io) socket.io->Close();
  }
  for (const std::unique_ptr<TcpQuery>& tcp : tcps_) tcp->Close();
}

void BulkEngine::CheckThread() const { automation::CheckOwningThread(owner_); }

std::size_t BulkEngine::Submit(BulkQuestion question) {
  automation::CheckOwningThread(owner_);
  const std::uint32_t id = NewSlot();
  Slot& slot = slots_[id];
  slot.index = next_index_++;
  slot.question = std::move(question);
  reorder_.Submitted(id);
  if (HasRoom()) {
    reorder_.Started();
    Start(id);
  } else {
    slot.phase = Phase::kQueued;
    queued_.push_back(id);
  }
  return slot.index;
}

std::uint32_t BulkEngine::NewSlot() {
  if (!free_slots_.empty()) {
    const std::uint32_t id = free_slots_.back();
    free_slots_.pop_back();
    return id;
  }
  slots_.emplace_back();
  const auto id = static_cast<std::uint32_t>(slots_.size() - 1);
  slots_[id].refused_by.assign(servers_.size(), false);
  deadlines_.Reserve(slots_.size());
  return id;
}

void BulkEngine::Start(std::uint32_t id) {
  Slot& slot = slots_[id];
  slot.sends = 0;
  slot.rank = 0;
  slot.server = 0;
  slot.has_kept = false;
  slot.error.reset();
  slot.message.clear();
  std::fill(slot.refused_by.begin(), slot.refused_by.end(), false);
  slot.refusals = 0;
  // A question that cannot be asked ends at once, as the one-at-a-time resolver refuses it: a
  // TYPE or CLASS of 0 (reserved), or a name that is none.
  slot.phase = Phase::kSending;  // so that finishing finds it in flight
  if (slot.question.type == 0) {
    FinishError(id, Error(errors::kUnsupportedQueryType));
    return;
  }
  if (slot.question.klass == 0) {
    FinishError(id, Error(errors::kUnsupportedQueryClass));
    return;
  }
  std::string converted;
  const std::string_view name = QuestionWireName(slot.question, converted);
  if (name.empty()) {
    FinishError(id, Error(errors::kInvalidArgument));
    return;
  }
  WriteQuery(slot.query, name, slot.question.type, slot.question.klass, opt_,
             options_.recursion_desired);
  slot.checked_length = slot.query.size() - opt_.size();
  slot.edns = !opt_.empty();
  if (options_.tcp_only) {
    slot.server = FirstServer(slot, automation::WaitClock::now());
    StartTcp(id);
    return;
  }
  SendTry(id, FirstServer(slot, automation::WaitClock::now()));
}

void BulkEngine::StartQueued() {
  while (!queued_.empty() && reorder_.HasRoom()) {
    const std::uint32_t id = queued_.front();
    queued_.pop_front();
    reorder_.Started();
    Start(id);
  }
}

bool BulkEngine::Usable(std::size_t server, TimePoint now) const noexcept {
  return !servers_[server].down || now >= servers_[server].probe_at;
}

void BulkEngine::Probing(std::size_t server, TimePoint now) noexcept {
  // A server passed over gets one query per interval, to learn when it answers again.
  if (servers_[server].down) servers_[server].probe_at = now + probe_interval_;
}

std::size_t BulkEngine::FirstServer(const Slot& slot, TimePoint now) {
  const std::size_t count = servers_.size();
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t server = (round_robin_ + k) % count;
    if (!slot.refused_by[server] && Usable(server, now)) {
      round_robin_ = server + 1;
      Probing(server, now);
      return server;
    }
  }
  // Every server is passed over: they take their turns all the same.
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t server = (round_robin_ + k) % count;
    if (!slot.refused_by[server]) {
      round_robin_ = server + 1;
      return server;
    }
  }
  return round_robin_++ % count;
}

std::size_t BulkEngine::NextServer(const Slot& slot, TimePoint now) {
  const std::size_t count = servers_.size();
  std::size_t fallback = slot.server;
  bool have_fallback = !slot.refused_by[slot.server];
  for (std::size_t k = 1; k <= count; ++k) {
    const std::size_t server = (slot.server + k) % count;
    if (slot.refused_by[server]) continue;
    if (Usable(server, now)) {
      Probing(server, now);
      return server;
    }
    if (!have_fallback) {
      fallback = server;
      have_fallback = true;
    }
  }
  return fallback;
}

bool BulkEngine::TakesQueries(const Socket& socket, TimePoint now) const noexcept {
  return socket.carried == 0 || socket_lifetime_.count() == 0 ||
         now - socket.first_query < socket_lifetime_;
}

std::uint32_t BulkEngine::SocketFor(std::size_t server_index, int& error) {
  Server& server = servers_[server_index];
  if (server.sockets.size() >= options_.sockets_per_server) {
    const std::uint32_t socket = server.sockets[server.next_socket++ % server.sockets.size()];
    // A socket past its time takes nothing more: a fresh one on a fresh port takes its turn. The
    // age is checked here, as the socket is chosen, so that no timer runs per socket.
    if (TakesQueries(sockets_[socket], automation::WaitClock::now())) return socket;
    Retire(socket);
  }
  std::uint32_t id;
  if (!free_sockets_.empty()) {
    id = free_sockets_.back();
    free_sockets_.pop_back();
  } else {
    sockets_.emplace_back();
    id = static_cast<std::uint32_t>(sockets_.size() - 1);
    Socket& fresh = sockets_[id];
    fresh.io = std::make_unique<transport::BatchUdpSocket>(
        static_cast<transport::BatchUdpSink&>(*this), receive_batch_);
    fresh.used.resize(kIdentifierWords);
  }
  Socket& socket = sockets_[id];
  error = socket.io->Open(server.address, server.length, random_, kBindAttempts);
  if (error != 0) {
    free_sockets_.push_back(id);
    return kNone;
  }
  socket.io->tag = id;
  socket.serial = next_serial_++;
  socket.server = server_index;
  socket.carried = 0;
  socket.outstanding = 0;
  socket.retired = false;
  socket.closing = false;
  socket.carried_tries.clear();
  std::fill(socket.used.begin(), socket.used.end(), 0);
  server.sockets.push_back(id);
  return id;
}

void BulkEngine::SendTry(std::uint32_t id, std::size_t server) {
  Slot& slot = slots_[id];
  slot.server = server;
  int error = 0;
  const std::uint32_t socket_id = SocketFor(server, error);
  if (socket_id == kNone) {
    FinishError(id, Error(transport::socket_errors::FromErrno(error)));
    return;
  }
  Socket& socket = sockets_[socket_id];
  // A fresh identifier, and never one the socket has carried: an answer names its query alone.
  std::uint16_t identifier;
  do {
    identifier = random_.Next16();
  } while ((socket.used[identifier / 64] >> (identifier % 64)) & 1U);
  socket.used[identifier / 64] |= std::uint64_t{1} << (identifier % 64);
  ++socket.outstanding;
  if (socket.carried == 0) socket.first_query = automation::WaitClock::now();
  if (++socket.carried >= options_.queries_per_socket) Retire(socket_id);
  SetIdentifier(slot.query, identifier);
  slot.registrations.push_back({socket_id, identifier, slot.edns});
  table_.Insert(BulkIdTable::Key(socket.serial, identifier), id);
  slot.socket = socket_id;
  slot.ticket = next_ticket_++;
  socket.carried_tries.emplace_back(id, slot.ticket);
  slot.phase = Phase::kSending;
  ++slot.sends;
  socket.due.emplace_back(id, slot.ticket);
  if (!socket.listed) {
    socket.listed = true;
    due_sockets_.push_back(socket_id);
    // Sent by the next pump pass, whoever pumps.
    timer_.NoLaterThan(TimePoint::min());
  }
}

void BulkEngine::Retire(std::uint32_t socket_id) {
  Socket& socket = sockets_[socket_id];
  if (socket.retired) return;
  socket.retired = true;
  std::vector<std::uint32_t>& current = servers_[socket.server].sockets;
  current.erase(std::find(current.begin(), current.end(), socket_id));
  if (socket.outstanding == 0 && !socket.closing) {
    socket.closing = true;
    closing_sockets_.push_back(socket_id);
  }
}

void BulkEngine::Flush() {
  // Refusals met while sending list more tries: the list is read until it is empty.
  for (std::size_t i = 0; i < due_sockets_.size(); ++i) {
    const std::uint32_t socket_id = due_sockets_[i];
    batch_.clear();
    std::swap(batch_, sockets_[socket_id].due);
    sockets_[socket_id].listed = false;
    datagrams_.clear();
    std::size_t kept = 0;
    for (const auto& [slot_id, ticket] : batch_) {
      const Slot& slot = slots_[slot_id];
      // A try overtaken (answered by an earlier one, or asked again) before it went out.
      if (slot.phase != Phase::kSending || slot.ticket != ticket) continue;
      batch_[kept++] = {slot_id, ticket};
      datagrams_.emplace_back(slot.query);
    }
    batch_.resize(kept);
    std::size_t at = 0;
    while (at < batch_.size()) {
      const transport::BatchUdpSocket::SendOutcome outcome =
          sockets_[socket_id].io->Send(std::span(datagrams_).subspan(at));
      const TimePoint now = automation::WaitClock::now();
      for (const std::size_t end = at + outcome.sent; at < end; ++at) {
        Sent(batch_[at].first, batch_[at].second, now);
      }
      if (at == batch_.size()) break;
      if (outcome.error == ECONNREFUSED) {
        // The port refused an earlier datagram, and the system said so instead of sending this
        // one: the refusal stands for every try on the socket, the rest of the batch included.
        Refused(socket_id, now);
        break;
      }
      if (StopsTheBatch(outcome.error)) {
        // No room in the system: the rest counts as lost, and is asked again at its deadline.
        for (; at < batch_.size(); ++at) Sent(batch_[at].first, batch_[at].second, now);
        break;
      }
      // One datagram refused (a firewall's drop): lost like any other; the rest go on.
      Sent(batch_[at].first, batch_[at].second, now);
      ++at;
    }
  }
  due_sockets_.clear();
}

void BulkEngine::Sent(std::uint32_t slot_id, std::uint64_t ticket, TimePoint now) {
  const Slot& slot = slots_[slot_id];
  // A refusal handled during the batch may have asked it again already.
  if (slot.phase != Phase::kSending || slot.ticket != ticket) return;
  Waiting(slot_id, now);
}

void BulkEngine::Waiting(std::uint32_t id, TimePoint sent) {
  Slot& slot = slots_[id];
  slot.phase = Phase::kWaiting;
  slot.registrations.back().sent = sent;
  deadlines_.Add(id, DeadlineList(slot.server, slot.rank), sent);
}

void BulkEngine::Sampled(std::size_t server_index, const Registration& answered) noexcept {
  // Each try has an identifier of its own, so an answer tells which try it answers, and its round
  // trip is measured from that try's sending even when a later one has gone out since. As TCP
  // times one segment a round trip, for which the estimator's gains are made, an answer is timed
  // only when its try went out after the last one timed was answered: a window of answers
  // arriving together counts once, and the clock is read once a round trip, not per answer.
  Server& server = servers_[server_index];
  if (answered.sent == TimePoint{} || answered.sent <= server.timed_at) return;
  server.timed_at = automation::WaitClock::now();
  server.rtt.Sample(server.timed_at - answered.sent);
  WaitsChanged(server_index);
}

void BulkEngine::Missed(std::size_t server) noexcept {
  servers_[server].rtt.Missed();
  WaitsChanged(server);
}

void BulkEngine::WaitsChanged(std::size_t server) noexcept {
  const Duration first = servers_[server].rtt.Wait();
  for (int rank = 0; rank < options_.tries; ++rank) {
    deadlines_.SetWait(DeadlineList(server, rank), TryWait(first, rank));
  }
  // A shorter wait may bring the earliest deadline forward: the timer is told, so that a lost
  // try is asked again in time whoever pumps the thread.
  timer_.NoLaterThan(deadlines_.Earliest());
}

void BulkEngine::Expire(TimePoint now) {
  for (std::uint32_t id = deadlines_.PopExpired(now); id != BulkDeadlines::kNone;
       id = deadlines_.PopExpired(now)) {
    Slot& slot = slots_[id];
    if (slot.phase == Phase::kTcp) {
      tcps_[slot.tcp]->Close();
      FinishKept(id);
      continue;
    }
    ServerSilent(slot.server, now);
    Missed(slot.server);
    TryFailed(id, now);
  }
}

void BulkEngine::TryFailed(std::uint32_t id, TimePoint now) {
  Slot& slot = slots_[id];
  deadlines_.Remove(id);
  if (slot.refusals >= RefusalsToEnd()) {
    FinishError(id, Error(errors::kPortRefused));
    return;
  }
  if (slot.rank + 1 >= options_.tries) {
    if (slot.has_kept) {
      FinishKept(id);
    } else {
      Finish(id, BulkResult::Outcome::kNoReply);
    }
    return;
  }
  ++slot.rank;
  SendTry(id, NextServer(slot, now));
}

void BulkEngine::OnDatagram(transport::BatchUdpSocket& io, std::string_view datagram) {
  if (datagram.size() < kDnsHeaderLength) return;
  const Socket& socket = sockets_[io.tag];
  const auto identifier = static_cast<std::uint16_t>(
      (static_cast<unsigned char>(datagram[0]) << 8) | static_cast<unsigned char>(datagram[1]));
  const std::uint32_t id = table_.Find(BulkIdTable::Key(socket.serial, identifier));
  if (id == BulkIdTable::kNone) return;
  Slot& slot = slots_[id];
  const auto answered = std::find_if(
      slot.registrations.begin(), slot.registrations.end(),
      [&](const Registration& r) { return r.socket == io.tag && r.identifier == identifier; });
  if (answered == slot.registrations.end()) return;
  // The answer is checked against the query of the try it answers: the current one's bytes, or
  // an earlier try's, which differ in the identifier alone.
  std::string_view checked(slot.query.data(), slot.checked_length);
  char earlier[kLongestChecked];
  if (slot.socket != io.tag || slot.query.size() < 2 ||
      static_cast<std::uint16_t>((static_cast<unsigned char>(slot.query[0]) << 8) |
                                 static_cast<unsigned char>(slot.query[1])) != identifier) {
    std::memcpy(earlier, slot.query.data(), slot.checked_length);
    earlier[0] = static_cast<char>(identifier >> 8);
    earlier[1] = static_cast<char>(identifier & 0xFF);
    checked = std::string_view(earlier, slot.checked_length);
  }
  if (!IsAnswerTo(datagram, checked, false, NameRule::kStrict)) {
    if (!options_.malformed_ends) return;
    if (std::optional<Error> malformed =
            MalformedAnswer(datagram, checked, false, NameRule::kStrict)) {
      ServerAnswered(socket.server);
      FinishError(id, *malformed);
    }
    return;
  }
  ServerAnswered(socket.server);
  Sampled(socket.server, *answered);
  Accept(id, *answered, datagram);
}

// The try is taken by value: asking again changes the slot's list of tries.
void BulkEngine::Accept(std::uint32_t id, Registration try_answered, std::string_view answer) {
  Slot& slot = slots_[id];
  slot.server = sockets_[try_answered.socket].server;
  if (try_answered.edns && RefusesEdns(answer)) {
    // A server without EDNS is asked as dig asks it then: once more, without OPT, keeping this
    // answer should that one not come.
    if (!slot.edns) return;  // already asked so: a late answer to an earlier try
    slot.kept.assign(answer);
    slot.has_kept = true;
    slot.kept_from = slot.server;
    slot.edns = false;
    DropOpt(slot.query, slot.checked_length);
    deadlines_.Remove(id);
    slot.rank = 0;
    SendTry(id, slot.server);
    return;
  }
  if (options_.tcp_fallback && IsTruncated(answer)) {
    slot.kept.assign(answer);
    slot.has_kept = true;
    slot.kept_from = slot.server;
    StartTcp(id);
    return;
  }
  FinishAnswer(id, answer);
}

void BulkEngine::StartTcp(std::uint32_t id) {
  Slot& slot = slots_[id];
  // UDP answers are no longer wanted: they would be cut as this one was.
  deadlines_.Remove(id);
  Unregister(slot);
  Server& server = servers_[slot.server];
  if (server.tcp_open >= options_.tcp_per_server) {
    slot.phase = Phase::kTcpQueued;
    server.tcp_queue.push_back(id);
    return;
  }
  OpenTcp(id);
}

void BulkEngine::OpenTcp(std::uint32_t id) {
  Slot& slot = slots_[id];
  std::uint32_t tcp;
  if (!free_tcps_.empty()) {
    tcp = free_tcps_.back();
    free_tcps_.pop_back();
  } else {
    tcps_.push_back(std::make_unique<TcpQuery>(static_cast<TcpQuerySink&>(*this)));
    tcp = static_cast<std::uint32_t>(tcps_.size() - 1);
    tcps_[tcp]->tag = tcp;
    tcp_slots_.push_back(kNone);
  }
  tcp_slots_[tcp] = id;
  Server& server = servers_[slot.server];
  ++slot.sends;
  if (tcps_[tcp]->Start(server.address, server.length, slot.query, false, NameRule::kStrict,
                        options_.malformed_ends) != 0) {
    free_tcps_.push_back(tcp);
    FinishKept(id);
    return;
  }
  ++server.tcp_open;
  slot.tcp = tcp;
  slot.phase = Phase::kTcp;
  deadlines_.Add(id, TcpList(), automation::WaitClock::now());
}

void BulkEngine::OpenQueuedTcp(std::size_t server_index) {
  Server& server = servers_[server_index];
  while (server.tcp_open < options_.tcp_per_server && !server.tcp_queue.empty()) {
    const std::uint32_t id = server.tcp_queue.front();
    server.tcp_queue.pop_front();
    // A question finished meanwhile left its place here for nothing.
    if (slots_[id].phase == Phase::kTcpQueued) OpenTcp(id);
  }
}

void BulkEngine::OnTcpEnded(TcpQuery& exchange, TcpOutcome outcome, std::string_view answer,
                            int /*system_error*/) {
  const std::uint32_t id = tcp_slots_[exchange.tag];
  if (slots_[id].phase != Phase::kTcp || slots_[id].tcp != exchange.tag) return;
  if (outcome == TcpOutcome::kMalformed) {
    FinishError(id, *exchange.Malformed());
    return;
  }
  // A failed exchange leaves the truncated answer, marked so.
  if (outcome != TcpOutcome::kAnswer) {
    FinishKept(id);
  } else {
    FinishAnswer(id, answer);
  }
}

void BulkEngine::OnRefused(transport::BatchUdpSocket& io) {
  Refused(io.tag, automation::WaitClock::now());
}

void BulkEngine::Refused(std::uint32_t socket_id, TimePoint now) {
  // An ICMP port unreachable names the socket, not the query, and anybody may forge one: it is
  // no reason to give up. The socket takes nothing more, and every question whose current try
  // it carries (sent, or due to go out from it) asks again at once, from a fresh port; the
  // earlier try stays registered, so the server's answer to it, should the refusal be forged,
  // is still taken when it comes.
  ServerSilent(sockets_[socket_id].server, now);
  Retire(socket_id);
  // Asking again opens sockets (sockets_ may move) and never lists a try on this retired one.
  for (std::size_t k = 0; k < sockets_[socket_id].carried_tries.size(); ++k) {
    const auto [slot_id, ticket] = sockets_[socket_id].carried_tries[k];
    const Slot& slot = slots_[slot_id];
    if ((slot.phase == Phase::kWaiting || slot.phase == Phase::kSending) &&
        slot.socket == socket_id && slot.ticket == ticket) {
      TryRefused(slot_id, now);
    }
  }
}

void BulkEngine::TryRefused(std::uint32_t id, TimePoint now) {
  Slot& slot = slots_[id];
  if (slot.refusals >= RefusalsToEnd()) return;  // already waiting for its end
  if (++slot.refusals >= RefusalsToEnd()) {
    // Every try of every server refused: the question ends so, but only at the current try's
    // deadline. Until then an answer to any of its tries is still taken: a forger who learns
    // each port as it is used can refuse every try, but the server's answers are on their way.
    if (slot.phase == Phase::kSending) {
      // Nothing more goes out for it; it never went out, so no round trip is timed from it.
      slot.phase = Phase::kWaiting;
      deadlines_.Add(id, DeadlineList(slot.server, slot.rank), now);
    }
    return;
  }
  deadlines_.Remove(id);
  slot.refused_by[slot.server] = true;
  if (std::all_of(slot.refused_by.begin(), slot.refused_by.end(), [](bool b) { return b; })) {
    // Every server refused once: another round, in turn from the next.
    std::fill(slot.refused_by.begin(), slot.refused_by.end(), false);
    slot.refused_by[slot.server] = servers_.size() > 1;
  }
  // The same rank again: a refusal is no reason to wait longer for the answer.
  SendTry(id, NextServer(slot, now));
}

void BulkEngine::FinishAnswer(std::uint32_t id, std::string_view answer) {
  Slot& slot = slots_[id];
  slot.message.assign(answer);
  Finish(id, BulkResult::Outcome::kAnswer);
}

void BulkEngine::FinishKept(std::uint32_t id) {
  Slot& slot = slots_[id];
  // A TCP-only question has no UDP answer to fall back on.
  if (!slot.has_kept) {
    Finish(id, BulkResult::Outcome::kNoReply);
    return;
  }
  slot.message = std::move(slot.kept);
  slot.kept.clear();
  slot.server = slot.kept_from;
  Finish(id, BulkResult::Outcome::kAnswer);
}

void BulkEngine::FinishError(std::uint32_t id, const Error& error) {
  slots_[id].error = error;
  Finish(id, BulkResult::Outcome::kError);
}

void BulkEngine::Finish(std::uint32_t id, BulkResult::Outcome outcome) {
  Slot& slot = slots_[id];
  deadlines_.Remove(id);
  Unregister(slot);
  const bool had_tcp = slot.phase == Phase::kTcp;
  if (had_tcp) {
    tcps_[slot.tcp]->Close();
    free_tcps_.push_back(slot.tcp);
    slot.tcp = kNone;
    --servers_[slot.server].tcp_open;
  }
  slot.outcome = outcome;
  slot.phase = Phase::kDone;
  // Its connection is free for the next question waiting for one (which may finish at once and
  // come back here: the phase above is already kDone).
  if (had_tcp) OpenQueuedTcp(slot.server);
  // It leaves the window: a question may start in its place, even while this result waits.
  reorder_.Finished(slot.index, id);
  if (options_.on_result || !queued_.empty()) timer_.NoLaterThan(TimePoint::min());
}

void BulkEngine::Unregister(Slot& slot) {
  for (const Registration& r : slot.registrations) {
    Socket& socket = sockets_[r.socket];
    table_.Erase(BulkIdTable::Key(socket.serial, r.identifier));
    // A socket that has carried its queries closes with its last one; until then a late
    // answer finds a port that still reads, and is dropped.
    if (--socket.outstanding == 0 && socket.retired && !socket.closing) {
      socket.closing = true;
      closing_sockets_.push_back(r.socket);
    }
  }
  slot.registrations.clear();
  slot.socket = kNone;
}

void BulkEngine::ServerAnswered(std::size_t server) noexcept { servers_[server].down = false; }

void BulkEngine::ServerSilent(std::size_t server, TimePoint now) noexcept {
  if (servers_.size() < 2 || servers_[server].down) return;
  servers_[server].down = true;
  servers_[server].probe_at = now + probe_interval_;
}

void BulkEngine::CloseIdleSockets() {
  for (const std::uint32_t socket_id : closing_sockets_) {
    Socket& socket = sockets_[socket_id];
    socket.io->Close();
    socket.closing = false;
    free_sockets_.push_back(socket_id);
  }
  closing_sockets_.clear();
}

bool BulkEngine::ReadyToTake() const noexcept {
  return reorder_.Next() != BulkReorderBuffer::kNone;
}

std::optional<BulkResult> BulkEngine::Take() {
  automation::CheckOwningThread(owner_);
  const std::uint32_t id = reorder_.Next();
  if (id == BulkReorderBuffer::kNone) return std::nullopt;
  reorder_.Pop();
  Slot& slot = slots_[id];
  BulkResult result;
  result.index = slot.index;
  result.question = std::move(slot.question);
  result.outcome = slot.outcome;
  if (slot.outcome == BulkResult::Outcome::kAnswer) {
    result.rcode = FullRcode(slot.message);
    result.truncated = IsTruncated(slot.message);
    result.message = std::move(slot.message);
  }
  result.tries = slot.sends;
  result.server = slot.server;
  result.error = std::move(slot.error);
  slot.error.reset();
  slot.phase = Phase::kFree;
  free_slots_.push_back(id);
  StartQueued();
  return result;
}

void BulkEngine::Advance(TimePoint now) {
  Expire(now);
  StartQueued();
  Flush();
  CloseIdleSockets();
}

void BulkEngine::Deliver() {
  if (!options_.on_result) return;
  // A question the handler submits goes out with the next pass.
  while (std::optional<BulkResult> result = Take()) options_.on_result(std::move(*result));
}

void BulkEngine::Rearm() noexcept {
  const bool due = !due_sockets_.empty() || (!queued_.empty() && reorder_.HasRoom()) ||
                   (options_.on_result && ReadyToTake());
  const TimePoint wanted = due ? TimePoint::min() : deadlines_.Earliest();
  // A timer set for a deadline since met may stay: it fires once for nothing, which costs less
  // than setting it anew at every pass.
  if (wanted < timer_.Armed() || timer_.Armed() == TimePoint::min()) timer_.At(wanted);
}

void BulkEngine::OnTimer() {
  // Another object's wait pumps the thread: the resolver's work goes on meanwhile.
  Advance(automation::WaitClock::now());
  Deliver();
  Rearm();
}

void BulkEngine::Pump(int max_wait_ms) {
  automation::CheckOwningThread(owner_);
  TimePoint now = automation::WaitClock::now();
  Advance(now);
  // The timer need not wake this pass for what was just done.
  Rearm();
  int wait = std::max(max_wait_ms, 0);
  if (ReadyToTake()) {
    wait = 0;
  } else if (const TimePoint earliest = deadlines_.Earliest(); earliest != TimePoint::max()) {
    // Up to the first deadline, rounded up, so that it has passed when the pump returns.
    const auto until = std::chrono::ceil<milliseconds>(earliest - now).count();
    wait = static_cast<int>(std::clamp<std::int64_t>(until, 0, wait));
  }
  automation::EventPump::ThisThread().PumpOnce(wait);
  now = automation::WaitClock::now();
  Advance(now);
  Deliver();
  Rearm();
}

}  // namespace corvane::resolver

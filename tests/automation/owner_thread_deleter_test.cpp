// Objects made with MakeObject are destroyed on the thread that made them, wherever their last
// reference is dropped, and never beside that thread's own use of its pump.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "corvane/automation/event_pump.h"
#include "corvane/automation/object.h"

namespace corvane {
namespace {

using automation::EventPump;
using automation::EventSource;

// Where and how often probes were destroyed.
struct Record {
  std::atomic<int> destroyed{0};
  std::atomic<std::thread::id> destroyed_on{};
};

// An object with an event source registered with its thread's pump, as a client object's socket
// is: destroying it on another thread while the owner pumps would race the pump. Its source is
// ready at every pump unless made `silent`.
class Probe final : public Object, private EventSource {
 public:
  explicit Probe(Record& record, bool silent = false)
      : record_(record), fd_(::eventfd(silent ? 0 : 1, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) throw std::runtime_error("eventfd");
    pump_.Add(this);
  }
  ~Probe() override {
    pump_.Remove(this);
    ::close(fd_);
    record_.destroyed_on.store(std::this_thread::get_id());
    record_.destroyed.fetch_add(1);
  }

  const TypeInfo& Type() const override {
    static const TypeInfo type{"Probe", "_Probe", "", "", false, {}};
    return type;
  }

 private:
  int PollFd() const override { return fd_; }
  short PollEvents() const override { return POLLIN; }
  void OnReady(short) override {}

  Record& record_;
  // The pump of the creating thread, which the source leaves whichever thread destroys it.
  EventPump& pump_ = EventPump::ThisThread();
  int fd_;
};

// Drops `ref` on a thread of its own and returns once it has.
void DropElsewhere(std::shared_ptr<Probe> ref) {
  std::thread([ref = std::move(ref)]() mutable { ref.reset(); }).join();
}

TEST(OwnerThreadDeleter, OnTheOwnersThreadTheLastReferenceDestroysAtOnce) {
  Record record;
  auto probe = MakeObject<Probe>(record);
  probe.reset();
  EXPECT_EQ(record.destroyed.load(), 1);
  EXPECT_EQ(record.destroyed_on.load(), std::this_thread::get_id());
}

TEST(OwnerThreadDeleter, ALastReferenceDroppedElsewhereIsDestroyedByTheOwnersNextPump) {
  Record record;
  DropElsewhere(MakeObject<Probe>(record));
  EXPECT_EQ(record.destroyed.load(), 0);
  PumpEvents();
  EXPECT_EQ(record.destroyed.load(), 1);
  EXPECT_EQ(record.destroyed_on.load(), std::this_thread::get_id());
}

TEST(OwnerThreadDeleter, AHandOffEndsTheOwnersWaitForReadiness) {
  Record record;
  std::thread dropper([probe = MakeObject<Probe>(record, /*silent=*/true)]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    probe.reset();
  });
  // Nothing else on this thread is ready: only the hand-off ends this wait before its minute.
  EventPump::ThisThread().PumpOnce(60 * 1000);
  EXPECT_EQ(record.destroyed.load(), 1);
  dropper.join();
  EXPECT_EQ(record.destroyed_on.load(), std::this_thread::get_id());
}

TEST(OwnerThreadDeleter, OnceTheOwnersThreadHasEndedTheDroppingThreadDestroys) {
  Record record;
  std::shared_ptr<Probe> probe;
  std::thread([&] { probe = MakeObject<Probe>(record); }).join();
  EXPECT_EQ(record.destroyed.load(), 0);
  probe.reset();
  EXPECT_EQ(record.destroyed.load(), 1);
  EXPECT_EQ(record.destroyed_on.load(), std::this_thread::get_id());
}

TEST(OwnerThreadDeleter, ReferencesDroppedWhileTheOwnerPumpsAreDestroyedByIt) {
  constexpr int kProbes = 200;
  Record record;
  std::vector<std::shared_ptr<Probe>> probes;
  for (int i = 0; i < kProbes; ++i) probes.push_back(MakeObject<Probe>(record));
  std::thread dropper([probes = std::move(probes)]() mutable {
    for (auto& p : probes) p.reset();
  });
  // The probes stay ready, so the pump keeps reading and serving them while they are let go.
  while (record.destroyed.load() < kProbes) PumpEvents();
  dropper.join();
  EXPECT_EQ(record.destroyed_on.load(), std::this_thread::get_id());
}

TEST(OwnerThreadDeleter, HandOffsRacingTheOwnersEndDestroyEveryObjectOnce) {
  // Each round an owner thread makes probes and ends while another thread drops them: each is
  // destroyed once, either by the owner on its way out or by the dropper after it.
  constexpr int kRounds = 50;
  constexpr int kProbes = 20;
  Record record;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::shared_ptr<Probe>> probes;
    std::atomic<bool> made{false};
    std::thread owner([&] {
      for (int i = 0; i < kProbes; ++i) probes.push_back(MakeObject<Probe>(record));
      made.store(true);
    });
    std::thread dropper([&] {
      while (!made.load()) {
      }
      for (auto& p : probes) p.reset();
    });
    owner.join();
    dropper.join();
  }
  EXPECT_EQ(record.destroyed.load(), kRounds * kProbes);
}

}  // namespace
}  // namespace corvane

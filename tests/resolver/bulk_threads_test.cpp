// A bulk resolver destroyed on a thread other than its owner's, with questions in flight: its
// sockets and timer are registered with the owner's event pump, which may be serving them at that
// very moment, so the destruction is handed to that pump (or done at once once the owner's thread
// has ended). Run under the thread and address sanitizers too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "corvane/automation/event_pump.h"
#include "corvane/resolver/bulk_resolver.h"
#include "fixtures/bulk_run.h"
#include "fixtures/dns_responder.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using resolver::BulkOptions;
using resolver::BulkResolver;
using resolver::BulkResult;
using test::DnsResponder;
using test::ScriptedReply;
namespace dns = test::dns;

// Every query answered, after a little while, so that questions are in flight when it matters.
DnsResponder SlowServer() {
  return DnsResponder([](std::string_view query) {
    const std::string_view bare =
        query.size() > 11 && query[11] == 1 ? query.substr(0, query.size() - 11) : query;
    return std::vector<ScriptedReply>{
        {dns::AnswerTo(bare, {.answer = {dns::ARecord(dns::kQuestionName, "192.0.2.1")}}), 5ms}};
  });
}

// A resolver with questions in flight, and a way to tell when it is gone: its result handler
// holds `alive`, which goes with the resolver.
std::unique_ptr<BulkResolver> BusyResolver(const DnsResponder& server, std::weak_ptr<int>& gone) {
  const auto alive = std::make_shared<int>(0);
  gone = alive;
  BulkOptions options;
  options.servers = {{DnsResponder::kAddress, server.Port()}};
  options.window = 200;
  options.on_result = [alive](BulkResult) {};
  auto bulk = std::make_unique<BulkResolver>(options);
  for (auto& question : test::BulkNames(200)) bulk->Submit(std::move(question));
  bulk->Pump(0);  // the first queries go out
  return bulk;
}

TEST(BulkThreadsTest, DestroyedOnAnotherThreadWhileItsOwnerPumps) {
  DnsResponder server = SlowServer();
  for (int round = 0; round < 5; ++round) {
    std::weak_ptr<int> gone;
    std::unique_ptr<BulkResolver> bulk = BusyResolver(server, gone);
    std::atomic<bool> pumping{false};
    std::thread other([&] {
      while (!pumping) std::this_thread::yield();
      bulk.reset();
    });
    // The owner goes on pumping meanwhile, serving the resolver's sockets and timer, until it
    // has finished the resolver itself. Nothing else orders the two threads: a destruction that
    // touched the pump or the sockets from the other thread races this.
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (!gone.expired() && std::chrono::steady_clock::now() < give_up) {
      PumpEvents();
      pumping = true;
    }
    other.join();
    EXPECT_TRUE(gone.expired());
  }
}

TEST(BulkThreadsTest, DestroyedAfterItsOwnerThreadHasEnded) {
  DnsResponder server = SlowServer();
  std::weak_ptr<int> gone;
  std::unique_ptr<BulkResolver> bulk;
  std::thread owner([&] { bulk = BusyResolver(server, gone); });
  owner.join();
  // Nobody pumps the owner's thread now: the resolver goes at once, here.
  bulk.reset();
  EXPECT_TRUE(gone.expired());
}

TEST(BulkThreadsTest, DestroyedOnItsOwnThreadGoesAtOnce) {
  DnsResponder server = SlowServer();
  std::weak_ptr<int> gone;
  std::unique_ptr<BulkResolver> bulk = BusyResolver(server, gone);
  bulk.reset();
  EXPECT_TRUE(gone.expired());
}

}  // namespace
}  // namespace corvane

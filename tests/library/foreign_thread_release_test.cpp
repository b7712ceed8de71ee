// Client objects the library hands out (CreateObject, the class factories) may be let go on any
// thread: they are destroyed on the thread that created them, inside its pump, or at once where
// they are let go once that thread has ended.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "corvane/automation/event_pump.h"
#include "corvane/library/entry_points.h"
#include "corvane/library/object_handle.h"
#include "corvane/library/registry.h"
#include "corvane/resolver/ns_lookup.h"
#include "corvane/telnet/telnet.h"
#include "fixtures/tcp_servers.h"
#include "support/sockets.h"

namespace corvane {
namespace {

using test::RawSocket;

// A new object of the class through its factory, with one reference; the factory is let go.
corvane_object* CreateThroughFactory(const char* class_id) {
  void* factory = nullptr;
  if (DllGetClassObject(class_id, nullptr, &factory) != CORVANE_S_OK) return nullptr;
  auto* f = static_cast<corvane_class_factory*>(factory);
  corvane_object* object = nullptr;
  f->vtbl->CreateInstance(f, nullptr, nullptr, &object);
  f->vtbl->Release(f);
  return object;
}

// Whether this UDP port is free on the loopback address (a resolver holds its port on every
// address until it is destroyed).
bool PortIsFree(int port) { return RawSocket(AF_INET, SOCK_DGRAM).BindV4("127.0.0.1", port) > 0; }

TEST(ForeignThreadRelease, AReleaseElsewhereLeavesAClientObjectToItsOwnersPump) {
  const struct {
    const char* class_id;
    bool waits_for_owner;
  } cases[] = {
      {CORVANE_CLSID_NSLOOKUP, true},
      {CORVANE_CLSID_TELNET, true},
      {CORVANE_CLSID_WHOIS, true},
      // Record data has nothing on a pump: it goes where it is let go.
      {CORVANE_CLSID_NS_RDATA_HINFO, false},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(DllCanUnloadNow(), CORVANE_S_OK);
    corvane_object* object = CreateThroughFactory(c.class_id);
    ASSERT_NE(object, nullptr) << c.class_id;
    std::thread([object] { EXPECT_EQ(object->vtbl->Release(object), 0u); }).join();
    // The handle is gone; a client object itself waits for this thread.
    EXPECT_EQ(DllCanUnloadNow(), c.waits_for_owner ? CORVANE_S_FALSE : CORVANE_S_OK) << c.class_id;
    PumpEvents();
    EXPECT_EQ(DllCanUnloadNow(), CORVANE_S_OK) << c.class_id;
  }
}

TEST(ForeignThreadRelease, ReleasesElsewhereWhileTheOwnerPumpsAreDestroyedByIt) {
  // Resolvers with datagrams waiting and connected Telnet objects: the owner's pump reads and
  // serves their sockets while another thread lets them go.
  constexpr int kEach = 25;
  // Telnet takes 16-bit signed ports: the listener gets one below 32768.
  RawSocket listener(AF_INET, SOCK_STREAM);
  int port = -1;
  for (int p = test::kFirstFreePort; port < 0 && p <= test::kLastFreePort; ++p) {
    port = listener.BindV4("127.0.0.1", p);
  }
  ASSERT_GT(port, 0);
  ::listen(listener.fd(), 2 * kEach);
  RawSocket junk(AF_INET, SOCK_DGRAM);
  std::vector<corvane_object*> objects;
  std::vector<RawSocket> accepted;
  for (int i = 0; i < kEach; ++i) {
    corvane_object* resolver = CreateThroughFactory(CORVANE_CLSID_NSLOOKUP);
    ASSERT_NE(resolver, nullptr);
    const auto ns = std::static_pointer_cast<NSLookup>(library::ObjectOfHandle(resolver));
    for (int d = 0; d < 3; ++d) junk.SendTo("not an answer", "127.0.0.1", ns->LocalPort());
    objects.push_back(resolver);

    corvane_object* telnet = CreateThroughFactory(CORVANE_CLSID_TELNET);
    ASSERT_NE(telnet, nullptr);
    std::static_pointer_cast<Telnet>(library::ObjectOfHandle(telnet))->Connect("127.0.0.1", port);
    accepted.push_back(listener.Accept());
    objects.push_back(telnet);
  }
  std::thread releaser([&objects] {
    for (corvane_object* o : objects) o->vtbl->Release(o);
  });
  EXPECT_TRUE(test::PumpUntil([] { return DllCanUnloadNow() == CORVANE_S_OK; }));
  releaser.join();
}

TEST(ForeignThreadRelease, OnceTheOwnersThreadHasEndedAReleaseDestroysAtOnce) {
  corvane_object* object = nullptr;
  int port = 0;
  // The port is read where the object lives: every member refuses other threads.
  std::thread([&object, &port] {
    object = CreateThroughFactory(CORVANE_CLSID_NSLOOKUP);
    port = std::static_pointer_cast<NSLookup>(library::ObjectOfHandle(object))->LocalPort();
  }).join();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(DllCanUnloadNow(), CORVANE_S_FALSE);
  EXPECT_EQ(object->vtbl->Release(object), 0u);
  EXPECT_EQ(DllCanUnloadNow(), CORVANE_S_OK);
  EXPECT_TRUE(PortIsFree(port));
}

TEST(ForeignThreadRelease, AnObjectFromCreateObjectLetGoElsewhereKeepsItsSocketUntilTheOwnerPumps) {
  ObjectRef object = CreateObject("Corvane.NSLookup");
  const int port = std::static_pointer_cast<NSLookup>(object)->LocalPort();
  std::thread([object = std::move(object)]() mutable { object.reset(); }).join();
  EXPECT_FALSE(PortIsFree(port));
  PumpEvents();
  EXPECT_TRUE(PortIsFree(port));
}

}  // namespace
}  // namespace corvane

// Loads libcorvane.so as a host application would, by name, and drives the four entry points
// through dlsym alone.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "corvane/library/entry_points.h"

namespace {

class EntryPointsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = dlopen(CORVANE_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    Find(register_, "DllRegisterServer");
    Find(unregister_, "DllUnregisterServer");
    Find(get_class_object_, "DllGetClassObject");
    Find(can_unload_now_, "DllCanUnloadNow");
  }
  void TearDown() override {
    if (library_ != nullptr) dlclose(library_);
  }

  template <class F>
  void Find(F*& f, const char* name) {
    f = reinterpret_cast<F*>(dlsym(library_, name));
    ASSERT_NE(f, nullptr) << name << ": " << dlerror();
  }

  corvane_class_factory* Factory(const char* class_id) {
    void* factory = nullptr;
    EXPECT_EQ(get_class_object_(class_id, CORVANE_IID_CLASS_FACTORY, &factory), CORVANE_S_OK)
        << class_id;
    return static_cast<corvane_class_factory*>(factory);
  }

  void* library_ = nullptr;
  decltype(DllRegisterServer)* register_ = nullptr;
  decltype(DllUnregisterServer)* unregister_ = nullptr;
  decltype(DllGetClassObject)* get_class_object_ = nullptr;
  decltype(DllCanUnloadNow)* can_unload_now_ = nullptr;
};

TEST_F(EntryPointsTest, RegisterAndUnregisterSucceedAndRepeat) {
  EXPECT_EQ(register_(), CORVANE_S_OK);
  EXPECT_EQ(register_(), CORVANE_S_OK);
  EXPECT_EQ(unregister_(), CORVANE_S_OK);
  EXPECT_EQ(unregister_(), CORVANE_S_OK);
  EXPECT_EQ(register_(), CORVANE_S_OK);
}

TEST_F(EntryPointsTest, FactoryCreatesAnObjectOfItsClass) {
  const struct {
    const char* requested;
    const char* class_id;
    const char* class_name;
  } cases[] = {
      {CORVANE_CLSID_NSLOOKUP, CORVANE_CLSID_NSLOOKUP, "NSLookup"},
      {CORVANE_CLSID_WHOIS, CORVANE_CLSID_WHOIS, "WhoIs"},
      {CORVANE_CLSID_TELNET, CORVANE_CLSID_TELNET, "Telnet"},
      {CORVANE_CLSID_NS_RDATA_HINFO, CORVANE_CLSID_NS_RDATA_HINFO, "NS_RDATA_HINFO"},
      // Letter case and braces do not matter.
      {"{3F0C2A61-8D4E-4B7A-9C15-5A1E00000201}", CORVANE_CLSID_NSLOOKUP, "NSLookup"},
  };
  for (const auto& c : cases) {
    corvane_class_factory* factory = Factory(c.requested);
    ASSERT_NE(factory, nullptr);
    corvane_object* object = nullptr;
    ASSERT_EQ(factory->vtbl->CreateInstance(factory, nullptr, CORVANE_IID_UNKNOWN, &object),
              CORVANE_S_OK);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(std::string(object->vtbl->ClassName(object)), c.class_name);
    EXPECT_EQ(std::string(object->vtbl->ClassId(object)), c.class_id);
    EXPECT_EQ(object->vtbl->Release(object), 0u);
    EXPECT_EQ(factory->vtbl->Release(factory), 0u);
  }
  EXPECT_EQ(can_unload_now_(), CORVANE_S_OK);
}

TEST_F(EntryPointsTest, RefusesWhatItCannotHandOut) {
  void* factory = reinterpret_cast<void*>(1);
  // A class identifier of no creatable class: a header has an identifier but cannot be created.
  EXPECT_EQ(get_class_object_("3f0c2a61-8d4e-4b7a-9c15-5a1e00000101", CORVANE_IID_CLASS_FACTORY,
                              &factory),
            CORVANE_CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(factory, nullptr);
  EXPECT_EQ(get_class_object_("not a uuid", nullptr, &factory), CORVANE_CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(get_class_object_(nullptr, nullptr, &factory), CORVANE_E_INVALIDARG);
  EXPECT_EQ(get_class_object_(CORVANE_CLSID_NSLOOKUP, nullptr, nullptr), CORVANE_E_POINTER);
  EXPECT_EQ(
      get_class_object_(CORVANE_CLSID_NSLOOKUP, "12345678-0000-0000-0000-000000000000", &factory),
      CORVANE_E_NOINTERFACE);
  EXPECT_EQ(factory, nullptr);

  corvane_class_factory* telnet = Factory(CORVANE_CLSID_TELNET);
  ASSERT_NE(telnet, nullptr);
  corvane_object* object = reinterpret_cast<corvane_object*>(1);
  int outer = 0;
  EXPECT_EQ(telnet->vtbl->CreateInstance(telnet, &outer, nullptr, &object),
            CORVANE_CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(telnet->vtbl->CreateInstance(telnet, nullptr, CORVANE_IID_CLASS_FACTORY, &object),
            CORVANE_E_NOINTERFACE);
  EXPECT_EQ(telnet->vtbl->CreateInstance(telnet, nullptr, nullptr, nullptr), CORVANE_E_POINTER);
  telnet->vtbl->Release(telnet);
  EXPECT_EQ(can_unload_now_(), CORVANE_S_OK);
}

TEST_F(EntryPointsTest, CanUnloadOnlyWhenNothingIsAlive) {
  EXPECT_EQ(can_unload_now_(), CORVANE_S_OK);
  corvane_class_factory* factory = Factory(CORVANE_CLSID_NSLOOKUP);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(can_unload_now_(), CORVANE_S_FALSE);  // the factory is held

  corvane_object* object = nullptr;
  ASSERT_EQ(factory->vtbl->CreateInstance(factory, nullptr, nullptr, &object), CORVANE_S_OK);
  EXPECT_EQ(factory->vtbl->Release(factory), 0u);
  EXPECT_EQ(can_unload_now_(), CORVANE_S_FALSE);  // the object is alive

  EXPECT_EQ(object->vtbl->AddRef(object), 2u);
  EXPECT_EQ(object->vtbl->Release(object), 1u);
  EXPECT_EQ(can_unload_now_(), CORVANE_S_FALSE);
  EXPECT_EQ(object->vtbl->Release(object), 0u);
  EXPECT_EQ(can_unload_now_(), CORVANE_S_OK);

  // A lock holds the library as well, until it is given back.
  factory = Factory(CORVANE_CLSID_WHOIS);
  EXPECT_EQ(factory->vtbl->LockServer(factory, 1), CORVANE_S_OK);
  factory->vtbl->Release(factory);
  EXPECT_EQ(can_unload_now_(), CORVANE_S_FALSE);
  factory = Factory(CORVANE_CLSID_WHOIS);
  EXPECT_EQ(factory->vtbl->LockServer(factory, 0), CORVANE_S_OK);
  factory->vtbl->Release(factory);
  EXPECT_EQ(can_unload_now_(), CORVANE_S_OK);
}

TEST_F(EntryPointsTest, UnlocksFromTwoThreadsAtOnceNeverGiveBackMoreThanWasTaken) {
  // Each round takes some locks and lets two threads each give back as many at once, so that both
  // are still giving back when the last lock goes: the excess finds nothing to give back. A count
  // that went below zero would leave a later lock without effect. The test thread is one of the
  // two, so the test needs no more cores than two, and a waiting thread gives way rather than
  // spin.
  constexpr int kRounds = 20000;
  constexpr int kLocksPerRound = 100;
  corvane_class_factory* factory = Factory(CORVANE_CLSID_NSLOOKUP);
  ASSERT_NE(factory, nullptr);
  std::atomic<int> started{0};
  std::atomic<int> finished{0};
  auto await_at_least = [](const std::atomic<int>& counter, int wanted) {
    while (counter.load() < wanted) std::this_thread::yield();
  };
  auto unlock_all = [&] {
    for (int i = 0; i < kLocksPerRound; ++i) factory->vtbl->LockServer(factory, 0);
  };
  std::thread other([&] {
    for (int r = 1; r <= kRounds; ++r) {
      await_at_least(started, r);
      unlock_all();
      finished.store(r);
    }
  });
  for (int r = 1; r <= kRounds; ++r) {
    for (int i = 0; i < kLocksPerRound; ++i) factory->vtbl->LockServer(factory, 1);
    started.store(r);
    unlock_all();
    await_at_least(finished, r);
  }
  other.join();
  factory->vtbl->Release(factory);
  EXPECT_EQ(can_unload_now_(), CORVANE_S_OK);

  // One lock taken now holds the library.
  factory = Factory(CORVANE_CLSID_NSLOOKUP);
  factory->vtbl->LockServer(factory, 1);
  factory->vtbl->Release(factory);
  EXPECT_EQ(can_unload_now_(), CORVANE_S_FALSE);
  factory = Factory(CORVANE_CLSID_NSLOOKUP);
  factory->vtbl->LockServer(factory, 0);
  factory->vtbl->Release(factory);
  EXPECT_EQ(can_unload_now_(), CORVANE_S_OK);
}

}  // namespace

#include "corvane/resolver/ns_lookup.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "corvane/automation/collection.h"
#include "corvane/automation/event_pump.h"
#include "corvane/codec/ns_resource_record.h"
#include "corvane/library/registry.h"
#include "corvane/resolver/internal/query_message.h"
#include "corvane/resolver/internal/response_decoder.h"
#include "corvane/transport/errors.h"
#include "fixtures/dns_responder.h"
#include "fixtures/own_network.h"
#include "support/bytes.h"
#include "support/errors.h"
#include "support/sockets.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::DnsResponder;
using test::ReplySource;
using test::ScriptedReply;
using test::dns::AnswerTo;
using test::dns::AnswerWithId;
using test::dns::ARecord;
using test::dns::IdOf;
using test::dns::kQuestionName;
using test::dns::Sections;

const std::string kTimeoutExpired = "Timeout expired.";

// Answers every query at once with the given records.
test::ResponderScript Answering(Sections sections) {
  return [sections](std::string_view query) {
    return std::vector<ScriptedReply>{{AnswerTo(query, sections)}};
  };
}

Sections Addresses(std::initializer_list<const char*> addresses) {
  Sections s;
  for (const char* a : addresses) s.answer.push_back(ARecord(kQuestionName, a));
  return s;
}

void AimAt(NSLookup& ns, const DnsResponder& responder) {
  ns.Server(DnsResponder::kAddress);
  ns.ServerPort(responder.Port());
}

// Lets this thread's events run for a while, as a host application would between calls.
void PumpFor(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) PumpEvents();
}

std::shared_ptr<Collection> CollectionOf(const Value& v) {
  return std::dynamic_pointer_cast<Collection>(v.ToObject());
}

TEST(NSLookupTest, StartsWithTheDocumentedState) {
  for (int i = 0; i < 20; ++i) {
    NSLookup ns;
    EXPECT_TRUE(ns.SimpleResults());
    EXPECT_EQ(ns.QueryType(), 1);
    EXPECT_EQ(ns.QueryClass(), 1);
    EXPECT_EQ(ns.Timeout(), 5);
    EXPECT_EQ(ns.Server(), "");
    EXPECT_TRUE(ns.Result().IsText());
    EXPECT_EQ(ns.Result().ToText(), "");
    EXPECT_EQ(ns.ServerPort(), 53);
    EXPECT_GE(ns.LocalPort(), 1024);
    EXPECT_LE(ns.LocalPort(), 65535);
    EXPECT_EQ(ns.QueryIdentifier(), -1);  // no query sent yet
    // Every extension is off.
    EXPECT_FALSE(ns.AllTypes());
    EXPECT_FALSE(ns.TcpFallback());
    EXPECT_FALSE(ns.UseTcp());
    EXPECT_EQ(ns.EdnsBufferSize(), 0);
    EXPECT_FALSE(ns.DnssecOk());
    EXPECT_FALSE(ns.AnswerTruncated());
  }
}

TEST(NSLookupTest, PropertyWritesConvertAndCheck) {
  struct Case {
    const char* property;
    Value before;  // written first, so a refused write can be seen to keep it
    Value written;
    std::optional<int> error;
    std::string description;  // of an error 1
    std::string read_after;   // as text
  };
  const Case cases[] = {
      {"QueryType", 5, 16, {}, "", "16"},
      {"QueryType", 5, "12", {}, "", "12"},
      {"QueryType", 5, 2.5, {}, "", "2"},  // halves round to even
      {"QueryType", 5, 17, 1, "Unsupported query type.", "1"},
      {"QueryType", 5, 0, 1, "Unsupported query type.", "1"},
      {"QueryType", 5, "x", 13, "", "5"},
      {"QueryType", 5, 70000, 6, "", "5"},
      {"QueryClass", 3, 4, {}, "", "4"},
      {"QueryClass", 3, 0, 1, "Unsupported query class.", "1"},
      {"QueryClass", 3, 5, 1, "Unsupported query class.", "1"},
      {"QueryClass", 3, "IN", 13, "", "3"},
      {"Timeout", 2, -3, {}, "", "-3"},
      {"Timeout", 2, 3.5, {}, "", "4"},
      {"Timeout", 2, 70000, 6, "", "2"},
      {"SimpleResults", true, "False", {}, "", "False"},
      {"SimpleResults", false, -1, {}, "", "True"},
      {"SimpleResults", true, "maybe", 13, "", "True"},
      {"Server", "a", 42, {}, "", "42"},
  };
  for (const Case& c : cases) {
    NSLookup ns;
    ns.Put(c.property, c.before);
    try {
      ns.Put(c.property, c.written);
      EXPECT_FALSE(c.error) << c.property << " " << c.written.ToText();
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), c.error) << c.property << " " << c.written.ToText();
      if (!c.description.empty()) {
        EXPECT_EQ(e.description(), c.description);
      }
      EXPECT_EQ(e.source(), "Corvane");
    }
    EXPECT_EQ(ns.Get(c.property).ToText(), c.read_after) << c.property << " " << c.written.ToText();
  }
}

TEST(NSLookupTest, IsCreatableAndDispatchesTheInterfaceInSlotOrder) {
  ObjectRef object = CreateObject("Corvane.NSLookup");
  ASSERT_NE(std::dynamic_pointer_cast<NSLookup>(object), nullptr);
  const TypeInfo& type = object->Type();
  EXPECT_EQ(type.class_name, "NSLookup");
  EXPECT_EQ(type.interface_name, "_NSLookup");
  EXPECT_TRUE(type.creatable);
  using K = MemberKind;
  const std::vector<std::pair<std::string_view, MemberKind>> expected = {
      {"SimpleResults", K::PropertyGet}, {"SimpleResults", K::PropertyPut},
      {"QueryType", K::PropertyGet},     {"QueryType", K::PropertyPut},
      {"QueryClass", K::PropertyGet},    {"QueryClass", K::PropertyPut},
      {"Server", K::PropertyGet},        {"Server", K::PropertyPut},
      {"Result", K::PropertyGet},        {"Timeout", K::PropertyPut},
      {"Timeout", K::PropertyGet},       {"Query", K::Method}};
  std::vector<std::pair<std::string_view, MemberKind>> actual;
  for (const MemberInfo& m : type.members) {
    if (!m.extension) actual.emplace_back(m.name, m.kind);
  }
  EXPECT_EQ(actual, expected);  // ServerPort and the other extension rows are flagged
  for (const std::string_view name : {"ServerPort", "LocalPort", "AnswerHeader"}) {
    EXPECT_EQ(test::ErrorOf([&] { object->Get(name); }), 438) << name;
  }
  EXPECT_EQ(object->Get("timeout").ToInt16(), 5);
}

TEST(NSLookupTest, ObjectModeResultNeedsAnAnswerFirst) {
  NSLookup ns;
  ns.SimpleResults(false);
  // The held value is still the initial text, which is no object reference.
  EXPECT_EQ(test::ErrorOf([&] { ns.Result(); }), 13);
  EXPECT_EQ(test::ErrorOf([&] { ns.Get("Result"); }), 13);
}

TEST(NSLookupTest, SendsOneDatagramOfHeaderAndQuestion) {
  using test::Bytes;
  const std::string in_addr = Bytes({7, "in-addr", 4, "arpa", 0});
  struct Case {
    bool simple;
    const char* criteria;
    std::int16_t query_type, query_class;
    std::string question;
  };
  const Case cases[] = {
      // Simple mode ignores the query type and class.
      {true, "10.1.2.3", 15, 3,
       Bytes({1, "3", 1, "2", 1, "1", 2, "10"}) + in_addr + Bytes({0, 12, 0, 1})},
      {true, "1.2.3.4.5", 1, 1,
       Bytes({1, "4", 1, "3", 1, "2", 1, "1"}) + in_addr + Bytes({0, 12, 0, 1})},
      {true, "010.0.0.1", 1, 1,
       Bytes({1, "1", 1, "0", 1, "0", 3, "010"}) + in_addr + Bytes({0, 12, 0, 1})},
      {true, "www.corvane.test", 15, 3, Bytes({3, "www", 7, "corvane", 4, "test", 0, 0, 1, 0, 1})},
      {true, "1.2.x.4", 1, 1, Bytes({1, "1", 1, "2", 1, "x", 1, "4", 0, 0, 1, 0, 1})},
      // One trailing dot is dropped from a host name, in either mode; "." is the root.
      {true, "www.corvane.test.", 1, 1, Bytes({3, "www", 7, "corvane", 4, "test", 0, 0, 1, 0, 1})},
      {true, "1.2.3.4.", 1, 1, Bytes({1, "1", 1, "2", 1, "3", 1, "4", 0, 0, 1, 0, 1})},
      {false, "corvane.test.", 6, 1, Bytes({7, "corvane", 4, "test", 0, 0, 6, 0, 1})},
      {false, ".", 2, 1, Bytes({0, 0, 2, 0, 1})},
      {false, "", 2, 1, Bytes({0, 0, 2, 0, 1})},
      // Object mode sends the criteria unchanged.
      {false, "1.2.3.4", 12, 1, Bytes({1, "1", 1, "2", 1, "3", 1, "4", 0, 0, 12, 0, 1})},
      {false, "corvane.test", 15, 3, Bytes({7, "corvane", 4, "test", 0, 0, 15, 0, 3})},
  };
  DnsResponder responder(Answering({}));
  NSLookup ns;
  AimAt(ns, responder);
  for (const Case& c : cases) {
    ns.SimpleResults(c.simple);
    ns.QueryType(c.query_type);
    ns.QueryClass(c.query_class);
    ASSERT_TRUE(ns.Query(c.criteria)) << c.criteria;
    const std::string header = Bytes(
        {ns.QueryIdentifier() >> 8, ns.QueryIdentifier() & 0xFF, 0x01, 0, 0, 1, 0, 0, 0, 0, 0, 0});
    const test::ReceivedQuery sent = responder.Queries().back();
    EXPECT_EQ(test::Hex(sent.bytes), test::Hex(header + c.question)) << c.criteria;
    EXPECT_EQ(sent.sender_port, ns.LocalPort());
  }
  EXPECT_EQ(responder.Queries().size(), std::size(cases));
}

TEST(NSLookupTest, IdentifiersAreUnpredictable) {
  DnsResponder responder(Answering(Addresses({"192.0.2.1"})));
  NSLookup ns;
  AimAt(ns, responder);
  constexpr int kQueries = 3000;
  for (int i = 0; i < kQueries; ++i) ASSERT_TRUE(ns.Query("www.corvane.test")) << i;
  std::vector<int> ids;
  for (const test::ReceivedQuery& q : responder.Queries()) ids.push_back(IdOf(q.bytes));
  ASSERT_EQ(ids.size(), static_cast<std::size_t>(kQueries));
  EXPECT_EQ(ids.back(), ns.QueryIdentifier());
  // No identifier follows from the one before: three +1 steps in a row would be a counter (by
  // chance, about once in five hundred million runs).
  int run = 0, longest_run = 0, upper_half = 0;
  for (std::size_t i = 1; i < ids.size(); ++i) {
    run = ids[i] == ((ids[i - 1] + 1) & 0xFFFF) ? run + 1 : 0;
    longest_run = std::max(longest_run, run);
  }
  for (int id : ids) upper_half += id >= 0x8000;
  EXPECT_LT(longest_run, 3);
  // Both halves of the 16 bits are used, about equally.
  EXPECT_GT(upper_half, kQueries * 4 / 10);
  EXPECT_LT(upper_half, kQueries * 6 / 10);
  std::sort(ids.begin(), ids.end());
  EXPECT_GT(std::unique(ids.begin(), ids.end()) - ids.begin(), kQueries * 9 / 10);
}

TEST(NSLookupTest, NamesThatCannotBeSentFailAndSendNothing) {
  const std::string label63(63, 'a'), label64(64, 'a');
  // 3 labels of 63 and one of 61: 4 + 63 * 3 + 61 + 1 = 255 bytes in wire form.
  const std::string longest = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  DnsResponder responder(Answering({}));
  for (bool simple : {true, false}) {
    SCOPED_TRACE(simple);
    NSLookup ns;
    ns.SimpleResults(simple);
    AimAt(ns, responder);
    const std::size_t before = responder.Queries().size();
    for (const std::string& name :
         {std::string("a..b"), std::string(".a"), std::string("a.."), std::string(".."),
          label64 + ".test", "x." + label64, longest + "b", longest + ".b"}) {
      EXPECT_EQ(test::ErrorOf([&] { ns.Query(name); }), 5) << name;
    }
    EXPECT_EQ(responder.Queries().size(), before);
    for (const std::string& name : {label63 + ".test", longest, longest + "."}) {
      EXPECT_TRUE(ns.Query(name)) << name;
    }
    EXPECT_EQ(responder.Queries().size(), before + 3);
  }
}

TEST(NSLookupTest, IsRefusedOnAnotherThreadAtOnce) {
  DnsResponder responder(Answering(Addresses({"192.0.2.1"})));
  NSLookup ns;
  AimAt(ns, responder);
  std::optional<std::string> error;
  std::thread other([&] { error = test::DescriptionOf([&] { ns.Query("www.corvane.test"); }); });
  other.join();
  EXPECT_EQ(error,
            "The object belongs to another thread: use it only on the thread that created it.");
  EXPECT_TRUE(responder.Queries().empty());
  EXPECT_TRUE(ns.Query("www.corvane.test"));  // on its own thread it works as ever
}

const std::string kWrongThread =
    "The object belongs to another thread: use it only on the thread that created it.";

TEST(NSLookupTest, EveryMemberRefusesAForeignThread) {
  NSLookup ns;
  ns.Server("127.0.0.1");
  ns.Timeout(3);
  struct Use {
    std::string what;
    std::function<void()> use;
  };
  std::vector<Use> uses;
  // Every member of the interface by name (the extension rows, which dispatch does not find,
  // are among the C++ members below)...
  for (const MemberInfo& m : NSLookup::TypeInformation().members) {
    if (m.extension) continue;
    const std::string name(m.name);
    switch (m.kind) {
      case MemberKind::PropertyGet:
        uses.push_back({"Get " + name, [&ns, name] { ns.Get(name); }});
        break;
      case MemberKind::PropertyPut:
        uses.push_back({"Put " + name, [&ns, name] { ns.Put(name, Value(2)); }});
        break;
      case MemberKind::Method:
        uses.push_back({"Call " + name, [&ns, name] { ns.Call(name, {"www.corvane.test"}); }});
        break;
    }
  }
  // ...and every C++ member.
  const std::vector<Use> direct = {
      {"SimpleResults()", [&] { ns.SimpleResults(); }},
      {"SimpleResults(v)", [&] { ns.SimpleResults(false); }},
      {"QueryType()", [&] { ns.QueryType(); }},
      {"QueryType(v)", [&] { ns.QueryType(2); }},
      {"QueryClass()", [&] { ns.QueryClass(); }},
      {"QueryClass(v)", [&] { ns.QueryClass(2); }},
      {"Server()", [&] { ns.Server(); }},
      {"Server(v)", [&] { ns.Server("192.0.2.9"); }},
      {"Result()", [&] { ns.Result(); }},
      {"Timeout()", [&] { ns.Timeout(); }},
      {"Timeout(v)", [&] { ns.Timeout(9); }},
      {"Query(c)", [&] { ns.Query("www.corvane.test"); }},
      {"ServerPort()", [&] { ns.ServerPort(); }},
      {"ServerPort(p)", [&] { ns.ServerPort(5353); }},
      {"LocalPort()", [&] { ns.LocalPort(); }},
      {"QueryIdentifier()", [&] { ns.QueryIdentifier(); }},
      {"LastDecodeError()", [&] { ns.LastDecodeError(); }},
      {"AnswerDatagram()", [&] { ns.AnswerDatagram(); }},
      {"AnswerHeader()", [&] { ns.AnswerHeader(); }},
      {"AllTypes()", [&] { ns.AllTypes(); }},
      {"AllTypes(v)", [&] { ns.AllTypes(true); }},
      {"TcpFallback()", [&] { ns.TcpFallback(); }},
      {"TcpFallback(v)", [&] { ns.TcpFallback(true); }},
      {"UseTcp()", [&] { ns.UseTcp(); }},
      {"UseTcp(v)", [&] { ns.UseTcp(true); }},
      {"EdnsBufferSize()", [&] { ns.EdnsBufferSize(); }},
      {"EdnsBufferSize(v)", [&] { ns.EdnsBufferSize(1232); }},
      {"DnssecOk()", [&] { ns.DnssecOk(); }},
      {"DnssecOk(v)", [&] { ns.DnssecOk(true); }},
      {"AnswerTruncated()", [&] { ns.AnswerTruncated(); }},
  };
  uses.insert(uses.end(), direct.begin(), direct.end());

  std::vector<std::optional<int>> numbers(uses.size());
  std::vector<std::string> descriptions(uses.size());
  std::thread other([&] {
    for (std::size_t i = 0; i < uses.size(); ++i) {
      numbers[i] = test::ErrorOf(uses[i].use);
      descriptions[i] = test::DescriptionOf(uses[i].use);
    }
  });
  other.join();
  for (std::size_t i = 0; i < uses.size(); ++i) {
    EXPECT_EQ(numbers[i], 1) << uses[i].what;
    EXPECT_EQ(descriptions[i], kWrongThread) << uses[i].what;
  }
  // Nothing was let through.
  EXPECT_TRUE(ns.SimpleResults());
  EXPECT_EQ(ns.QueryType(), 1);
  EXPECT_EQ(ns.QueryClass(), 1);
  EXPECT_EQ(ns.Server(), "127.0.0.1");
  EXPECT_EQ(ns.Timeout(), 3);
  EXPECT_EQ(ns.ServerPort(), 53);
  EXPECT_EQ(ns.QueryIdentifier(), -1);
  EXPECT_FALSE(ns.AllTypes() || ns.TcpFallback() || ns.UseTcp() || ns.DnssecOk());
  EXPECT_EQ(ns.EdnsBufferSize(), 0);
}

TEST(NSLookupTest, AForeignThreadIsRefusedWhileAQueryWaits) {
  // The answer comes late, so the other thread's uses fall inside the wait: each would race the
  // handler that replaces the result, or the query that reads the server text.
  DnsResponder responder([](std::string_view q) {
    return std::vector<ScriptedReply>{{AnswerTo(q, Addresses({"192.0.2.1"})), 300ms}};
  });
  NSLookup ns;
  AimAt(ns, responder);
  const std::vector<std::function<void()>> uses = {
      [&] { ns.Get("Server"); },
      [&] { ns.Put("Server", "192.0.2.9"); },
      [&] { ns.Get("Result"); },
      [&] { ns.Result(); },
      [&] { ns.Put("Timeout", 0); },
      [&] { ns.Server(); },
      [&] { ns.Put("SimpleResults", false); },
  };
  std::atomic<bool> stop{false};
  int refused_while_waiting = 0, let_through = 0, other_errors = 0;
  std::thread other([&] {
    const auto give_up = std::chrono::steady_clock::now() + 5s;
    while (responder.Queries().empty() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(1ms);
    }
    while (!stop) {
      for (const auto& use : uses) {
        const bool waiting = responder.RepliesSent() == 0;  // the answer has not gone out yet
        try {
          use();
          ++let_through;
        } catch (const Error& e) {
          if (e.number() != 1 || e.description() != kWrongThread) {
            ++other_errors;
          } else if (waiting) {
            ++refused_while_waiting;
          }
        }
      }
    }
  });
  ASSERT_TRUE(ns.Query("www.corvane.test"));
  stop = true;
  other.join();
  EXPECT_EQ(let_through, 0);
  EXPECT_EQ(other_errors, 0);
  EXPECT_GT(refused_while_waiting, 0);
  EXPECT_EQ(ns.Result().ToText(), "192.0.2.1");
  EXPECT_EQ(ns.Server(), DnsResponder::kAddress);
  EXPECT_EQ(ns.Timeout(), 5);
}

TEST(NSLookupTest, EveryQueryGoesOutFromAFreshRandomPort) {
  DnsResponder responder(Answering(Addresses({"192.0.2.1"})));
  NSLookup ns;
  AimAt(ns, responder);
  constexpr int kQueries = 300;
  std::vector<int> ports;
  for (int i = 0; i < kQueries; ++i) {
    ASSERT_TRUE(ns.Query("www.corvane.test")) << i;
    ports.push_back(ns.LocalPort());
  }
  const std::vector<test::ReceivedQuery> queries = responder.Queries();
  ASSERT_EQ(queries.size(), static_cast<std::size_t>(kQueries));
  int upper_half = 0, small_steps = 0;
  for (int i = 0; i < kQueries; ++i) {
    // LocalPort() tells the port the query went out from.
    EXPECT_EQ(queries[i].sender_port, ports[i]) << i;
    EXPECT_GE(ports[i], 1024) << i;
    EXPECT_LE(ports[i], 65535) << i;
    upper_half += ports[i] >= 1024 + 64512 / 2;
    // The next port is bound while the last one is still held, so two in a row always differ.
    if (i > 0) {
      EXPECT_NE(ports[i], ports[i - 1]) << i;
      if (ports[i] > ports[i - 1] && ports[i] - ports[i - 1] <= 8) ++small_steps;
    }
  }
  // Drawn, not counted: the whole range is used about evenly, hardly a port comes twice, and
  // the system's sequential choice (small steps up) does not show.
  EXPECT_GT(upper_half, kQueries * 3 / 10);
  EXPECT_LT(upper_half, kQueries * 7 / 10);
  EXPECT_GT(std::set<int>(ports.begin(), ports.end()).size(),
            static_cast<std::size_t>(kQueries * 95 / 100));
  EXPECT_LT(small_steps, 3);
}

// The sockets this process holds open.
int OpenSockets() {
  int sockets = 0;
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  while (const dirent* entry = ::readdir(fds)) {
    char target[64] = {};
    const std::string path = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string_view(target, static_cast<std::size_t>(n)).starts_with("socket:")) {
      ++sockets;
    }
  }
  ::closedir(fds);
  return sockets;
}

TEST(NSLookupTest, ALookupThatAsksOnceOpensOnlyItsQuerysSocket) {
  DnsResponder responder(Answering(Addresses({"192.0.2.1"})));
  const int before = OpenSockets();
  ASSERT_GE(before, 0);
  NSLookup ns;
  AimAt(ns, responder);
  const std::int32_t created = ns.LocalPort();
  ASSERT_TRUE(ns.Query("www.corvane.test"));
  // The port held since creation, which a scan may have found, carries no query, and closes as
  // the query ends; the query's own socket stays open to drop late copies of its answer, and
  // none is prepared for a query that may never come.
  EXPECT_NE(ns.LocalPort(), created);
  EXPECT_EQ(responder.Queries().front().sender_port, ns.LocalPort());
  EXPECT_EQ(OpenSockets(), before + 1);
  // Asked again, the object prepares the next socket while it waits.
  const std::int32_t first = ns.LocalPort();
  ASSERT_TRUE(ns.Query("www.corvane.test"));
  EXPECT_NE(ns.LocalPort(), first);
  EXPECT_EQ(responder.Queries().back().sender_port, ns.LocalPort());
}

TEST(NSLookupTest, ShortNumericCriteriaFailBeforeSending) {
  DnsResponder responder(Answering({}));
  NSLookup ns;
  AimAt(ns, responder);
  for (const char* criteria : {"1.2.3", "", "7"}) {
    EXPECT_EQ(test::ErrorOf([&] { ns.Query(criteria); }), 9) << '"' << criteria << '"';
  }
  // The reverse name is built before the server is checked.
  ns.Server("");
  EXPECT_EQ(test::ErrorOf([&] { ns.Query("1.2.3"); }), 9);
  // Object mode builds no reverse name.
  AimAt(ns, responder);
  ns.SimpleResults(false);
  EXPECT_TRUE(ns.Query("1.2.3"));
  ASSERT_EQ(responder.Queries().size(), 1u);
}

TEST(NSLookupTest, TheServerIsCheckedBeforeTheQuestionIsEncoded) {
  // A label of 256 characters has no length byte: its failure comes with the bytes, which are
  // built only once the query is known to have somewhere to go.
  const std::string unencodable = std::string(256, 'a') + ".corvane.test";
  DnsResponder responder(Answering({}));
  for (bool simple : {true, false}) {
    NSLookup ns;
    ns.SimpleResults(simple);
    EXPECT_EQ(test::DescriptionOf([&] { ns.Query(unencodable); }), "Server property not set.");
    AimAt(ns, responder);
    EXPECT_EQ(test::ErrorOf([&] { ns.Query(unencodable); }), 5);
  }
  EXPECT_TRUE(responder.Queries().empty());
}

// An event source that is always ready and counts its deliveries.
class CountingSource : public automation::EventSource {
 public:
  CountingSource() : fd_(::eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK)) {
    automation::EventPump::ThisThread().Add(this);
  }
  ~CountingSource() override {
    automation::EventPump::ThisThread().Remove(this);
    ::close(fd_);
  }
  int PollFd() const override { return fd_; }
  short PollEvents() const override { return POLLIN; }
  void OnReady(short) override { ++deliveries; }
  int deliveries = 0;

 private:
  int fd_;
};

TEST(NSLookupTest, TimeoutOfZeroOrLessSendsAndFailsWithoutLettingEventsRun) {
  DnsResponder responder(Answering(Addresses({"192.0.2.1"})));
  for (int timeout : {0, -1}) {
    NSLookup ns;
    AimAt(ns, responder);
    ns.Timeout(timeout);
    CountingSource other;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(test::DescriptionOf([&] { ns.Query("www.corvane.test"); }), kTimeoutExpired);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(other.deliveries, 0) << timeout;
    EXPECT_EQ(ns.Result().ToText(), "");
    PumpEvents();
    EXPECT_GT(other.deliveries, 0);  // the source itself works
  }
  EXPECT_TRUE(responder.WaitForRepliesSent(2, 5s));  // both datagrams were sent
}

TEST(NSLookupTest, ATimeoutOfOneSecondLastsOneSecond) {
  // A server that answers after 300 ms is always in time for a one-second timeout.
  DnsResponder slow([](std::string_view q) {
    return std::vector<ScriptedReply>{{AnswerTo(q, Addresses({"192.0.2.1"})), 300ms}};
  });
  NSLookup ns;
  AimAt(ns, slow);
  ns.Timeout(1);
  int timeouts = 0;
  for (int i = 0; i < 10; ++i) {
    try {
      ns.Query("www.corvane.test");
    } catch (const Error&) {
      ++timeouts;
    }
  }
  EXPECT_EQ(timeouts, 0);

  // A server that never answers: the wait lasts the whole second, and not much more.
  DnsResponder silent([](std::string_view) { return std::vector<ScriptedReply>{}; });
  AimAt(ns, silent);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(test::DescriptionOf([&] { ns.Query("www.corvane.test"); }), kTimeoutExpired);
  const auto taken = std::chrono::steady_clock::now() - start;
  EXPECT_GE(taken, 1s);
  EXPECT_LT(taken, 2s);
}

TEST(NSLookupTest, SimpleAndObjectResultsFromALoopbackServer) {
  Sections s = Addresses({"192.0.2.1", "192.0.2.2"});
  s.additional.push_back(test::dns::Record(kQuestionName, 28, 1, 60, std::string(16, '\x20')));
  s.additional.push_back(ARecord(kQuestionName, "192.0.2.3"));
  DnsResponder responder(Answering(s));
  NSLookup ns;
  AimAt(ns, responder);
  EXPECT_EQ(ns.Call("Query", {"www.corvane.test"}).ToBool(), true);
  EXPECT_EQ(ns.Get("Result").ToText(), "192.0.2.1,192.0.2.2");

  ns.SimpleResults(false);
  ASSERT_TRUE(ns.Query("www.corvane.test"));
  const Value result = ns.Result();
  std::shared_ptr<Collection> records = CollectionOf(result);
  ASSERT_NE(records, nullptr);
  // The AAAA record in the additional section is stepped over.
  ASSERT_EQ(records->Count(), 3);
  auto last = std::dynamic_pointer_cast<NS_ResourceRecord>(records->Item(3).ToObject());
  EXPECT_EQ(last->RDATA().ToObject()->Get("ADDRESS").ToText(), "192.0.2.3");
  // Every read hands out the held collection itself.
  EXPECT_EQ(ns.Result().ToObject(), result.ToObject());
  // Back in simple mode the held value is handed out as it is.
  ns.SimpleResults(true);
  EXPECT_EQ(ns.Result().ToObject(), result.ToObject());
}

TEST(NSLookupTest, KeepsTheAcceptedAnswerForItsHeader) {
  // A server failure and a missing name give the same result; only the header tells them apart.
  bool first = true;
  Sections failure;
  failure.rcode = 2;  // SERVFAIL
  failure.flags |= test::dns::kFlagTC;
  DnsResponder responder([&](std::string_view q) {
    std::vector<ScriptedReply> replies;
    if (first) replies.push_back({AnswerTo(q, failure)});
    first = false;
    return replies;
  });
  NSLookup ns;
  EXPECT_EQ(ns.AnswerDatagram(), nullptr);
  EXPECT_EQ(ns.AnswerHeader(), nullptr);
  AimAt(ns, responder);
  ASSERT_TRUE(ns.Query("www.corvane.test"));
  EXPECT_EQ(ns.Result().ToText(), "Non-existent domain");
  ASSERT_NE(ns.AnswerDatagram(), nullptr);
  EXPECT_EQ(IdOf(*ns.AnswerDatagram()), ns.QueryIdentifier());
  const auto header = ns.AnswerHeader();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->RCODE(), 2);
  EXPECT_EQ(header->TC(), 1);
  EXPECT_EQ(header->QR(), 1);
  EXPECT_EQ(static_cast<std::uint16_t>(header->ID()), ns.QueryIdentifier());  // the same 16 bits
  EXPECT_NE(ns.AnswerHeader(), header);  // each call decodes a header of its own

  // The second query goes unanswered: no answer of an earlier query stays behind.
  ns.Timeout(1);
  EXPECT_EQ(test::DescriptionOf([&] { ns.Query("www.corvane.test"); }), kTimeoutExpired);
  EXPECT_EQ(ns.AnswerDatagram(), nullptr);
  EXPECT_EQ(ns.AnswerHeader(), nullptr);
}

TEST(NSLookupTest, AcceptsAHostNameAsServer) {
  DnsResponder responder(Answering(Addresses({"192.0.2.1"})));
  NSLookup ns;
  ns.Server("localhost");
  ns.ServerPort(responder.Port());
  ns.Timeout(3);
  ASSERT_TRUE(ns.Query("www.corvane.test"));
  EXPECT_EQ(ns.Result().ToText(), "192.0.2.1");
}

// A datagram that must be dropped, sent just before the real answer.
struct Intruder {
  const char* what;
  std::function<ScriptedReply(std::string_view query)> make;
  std::optional<int> decode_error;  // what LastDecodeError() then reports
};

const Sections kForged = Addresses({"192.0.2.66"});

// The query's bytes with one byte changed.
std::string WithByte(std::string_view q, std::size_t at, char value) {
  std::string out(q);
  out[at] = value;
  return out;
}

// An answer to another question: the query with its name, type or class changed at `at`.
ScriptedReply AnswerToOtherQuestion(std::string_view q, std::size_t at, char value) {
  return ScriptedReply{AnswerTo(WithByte(q, at, value), kForged)};
}

// An error answer with the query's identifier, no question and one address record for a name
// that was never asked.
ScriptedReply ForgedErrorAnswer(std::string_view q, std::uint16_t rcode) {
  return ScriptedReply{test::dns::Header(IdOf(q),
                                         static_cast<std::uint16_t>(test::dns::kFlagQR | rcode), 0,
                                         1, 0, 0) +
                       ARecord(test::dns::Name("forged.corvane.test"), "6.6.6.6")};
}

std::vector<Intruder> Intruders() {
  // The queries are for www.corvane.test, type 1, class 1: the name's first letter is at 13, the
  // type's low byte at 31, the class's at 33.
  return {
      {"another identifier",
       [](std::string_view q) { return ScriptedReply{AnswerWithId(IdOf(q) + 1, q, kForged)}; },
       {}},
      {"the server's port on another address",
       [](std::string_view q) {
         return ScriptedReply{AnswerTo(q, kForged), 0ms, ReplySource::kOtherAddress};
       },
       {}},
      {"another port on the server's address",
       [](std::string_view q) {
         return ScriptedReply{AnswerTo(q, kForged), 0ms, ReplySource::kOtherPort};
       },
       {}},
      {"QR clear: a query, not a response",
       [](std::string_view q) {
         Sections s = kForged;
         s.flags = test::dns::kFlagRD;
         return ScriptedReply{AnswerTo(q, s)};
       },
       {}},
      {"another name", [](std::string_view q) { return AnswerToOtherQuestion(q, 13, 'x'); }, {}},
      {"another type", [](std::string_view q) { return AnswerToOtherQuestion(q, 31, 28); }, {}},
      {"another class", [](std::string_view q) { return AnswerToOtherQuestion(q, 33, 3); }, {}},
      {"a name one label longer",
       [](std::string_view q) {
         std::string other = std::string(q.substr(0, 12)) + "\x01x" + std::string(q.substr(12));
         return ScriptedReply{AnswerTo(other, kForged)};
       },
       {}},
      {"no question and no error",
       [](std::string_view q) {
         std::string a = AnswerTo(q, kForged);
         a[5] = 0;  // QDCOUNT 0; the question's bytes stay where the records would start
         return ScriptedReply{a};
       },
       {}},
      {"two questions",
       [](std::string_view q) {
         std::string a = test::dns::Header(IdOf(q), test::dns::kFlagQR, 2, 0, 0, 0) +
                         std::string(q.substr(12)) + std::string(q.substr(12));
         return ScriptedReply{a};
       },
       {}},
      {"garbage from the server",
       [](std::string_view) { return ScriptedReply{"\x12\x34\x81"}; },
       {}},
      {"an empty datagram from the server", [](std::string_view) { return ScriptedReply{""}; }, {}},
      {"fewer records than counted",
       [](std::string_view q) {
         std::string a = AnswerTo(q, kForged);
         a[7] = 2;  // ANCOUNT 2, one record
         return ScriptedReply{a};
       },
       {}},
      {"counts past the signed 16-bit fields",
       [](std::string_view q) {
         std::string a = AnswerTo(q, kForged);
         a[10] = '\x80';  // ARCOUNT 32768
         return ScriptedReply{a};
       },
       {}},
      {"a record that runs past the end",
       [](std::string_view q) {
         std::string a = AnswerTo(q, kForged);
         a.resize(a.size() - 1);
         return ScriptedReply{a};
       },
       {}},
      // An error answer needs no question, but then it may hold no records: otherwise a forger
      // who knows neither the name nor the type could plant one.
      {"no question, SERVFAIL and a record for another name",
       [](std::string_view q) { return ForgedErrorAnswer(q, 2); },
       {}},
      {"no question, NXDOMAIN and a record for another name",
       [](std::string_view q) { return ForgedErrorAnswer(q, 3); },
       {}},
      {"no question, REFUSED and a record for another name",
       [](std::string_view q) { return ForgedErrorAnswer(q, 5); },
       {}},
      {"no question, RCODE 15 and a record for another name",
       [](std::string_view q) { return ForgedErrorAnswer(q, 15); },
       {}},
      {"another OPCODE (NOTIFY)",
       [](std::string_view q) {
         Sections s = kForged;
         s.flags |= 4 << 11;
         return ScriptedReply{AnswerTo(q, s)};
       },
       {}},
      // Past every test of the sender, identifier and question, the decoder still has the last
      // word.
      {"a record of class 255",
       [](std::string_view q) {
         Sections s;
         s.answer.push_back(
             test::dns::Record(kQuestionName, 1, 255, 60, test::dns::Address("192.0.2.66")));
         return ScriptedReply{AnswerTo(q, s)};
       },
       1},
  };
}

TEST(NSLookupTest, TakesAnAnswerWhoseNameDiffersOnlyInLetterCase) {
  DnsResponder responder([](std::string_view q) {
    std::string asked(q);
    for (std::size_t i = 12; i < asked.size() - 4; ++i) {
      if (asked[i] >= 'a' && asked[i] <= 'z') asked[i] = static_cast<char>(asked[i] - 32);
    }
    return std::vector<ScriptedReply>{{AnswerTo(asked, Addresses({"192.0.2.1"}))}};
  });
  NSLookup ns;
  AimAt(ns, responder);
  ASSERT_TRUE(ns.Query("www.Corvane.test"));
  EXPECT_EQ(ns.Result().ToText(), "192.0.2.1");
}

TEST(NSLookupTest, TakesAnErrorAnswerWithoutAQuestion) {
  // Some servers answer FORMERR or REFUSED with an empty question section.
  for (std::uint16_t rcode : {1, 5}) {
    DnsResponder responder([rcode](std::string_view q) {
      return std::vector<ScriptedReply>{{test::dns::Header(
          IdOf(q), static_cast<std::uint16_t>(test::dns::kFlagQR | rcode), 0, 0, 0, 0)}};
    });
    NSLookup ns;
    AimAt(ns, responder);
    ASSERT_TRUE(ns.Query("www.corvane.test")) << rcode;
    EXPECT_EQ(ns.Result().ToText(), "Non-existent domain");
    EXPECT_EQ(ns.AnswerHeader()->RCODE(), rcode);
  }
}

TEST(NSLookupTest, DropsWhatIsNotTheAnswerAndKeepsWaiting) {
  for (const Intruder& intruder : Intruders()) {
    DnsResponder responder([&](std::string_view q) {
      return std::vector<ScriptedReply>{intruder.make(q),
                                        {AnswerTo(q, Addresses({"192.0.2.1"})), 150ms}};
    });
    NSLookup ns;
    AimAt(ns, responder);
    ASSERT_TRUE(ns.Query("www.corvane.test")) << intruder.what;
    EXPECT_EQ(ns.Result().ToText(), "192.0.2.1") << intruder.what;
    ASSERT_TRUE(responder.WaitForRepliesSent(2, 5s));
    if (intruder.decode_error) {
      ASSERT_TRUE(ns.LastDecodeError()) << intruder.what;
      EXPECT_EQ(ns.LastDecodeError()->number(), *intruder.decode_error) << intruder.what;
    } else {
      EXPECT_FALSE(ns.LastDecodeError()) << intruder.what;
    }
  }
}

TEST(NSLookupTest, OnlyIntrudersMeansTimeoutAndTheFormerResultStays) {
  for (const Intruder& intruder : Intruders()) {
    bool first = true;
    DnsResponder responder([&](std::string_view q) {
      std::vector<ScriptedReply> replies;
      if (first) {
        replies.push_back({AnswerTo(q, Addresses({"192.0.2.1"}))});
      } else {
        replies.push_back(intruder.make(q));
      }
      first = false;
      return replies;
    });
    NSLookup ns;
    AimAt(ns, responder);
    ASSERT_TRUE(ns.Query("www.corvane.test"));
    ns.Timeout(1);
    EXPECT_EQ(test::DescriptionOf([&] { ns.Query("www.corvane.test"); }), kTimeoutExpired)
        << intruder.what;
    EXPECT_EQ(ns.Result().ToText(), "192.0.2.1") << intruder.what;
  }
}

TEST(NSLookupTest, AnAnswerAfterTheTimeoutChangesNothing) {
  // Each query is answered 1.5 s late: the first query gives up after at most a second, so its
  // answer arrives while the second query waits, with the first query's identifier.
  DnsResponder responder([](std::string_view q) {
    const bool first = q.find("first") != std::string_view::npos;
    return std::vector<ScriptedReply>{
        {AnswerTo(q, Addresses({first ? "192.0.2.1" : "192.0.2.2"})), 1500ms}};
  });
  NSLookup ns;
  AimAt(ns, responder);
  ns.Timeout(1);
  EXPECT_EQ(test::DescriptionOf([&] { ns.Query("first.corvane.test"); }), kTimeoutExpired);
  ns.Timeout(5);
  ASSERT_TRUE(ns.Query("second.corvane.test"));
  EXPECT_EQ(ns.Result().ToText(), "192.0.2.2");
  EXPECT_TRUE(responder.WaitForRepliesSent(2, 1s));  // the late answer did go out
}

TEST(NSLookupTest, AnAnswerWhileNoQueryWaitsChangesNothing) {
  // The late answer carries the identifier of the last query and comes from the server, but it
  // arrives while the host application lets events run between calls.
  DnsResponder responder([](std::string_view q) {
    return std::vector<ScriptedReply>{{AnswerTo(q, Addresses({"192.0.2.1"})), 1500ms}};
  });
  for (bool simple : {true, false}) {
    NSLookup ns;
    AimAt(ns, responder);
    ns.SimpleResults(simple);
    ns.Timeout(1);
    const std::size_t sent_before = responder.RepliesSent();
    EXPECT_EQ(test::DescriptionOf([&] { ns.Query("www.corvane.test"); }), kTimeoutExpired);
    ASSERT_TRUE(responder.WaitForRepliesSent(sent_before + 1, 5s));
    PumpFor(100ms);
    ns.SimpleResults(true);
    EXPECT_TRUE(ns.Result().IsText()) << simple;
    EXPECT_EQ(ns.Result().ToText(), "") << simple;
  }
}

// An always-ready event source that runs an action on its first delivery.
class OnceSource : public automation::EventSource {
 public:
  explicit OnceSource(std::function<void()> action)
      : action_(std::move(action)), fd_(::eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK)) {
    automation::EventPump::ThisThread().Add(this);
  }
  ~OnceSource() override {
    automation::EventPump::ThisThread().Remove(this);
    ::close(fd_);
  }
  int PollFd() const override { return fd_; }
  short PollEvents() const override { return POLLIN; }
  void OnReady(short) override {
    if (std::exchange(fired_, true)) return;
    action_();
  }

 private:
  std::function<void()> action_;
  int fd_;
  bool fired_ = false;
};

TEST(NSLookupTest, AnUnreachableServerMeansATimeoutAndHidesNoLaterAnswer) {
  // A port that nobody holds: the query comes back as an ICMP port unreachable, which the
  // connected socket reports on its next read.
  int port = 0;
  {
    test::RawSocket gone(AF_INET, SOCK_DGRAM);
    port = gone.BindV4(DnsResponder::kAddress);
  }
  NSLookup ns;
  ns.Server(DnsResponder::kAddress);
  ns.ServerPort(static_cast<std::uint16_t>(port));
  ns.Timeout(1);
  const auto start = std::chrono::steady_clock::now();
  test::ExpectError([&] { ns.Query("www.corvane.test"); }, 1, kTimeoutExpired);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);

  // Somebody takes the port during the next wait and answers: the notice that the query drew is
  // read past, and the answer behind it is taken.
  ns.Timeout(3);
  std::optional<test::RawSocket> late;
  OnceSource answer_late([&] {
    late.emplace(AF_INET, SOCK_DGRAM);
    ASSERT_EQ(late->BindV4(DnsResponder::kAddress, port), port);
    const std::string query =
        resolver::QueryMessage(ns.QueryIdentifier(), "www.corvane.test", true, 1, 1).Wire();
    late->SendTo(AnswerTo(query, Addresses({"192.0.2.7"})), DnsResponder::kAddress, ns.LocalPort());
  });
  ASSERT_TRUE(ns.Query("www.corvane.test"));
  EXPECT_EQ(ns.Result().ToText(), "192.0.2.7");
}

TEST(NSLookupTest, AQueryStartedDuringAWaitLeavesTheOuterWaitItsOwnAnswer) {
  // The outer query's answer comes late, the inner one's at once.
  DnsResponder responder([](std::string_view q) {
    const bool outer = q.find("outer") != std::string_view::npos;
    return std::vector<ScriptedReply>{
        {AnswerTo(q, Addresses({outer ? "192.0.2.1" : "192.0.2.2"})), outer ? 1000ms : 0ms}};
  });
  NSLookup ns;
  AimAt(ns, responder);
  std::string inner_result;
  OnceSource other([&] {
    ASSERT_TRUE(ns.Query("inner.corvane.test"));
    inner_result = ns.Result().ToText();
  });
  ASSERT_TRUE(ns.Query("outer.corvane.test"));
  EXPECT_EQ(inner_result, "192.0.2.2");
  EXPECT_EQ(ns.Result().ToText(), "192.0.2.1");
  EXPECT_EQ(responder.RepliesSent(), 2u);
}

TEST(NSLookupTest, TakesOneAnswerPerQuery) {
  // The same identifier twice: the copy that comes second is dropped, inside a later wait or
  // outside any.
  DnsResponder responder([](std::string_view q) {
    return std::vector<ScriptedReply>{{AnswerTo(q, Addresses({"192.0.2.1"}))},
                                      {AnswerTo(q, Addresses({"192.0.2.99"})), 20ms}};
  });
  NSLookup ns;
  AimAt(ns, responder);
  ASSERT_TRUE(ns.Query("www.corvane.test"));
  ASSERT_TRUE(responder.WaitForRepliesSent(2, 5s));
  PumpFor(100ms);
  EXPECT_EQ(ns.Result().ToText(), "192.0.2.1");
}

TEST(NSLookupTest, AFloodOfJunkBeforeEachAnswerLosesNoAnswer) {
  std::uint32_t seed = 1;
  DnsResponder responder([&seed](std::string_view q) {
    return test::JunkThenAnswer(q, AnswerTo(q, Addresses({"192.0.2.1"})), 1000, seed++);
  });
  NSLookup ns;
  AimAt(ns, responder);
  ns.Timeout(2);
  int answered = 0;
  for (int i = 0; i < 50; ++i) {
    try {
      answered += ns.Query("www.corvane.test") ? 1 : 0;
    } catch (const Error& e) {
      ADD_FAILURE() << i << ": " << e.description();
    }
    EXPECT_EQ(ns.Result().ToText(), "192.0.2.1");
  }
  EXPECT_EQ(answered, 50);
}

// Raises this process's limit of open descriptors to at least `wanted`; false when it cannot.
bool RaiseDescriptorLimit(rlim_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= wanted) return true;
  if (limit.rlim_max < wanted) return false;
  limit.rlim_cur = wanted;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

TEST(NSLookupTest, ThousandsAliveAtOnceAllFindAPortWhileOthersAreHeld) {
  constexpr int kResolvers = 3000, kHeld = 300;
  if (!RaiseDescriptorLimit(kResolvers + kHeld + 200)) GTEST_SKIP() << "too few descriptors";
  // Ports held by the test itself, on every address, as other programs would hold them.
  std::vector<int> held;
  std::set<int> held_ports;
  std::mt19937 random(7);
  while (held.size() < kHeld) {
    const int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    const int off = 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_addr = in6addr_any;
    const int port = 1024 + static_cast<int>(random() % 64512);
    any.sin6_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
      ::close(fd);
      continue;
    }
    held.push_back(fd);
    held_ports.insert(port);
  }
  std::vector<std::unique_ptr<NSLookup>> resolvers;
  std::set<int> ports;
  int failed = 0;
  for (int i = 0; i < kResolvers; ++i) {
    try {
      resolvers.push_back(std::make_unique<NSLookup>());
      ports.insert(resolvers.back()->LocalPort());
    } catch (const Error& e) {
      ++failed;
    }
  }
  for (int fd : held) ::close(fd);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(ports.size(), resolvers.size());  // one port each
  for (int port : ports) EXPECT_EQ(held_ports.count(port), 0u) << port;
}

// A DNS server on ::1 that answers every query with one address.
class Ipv6Responder {
 public:
  Ipv6Responder() : fd_(::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    socklen_t length = sizeof address;
    bound_ = fd_ >= 0 &&
             ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
             ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    port_ = ntohs(address.sin6_port);
    if (bound_) thread_ = std::thread([this] { Serve(); });
  }
  ~Ipv6Responder() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  Ipv6Responder(const Ipv6Responder&) = delete;
  Ipv6Responder& operator=(const Ipv6Responder&) = delete;

  bool bound() const noexcept { return bound_; }
  std::uint16_t port() const noexcept { return port_; }

 private:
  void Serve() {
    std::string buffer(65536, '\0');
    for (;;) {
      sockaddr_in6 from{};
      socklen_t from_length = sizeof from;
      const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                   reinterpret_cast<sockaddr*>(&from), &from_length);
      if (n <= 0) return;
      const std::string answer = AnswerTo(
          std::string_view(buffer.data(), static_cast<std::size_t>(n)), Addresses({"192.0.2.6"}));
      ::sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from),
               from_length);
    }
  }

  int fd_;
  bool bound_ = false;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

TEST(NSLookupTest, AsksAServerOnIpv6Loopback) {
  Ipv6Responder server;
  if (!server.bound()) GTEST_SKIP() << "no ::1 on this machine";
  NSLookup ns;
  ns.Server("::1");
  ns.ServerPort(server.port());
  ns.Timeout(2);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(ns.Query("www.corvane.test"));
    EXPECT_EQ(ns.Result().ToText(), "192.0.2.6");
  }
}

// ---- servers given by name, in a network of the test's own ----

constexpr std::string_view kHosts = "127.0.0.1 near.test\n";

// The test's name server at 127.0.0.1:53, served by this thread's pump: it hears and answers only
// while the thread lets events run, so what it was asked tells what the resolver looked up and
// when. It knows one name: a question for its address is answered with `address`, any other
// question about it with no records, and every other name does not exist. Without an address it
// answers nothing.
class PumpedNameServer : public automation::EventSource {
 public:
  PumpedNameServer(std::string name, std::optional<std::string> address)
      : name_(test::dns::Name(name)), address_(std::move(address)) {
    EXPECT_EQ(socket_.BindV4("127.0.0.1", 53), 53);
    automation::EventPump::ThisThread().Add(this);
  }
  ~PumpedNameServer() override { automation::EventPump::ThisThread().Remove(this); }
  PumpedNameServer(const PumpedNameServer&) = delete;
  PumpedNameServer& operator=(const PumpedNameServer&) = delete;

  // How often the address of `name` was asked for: once per lookup of it.
  int LookupsOf(std::string_view name) const {
    const std::string question = test::dns::Question(name, 1);
    return static_cast<int>(std::count_if(heard_.begin(), heard_.end(), [&](const auto& q) {
      return q.compare(12, question.size(), question) == 0;
    }));
  }

  int PollFd() const override { return socket_.fd(); }
  short PollEvents() const override { return POLLIN; }
  void OnReady(short) override {
    std::string query(512, '\0');
    sockaddr_storage from{};
    socklen_t from_length = sizeof from;
    const ssize_t n = ::recvfrom(socket_.fd(), query.data(), query.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &from_length);
    if (n < 12) return;
    query.resize(static_cast<std::size_t>(n));
    heard_.push_back(query);
    if (!address_) return;
    Sections s;
    if (query.compare(12, name_.size(), name_) != 0) {
      s.rcode = test::dns::kRcodeNameError;
    } else if (query.compare(12 + name_.size(), 2, test::dns::Word16(1)) == 0) {
      s.answer.push_back(ARecord(kQuestionName, *address_));
    }
    const std::string answer = AnswerTo(query, s);
    ::sendto(socket_.fd(), answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from),
             from_length);
  }

 private:
  std::string name_;  // in wire form
  std::optional<std::string> address_;
  test::RawSocket socket_{AF_INET, SOCK_DGRAM};
  std::vector<std::string> heard_;
};

// Another event source of the thread: a timer firing every 20 ms, counting its deliveries.
class Ticker : public automation::EventSource {
 public:
  Ticker() : fd_(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {
    const itimerspec every{{0, 20'000'000}, {0, 20'000'000}};
    ::timerfd_settime(fd_, 0, &every, nullptr);
    automation::EventPump::ThisThread().Add(this);
  }
  ~Ticker() override {
    automation::EventPump::ThisThread().Remove(this);
    ::close(fd_);
  }
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;
  int PollFd() const override { return fd_; }
  short PollEvents() const override { return POLLIN; }
  void OnReady(short) override {
    std::uint64_t expirations = 0;
    if (::read(fd_, &expirations, sizeof expirations) == sizeof expirations) ++ticks;
  }
  int ticks = 0;

 private:
  int fd_;
};

double SecondsTaken(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(NSLookupNames, ANameThatIsNotAnsweredEndsInTimeoutExpiredWhileOtherEventsRun) {
  if (!test::RunInOwnNetwork(kHosts)) return;
  PumpedNameServer silent("slow.test", std::nullopt);
  DnsResponder responder(Answering(Addresses({"192.0.2.1"})));
  NSLookup ns;
  ns.Server("slow.test");
  ns.ServerPort(responder.Port());
  ns.Timeout(1);
  const std::int32_t created_port = ns.LocalPort();
  Ticker other;
  const double taken = SecondsTaken(
      [&] { test::ExpectError([&] { ns.Query("www.corvane.test"); }, 1, kTimeoutExpired); });
  EXPECT_GE(taken, 1.0);
  EXPECT_LT(taken, 2.0);
  EXPECT_GT(other.ticks, 20);  // about 50 in the second
  EXPECT_EQ(silent.LookupsOf("slow.test"), 1);
  // Nothing was sent: no query socket was even taken.
  EXPECT_EQ(ns.LocalPort(), created_port);

  // The next query waits on the lookup still under way instead of starting another; with
  // Timeout 0 it lets no event run.
  ns.Timeout(0);
  const int ticks = other.ticks;
  EXPECT_LT(SecondsTaken([&] {
              test::ExpectError([&] { ns.Query("www.corvane.test"); }, 1, kTimeoutExpired);
            }),
            0.5);
  EXPECT_EQ(other.ticks, ticks);
  ns.Timeout(1);
  EXPECT_GE(SecondsTaken([&] {
              test::ExpectError([&] { ns.Query("www.corvane.test"); }, 1, kTimeoutExpired);
            }),
            1.0);
  EXPECT_EQ(silent.LookupsOf("slow.test"), 1);
  EXPECT_TRUE(responder.Queries().empty());
}

TEST(NSLookupNames, ANameFromTheHostsFileIsAskedAndAnswered) {
  if (!test::RunInOwnNetwork(kHosts)) return;
  DnsResponder responder(Answering(Addresses({"192.0.2.1"})));
  NSLookup ns;
  ns.Server("near.test");
  ns.ServerPort(responder.Port());
  ns.Timeout(3);
  ASSERT_TRUE(ns.Query("www.corvane.test"));
  EXPECT_EQ(ns.Result().ToText(), "192.0.2.1");
  ASSERT_EQ(responder.Queries().size(), 1u);
  EXPECT_EQ(responder.Queries()[0].sender_port, ns.LocalPort());

  // Found already, the name is as good as an address: Timeout 0 sends and fails at once,
  // letting no event run.
  ns.Timeout(0);
  CountingSource other;
  EXPECT_EQ(test::DescriptionOf([&] { ns.Query("www.corvane.test"); }), kTimeoutExpired);
  EXPECT_EQ(other.deliveries, 0);
  EXPECT_TRUE(responder.WaitForRepliesSent(2, 5s));
}

TEST(NSLookupNames, ANameThatDoesNotExistRaisesHostNotFoundAsSoonAsThatIsKnown) {
  if (!test::RunInOwnNetwork(kHosts)) return;
  PumpedNameServer names("ns.test", "127.0.0.1");
  DnsResponder responder(Answering(Addresses({"192.0.2.1"})));
  NSLookup ns;
  ns.Server("absent.test");
  ns.ServerPort(responder.Port());
  ns.Timeout(5);
  for (int lookups = 1; lookups <= 2; ++lookups) {
    EXPECT_LT(SecondsTaken([&] {
                test::ExpectError([&] { ns.Query("www.corvane.test"); },
                                  errors::socket::kHostNotFound.number,
                                  errors::socket::kHostNotFound.description);
              }),
              2.0);
    // Not kept: the next query asks again, as the name may exist by then.
    EXPECT_EQ(names.LookupsOf("absent.test"), lookups);
  }
  EXPECT_TRUE(responder.Queries().empty());
  EXPECT_EQ(ns.Result().ToText(), "");
}

TEST(NSLookupNames, TheServerIsLookedUpOncePerChangeOfServerOrServerPort) {
  if (!test::RunInOwnNetwork(kHosts)) return;
  PumpedNameServer names("ns.test", "127.0.0.1");
  DnsResponder first(Answering(Addresses({"192.0.2.1"})));
  DnsResponder second(Answering(Addresses({"192.0.2.2"})));
  NSLookup ns;
  ns.Server("ns.test");
  ns.ServerPort(first.Port());
  // Timeout 0 lets no event run: the lookup has begun, but its name server has not even been
  // heard yet, and nothing is sent.
  ns.Timeout(0);
  EXPECT_EQ(test::DescriptionOf([&] { ns.Query("www.corvane.test"); }), kTimeoutExpired);
  EXPECT_EQ(names.LookupsOf("ns.test"), 0);

  // The next query takes that lookup up; the ones after it use its address.
  ns.Timeout(3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(ns.Query("www.corvane.test")) << i;
    EXPECT_EQ(ns.Result().ToText(), "192.0.2.1") << i;
  }
  EXPECT_EQ(first.Queries().size(), 3u);
  EXPECT_EQ(names.LookupsOf("ns.test"), 1);

  struct Step {
    const char* change;
    std::function<void()> apply;
    const char* answer;
    int lookups;  // in all, after the step's query
  };
  const Step steps[] = {
      {"the same text and port written again",
       [&] {
         ns.Server("ns.test");
         ns.ServerPort(first.Port());
       },
       "192.0.2.1", 1},
      {"another port", [&] { ns.ServerPort(second.Port()); }, "192.0.2.2", 2},
      {"an address", [&] { ns.Server(DnsResponder::kAddress); }, "192.0.2.2", 2},
      {"the name again", [&] { ns.Server("ns.test"); }, "192.0.2.2", 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    step.apply();
    ASSERT_TRUE(ns.Query("www.corvane.test"));
    EXPECT_EQ(ns.Result().ToText(), step.answer);
    EXPECT_EQ(names.LookupsOf("ns.test"), step.lookups);
  }
}

TEST(NSLookupNames, AQueryStartedFromAHandlerWhileTheServerIsLookedUpKeepsEachToItsServer) {
  if (!test::RunInOwnNetwork(kHosts)) return;
  PumpedNameServer names("ns.test", "127.0.0.1");
  DnsResponder first(Answering(Addresses({"192.0.2.1"})));
  DnsResponder second(Answering(Addresses({"192.0.2.2"})));

  // The same server: the inner query waits on the lookup under way, and both are answered.
  {
    NSLookup ns;
    ns.Server("ns.test");
    ns.ServerPort(first.Port());
    std::string inner;
    OnceSource handler([&] {
      ASSERT_TRUE(ns.Query("inner.corvane.test"));
      inner = ns.Result().ToText();
    });
    ASSERT_TRUE(ns.Query("outer.corvane.test"));
    EXPECT_EQ(inner, "192.0.2.1");
    EXPECT_EQ(ns.Result().ToText(), "192.0.2.1");
    EXPECT_EQ(first.Queries().size(), 2u);
    EXPECT_EQ(names.LookupsOf("ns.test"), 1);
  }

  // The handler aims the resolver elsewhere: the inner query goes there, and the outer one still
  // to the server it was started for, which it looks up again.
  {
    NSLookup ns;
    ns.Server("ns.test");
    ns.ServerPort(first.Port());
    std::string inner;
    OnceSource handler([&] {
      ns.Server(DnsResponder::kAddress);
      ns.ServerPort(second.Port());
      ASSERT_TRUE(ns.Query("inner.corvane.test"));
      inner = ns.Result().ToText();
    });
    ASSERT_TRUE(ns.Query("outer.corvane.test"));
    EXPECT_EQ(inner, "192.0.2.2");
    EXPECT_EQ(ns.Result().ToText(), "192.0.2.1");
    EXPECT_EQ(first.Queries().size(), 3u);
    EXPECT_EQ(second.Queries().size(), 1u);
    // The abandoned lookup's thread runs on, and may ask only now.
    EXPECT_TRUE(test::PumpUntil([&] { return names.LookupsOf("ns.test") >= 3; }));
    EXPECT_EQ(names.LookupsOf("ns.test"), 3);
    // What the handler wrote stays, and the next query goes there.
    EXPECT_EQ(ns.Server(), DnsResponder::kAddress);
    ASSERT_TRUE(ns.Query("next.corvane.test"));
    EXPECT_EQ(ns.Result().ToText(), "192.0.2.2");
  }
}

}  // namespace
}  // namespace corvane

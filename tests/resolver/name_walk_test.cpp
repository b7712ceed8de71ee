// The one walk of names in wire form (corvane/codec/internal/name_walk.h) against hostile names,
// and the same names through what walks them: the public label reader the fronts print with,
// the answer check and the facts read from a message.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "corvane/codec/internal/name_walk.h"
#include "corvane/codec/wire_name.h"
#include "corvane/resolver/internal/answer_filter.h"
#include "corvane/resolver/message_facts.h"
#include "fixtures/dns_responder.h"

namespace corvane {
namespace {

namespace dns = test::dns;
using wire::WalkFault;

std::string Label(std::size_t length, char c) {
  return std::string(1, static_cast<char>(length)) + std::string(length, c);
}

struct Case {
  const char* what;
  std::string body;  // after a 12-byte header
  std::size_t at;    // where the name starts in the message
  WalkFault fault;   // of the walk with pointers followed
  std::vector<std::string> labels;
  // Where it ends where it stands, pointers not followed; nothing when that walk fails too.
  std::optional<std::size_t> end;
};

TEST(NameWalkTest, HostileNamesAreRefusedAndEveryOtherIsWalked) {
  const std::string longest = Label(63, 'a') + Label(63, 'b') + Label(63, 'c') + Label(61, 'd');
  const Case cases[] = {
      {"plain", "\1a\2bc" + std::string(1, '\0'), 12, WalkFault::kNone, {"a", "bc"}, 18},
      {"root", std::string(1, '\0'), 12, WalkFault::kNone, {}, 13},
      {"pointer back", std::string("\1x\0\1y\xC0\x0C", 7), 15, WalkFault::kNone, {"y", "x"}, 19},
      {"pointer forward", std::string("\xC0\x0E\1z\0", 5), 12, WalkFault::kNone, {"z"}, 14},
      {"pointer to itself", "\xC0\x0C", 12, WalkFault::kPointerLoop, {}, 14},
      {"two pointers in a ring", "\xC0\x0E\xC0\x0C", 12, WalkFault::kPointerLoop, {}, 14},
      {"a ring that adds a label each time", "\1a\xC0\x0C", 12, WalkFault::kTooLong, {}, 16},
      {"0x40 label type", std::string("\x40\x0C\0", 3), 12, WalkFault::kLabelType, {}, {}},
      {"0x80 label type", std::string("\x80\x0C\0", 3), 12, WalkFault::kLabelType, {}, {}},
      {"0xBF label type", std::string("\xBF\x0C\0", 3), 12, WalkFault::kLabelType, {}, {}},
      {"a label type after a label",
       std::string("\1a\x41\0", 4),
       12,
       WalkFault::kLabelType,
       {},
       {}},
      {"cut inside a label", "\5ab", 12, WalkFault::kCut, {}, {}},
      {"cut before the root", "\1a", 12, WalkFault::kCut, {}, {}},
      {"a pointer without its second byte", "\1a\xC0", 12, WalkFault::kCut, {}, {}},
      {"pointer beyond the end", "\xC0\xFF", 12, WalkFault::kPointerOut, {}, 14},
      {"255 bytes",
       longest + std::string(1, '\0'),
       12,
       WalkFault::kNone,
       {std::string(63, 'a'), std::string(63, 'b'), std::string(63, 'c'), std::string(61, 'd')},
       12 + 255},
      {"256 bytes",
       Label(63, 'a') + Label(63, 'b') + Label(63, 'c') + Label(62, 'd') + std::string(1, '\0'),
       12,
       WalkFault::kTooLong,
       {},
       {}},
      {"256 bytes through a pointer",
       Label(63, 'a') + Label(63, 'b') + std::string(1, '\0') + Label(63, 'c') + Label(63, 'd') +
           "\xC0\x0C",
       12 + 129,
       WalkFault::kTooLong,
       {},
       12 + 129 + 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string message = dns::Header(1, dns::kFlagQR, 0, 0, 0, 0) + c.body;
    std::vector<std::string> labels;
    const wire::NameWalk walk = wire::WalkName(message, c.at, message, true,
                                               [&](std::string_view l) { labels.emplace_back(l); });
    EXPECT_EQ(walk.fault, c.fault);
    const std::optional<std::vector<std::string>> read = WireNameLabels(message, c.at, message);
    if (c.fault == WalkFault::kNone) {
      EXPECT_EQ(labels, c.labels);
      EXPECT_EQ(read, c.labels);
    } else {
      EXPECT_EQ(read, std::nullopt);
    }
    EXPECT_EQ(WireNameEnd(message, c.at), c.end);
  }
}

// The answer check and the facts step over every record's owner where it stands, by the same
// walk: a record owned by a retired label type, or one cut short, is no answer, and what follows
// it is not read. The one-at-a-time resolver's check measures owners as its decoder does (a first
// byte from 0x40 up is a pointer, no length limit while walking), so it takes what that decoder
// can decode and leaves no decodable answer to time out.
TEST(NameWalkTest, TheAnswerCheckAndTheFactsWalkOwnersAlike) {
  const std::string query = dns::Header(7, dns::kFlagRD, 1, 0, 0, 0) + dns::Question("q.test", 1);
  const std::string opt = dns::Record(dns::Name(""), 41, 1232, 0x01000000, "");
  struct OwnerCase {
    const char* what;
    std::string owner;
    bool taken;
    bool taken_as_decoded;
  };
  const OwnerCase cases[] = {
      {"the question's name", std::string(dns::kQuestionName), true, true},
      {"a name of its own", dns::Name("a.q.test"), true, true},
      {"0x40 label type", "\x40\x0C", false, true},
      {"0x80 label type", "\x80\x0C", false, true},
      // Measured as a pointer by the decoder's rule: its second byte, then the fixed part, are
      // taken from the label's bytes, and the record no longer ends where the datagram does.
      {"a label over 63 bytes", "\x41" + std::string(65, 'a'), false, false},
      {"over 255 bytes where it stands",
       Label(63, 'a') + Label(63, 'b') + Label(63, 'c') + Label(63, 'd') + std::string(1, '\0'),
       false, true},
  };
  for (const OwnerCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string record = dns::Record(c.owner, 1, 1, 60, dns::Address("192.0.2.1"));
    const std::string answer = dns::AnswerTo(query, {.answer = {record}, .additional = {opt}});
    EXPECT_EQ(resolver::IsAnswerTo(answer, query, false), c.taken);
    EXPECT_EQ(resolver::IsAnswerTo(answer, query, false, resolver::NameRule::kAsDecoded),
              c.taken_as_decoded);
    const MessageFacts facts = ReadMessageFacts(answer);
    EXPECT_EQ(facts.sections_whole, c.taken);
    // The OPT record behind a record that cannot be stepped over is not found.
    EXPECT_EQ(facts.rcode, c.taken ? 16 : 0);
  }
}

}  // namespace
}  // namespace corvane

// The resolver's fast decoder against the plain object path (tests/support/object_path.h), on
// well-formed answers and on thousands of random and mutated ones: every result and every error
// must be the same, in both modes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fixtures/dns_responder.h"
#include "support/object_path.h"

namespace corvane {
namespace {

namespace dns = test::dns;

class MessageMaker {
 public:
  // `extended`: records of the types decoded through their rows too.
  explicit MessageMaker(std::uint32_t seed, bool extended = false)
      : rng_(seed), extended_(extended) {}

  std::string Next() {
    std::string m = Wellformed();
    switch (Below(4)) {
      case 0:
        return m;
      case 1:  // a few bytes changed
        for (int i = 0, n = 1 + Below(4); i < n && !m.empty(); ++i) {
          m[Below(m.size())] = static_cast<char>(Below(256));
        }
        return m;
      case 2:  // cut short
        return m.substr(0, Below(m.size() + 1));
      default:  // a pointer planted somewhere, possibly into a loop
        if (m.size() > 14) {
          const std::size_t at = 12 + Below(m.size() - 13);
          m[at] = static_cast<char>(0xC0 | Below(2));
          m[at + 1] = static_cast<char>(Below(m.size()));
        }
        return m;
    }
  }

 private:
  std::size_t Below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

  std::string Label() {
    static const char* labels[] = {"www", "ns1", "mail", "a", "example", "test", "x.y", "."};
    return labels[Below(8)];
  }

  // An owner or target name: labels, ending with the root or a pointer to the question name or
  // to somewhere else in the header and question.
  std::string NameBytes() {
    std::string out;
    for (std::size_t i = 0, n = Below(3); i < n; ++i) {
      const std::string l = Label();
      out.push_back(static_cast<char>(l.size()));
      out += l;
    }
    switch (Below(3)) {
      case 0:
        out.push_back('\0');
        break;
      case 1:
        out += dns::kQuestionName;
        break;
      default:
        out.push_back(static_cast<char>(0xC0));
        out.push_back(static_cast<char>(Below(40)));
    }
    return out;
  }

  std::string RData(std::uint16_t type) {
    switch (type) {
      case 1:
        return dns::Address("192.0.2." + std::to_string(Below(256)));
      case 2:
      case 3:
      case 4:
      case 5:
      case 7:
      case 8:
      case 9:
      case 12:
        return NameBytes();
      case 6:
        return NameBytes() + NameBytes() + std::string(20, static_cast<char>(Below(256)));
      case 13:
        return "\x03"
               "cpu"
               "\x02"
               "os";
      case 14:
        return NameBytes() + NameBytes();
      case 15:
        return dns::Word16(static_cast<std::uint16_t>(Below(70000))) + NameBytes();
      case 16:
        return extended_ ? std::string("\x02hi\x00\x01z", 6) : std::string(Below(6), 'z');
      case 28:
        return std::string(Below(4) == 0 ? 15 : 16, static_cast<char>(Below(256)));
      case 33:
        return dns::Word16(1) + dns::Word16(2) + dns::Word16(5060) + NameBytes();
      case 46:
        return dns::Word16(1) + std::string(16, static_cast<char>(Below(256))) + NameBytes() +
               std::string(Below(8), 'k');
      case 47:
        return NameBytes() + std::string("\x00\x01\x40", Below(4));
      case 64:
        return dns::Word16(1) + NameBytes() + std::string("\x00\x03\x00\x02\x01\xbb", Below(7));
      case 257:
        return std::string("\x00\x05issueca.example", 1 + Below(17));
      default:
        return std::string(Below(6), 'z');
    }
  }

  std::string Wellformed() {
    static const std::uint16_t types[] = {1, 1, 1, 2, 2, 5, 6, 12, 15, 13, 14, 16, 10, 28, 0};
    static const std::uint16_t extended[] = {1,  2,  6,  15, 16, 10,  11,   28,
                                             33, 41, 46, 47, 64, 257, 65280};
    const std::size_t an = Below(6), ns = Below(3), ar = Below(3);
    std::string m = dns::Header(static_cast<std::uint16_t>(Below(65536)), dns::kFlagQR, 1,
                                static_cast<std::uint16_t>(an), static_cast<std::uint16_t>(ns),
                                static_cast<std::uint16_t>(ar)) +
                    dns::Question("www.corvane.test", 1);
    for (std::size_t i = 0; i < an + ns + ar; ++i) {
      const std::uint16_t type = extended_ ? extended[Below(std::size(extended))]
                                           : types[Below(sizeof types / sizeof *types)];
      const std::uint16_t klass = Below(8) == 0 ? static_cast<std::uint16_t>(Below(300)) : 1;
      m += dns::Record(NameBytes(), type, klass, static_cast<std::uint32_t>(Below(1u << 31)) * 2,
                       RData(type));
    }
    return m;
  }

  std::mt19937 rng_;
  bool extended_;
};

void ExpectSameOnBothPaths(const std::string& message, DecodeOptions options = DecodeOptions()) {
  const TextRef datagram = std::make_shared<const std::string>(message);
  for (bool simple : {true, false}) {
    const test::DecodeOutcome fast = test::FastDecode(datagram, simple, options);
    const test::DecodeOutcome slow = test::ObjectPathDecode(datagram, simple, options);
    EXPECT_EQ(fast.ok, slow.ok) << test::HexOf(message) << (simple ? " simple" : " objects");
    EXPECT_EQ(fast.text, slow.text) << test::HexOf(message);
    EXPECT_EQ(fast.number, slow.number) << test::HexOf(message);
    EXPECT_EQ(fast.description, slow.description) << test::HexOf(message);
    if (fast != slow) return;
  }
}

TEST(DifferentialDecodeTest, RandomAndMutatedAnswersDecodeAlikeOnBothPaths) {
  MessageMaker maker(20261223);
  int accepted = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::string message = maker.Next();
    ExpectSameOnBothPaths(message);
    accepted += test::FastDecode(std::make_shared<const std::string>(message), false).ok;
    if (HasFailure()) break;
  }
  // Both kinds occur, so the comparison covers results as well as errors.
  EXPECT_GT(accepted, 400);
  EXPECT_LT(accepted, 3600);
}

// With every type decoded: the rows' decoder inside a message, sharing its bytes and its memo of
// names, against each record decoded on its own.
TEST(DifferentialDecodeTest, EveryTypeDecodesAlikeOnBothPaths) {
  MessageMaker maker(20261224, true);
  const DecodeOptions every{.all_types = true};
  int accepted = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::string message = maker.Next();
    ExpectSameOnBothPaths(message, every);
    accepted += test::FastDecode(std::make_shared<const std::string>(message), false, every).ok;
    if (HasFailure()) break;
  }
  EXPECT_GT(accepted, 200);
  EXPECT_LT(accepted, 3800);
}

// Names whose pointers chain through many offsets, loop after many hops, or lead to names
// decoded before: the loop guard and the memo of decoded names must not change any outcome.
TEST(DifferentialDecodeTest, LongPointerChainsAndLoops) {
  for (int hops : {1, 7, 8, 9, 20, 100}) {
    for (bool loop : {false, true}) {
      // Two records whose names end in the last pointer of a chain placed after them (bytes
      // after the last record are never walked); each pointer of the chain leads to the one
      // before it, and the first to the question's name or, for a loop, to the last pointer.
      std::string m = dns::Header(1, dns::kFlagQR, 1, 2, 0, 0) + dns::Question("a.b", 1);
      const std::size_t first = m.size() + 32;  // the two records take 16 bytes each
      const std::size_t last_at = first + 2 * static_cast<std::size_t>(hops - 1);
      const std::string last = dns::Word16(static_cast<std::uint16_t>(0xC000 | last_at));
      m += dns::Record(last, 1, 1, 60, dns::Address("192.0.2.1"));
      m += dns::Record("\x01z" + last, 12, 1, 60, last);
      ASSERT_EQ(m.size(), first);
      for (int h = 0; h < hops; ++h) {
        const std::size_t target = h == 0 ? (loop ? last_at : 12) : m.size() - 2;
        m += dns::Word16(static_cast<std::uint16_t>(0xC000 | target));
      }
      ExpectSameOnBothPaths(m);
      const test::DecodeOutcome fast =
          test::FastDecode(std::make_shared<const std::string>(m), true);
      EXPECT_EQ(fast.ok, !loop) << hops;
    }
  }
}

// A name in record data whose pointer lacks its second byte (the record data ends first) reads
// that byte as 0, as its record data alone gives it, not the byte that follows in the message;
// and a later pointer to the same place reads the whole message.
TEST(DifferentialDecodeTest, PointerCutShortByTheEndOfItsRecordData) {
  std::string m = dns::Header(1, dns::kFlagQR, 1, 2, 0, 0) + dns::Question("mf.corvane.test", 4);
  m += dns::Record(dns::kQuestionName, 4, 1, 60, "\xC0");  // MF: a pointer with one byte
  const auto clipped_at = static_cast<std::uint16_t>(m.size() - 1);
  m += dns::Record(dns::kQuestionName, 4, 1, 60,
                   dns::Word16(static_cast<std::uint16_t>(0xC000 | clipped_at)));
  ExpectSameOnBothPaths(m);
}

}  // namespace
}  // namespace corvane

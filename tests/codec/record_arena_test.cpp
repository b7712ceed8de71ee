// The arena a message's objects are made in: they live while any one of them is held, are
// destroyed together, the last made first, and an arena grows past the room it expected.
#include "corvane/codec/internal/record_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvane {
namespace {

using rdata::RecordArena;

// Notes its destruction in a shared log.
struct Noted {
  Noted(std::vector<int>& log, int id) : log(log), id(id) {}
  ~Noted() { log.push_back(id); }
  std::vector<int>& log;
  int id;
  std::string text = std::string(40, 'x');  // owns memory of its own, freed with it
};

TEST(RecordArena, ObjectsLiveWhileAnyIsHeldAndGoLastMadeFirst) {
  std::vector<int> log;
  std::shared_ptr<Noted> kept;
  {
    const std::shared_ptr<RecordArena> arena = RecordArena::Create(2 * sizeof(Noted));
    for (int id = 1; id <= 3; ++id) {
      Noted* n = arena->Make<Noted>(log, id);
      if (id == 2) kept = std::shared_ptr<Noted>(arena, n);
    }
  }
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(kept->id, 2);
  kept.reset();
  EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
}

TEST(RecordArena, GrowsPastItsRoomAndKeepsEveryObjectAligned) {
  const struct {
    const char* what;
    std::size_t expected;
  } cases[] = {{"no room", 0}, {"room for a few", 64}, {"room for all", 64 * 1024}};
  for (const auto& c : cases) {
    const std::shared_ptr<RecordArena> arena = RecordArena::Create(c.expected);
    std::vector<std::uint64_t*> made;
    for (int i = 0; i < 1000; ++i) {
      if (i % 100 == 0) arena->ExpectMore(static_cast<std::size_t>(1000 - i) * 16);
      auto* big = arena->Make<std::uint64_t>(static_cast<std::uint64_t>(i));
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big) % alignof(std::uint64_t), 0u) << c.what;
      made.push_back(big);
      arena->Make<char>('c');  // objects of other sizes in between
    }
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(*made[i], static_cast<std::uint64_t>(i)) << c.what;
  }
}

}  // namespace
}  // namespace corvane

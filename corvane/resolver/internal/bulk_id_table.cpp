#include "corvane/resolver/internal/bulk_id_table.h"

#include <utility>

namespace corvane::resolver {

namespace {

constexpr std::size_t kSmallest = 64;

std::size_t PowerOfTwoAtLeast(std::size_t n) {
  std::size_t size = kSmallest;
  while (size < n) size <<= 1;
  return size;
}

}  // namespace

BulkIdTable::BulkIdTable(std::size_t expected)
    : entries_(PowerOfTwoAtLeast(2 * expected)), mask_(entries_.size() - 1) {}

std::size_t BulkIdTable::Home(std::uint64_t key) const noexcept {
  // Fibonacci hashing: the identifiers are random, the serials sequential; the multiply spreads
  // both over the high bits.
  constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;
  return static_cast<std::size_t>((key * kGolden) >> 32) & mask_;
}

void BulkIdTable::Insert(std::uint64_t key, std::uint32_t slot) {
  // At most half full, so a probe stays short.
  if (2 * (size_ + 1) > entries_.size()) Grow();
  std::size_t at = Home(key);
  while (entries_[at].slot != kNone) at = (at + 1) & mask_;
  entries_[at] = Entry{key, slot};
  ++size_;
}

std::uint32_t BulkIdTable::Find(std::uint64_t key) const noexcept {
  for (std::size_t at = Home(key);; at = (at + 1) & mask_) {
    const Entry& entry = entries_[at];
    if (entry.slot == kNone) return kNone;
    if (entry.key == key) return entry.slot;
  }
}

void BulkIdTable::Erase(std::uint64_t key) noexcept {
  std::size_t at = Home(key);
  for (;; at = (at + 1) & mask_) {
    if (entries_[at].slot == kNone) return;
    if (entries_[at].key == key) break;
  }
  // Moves back every entry of the run behind the hole that may sit there without leaving its
  // home behind it, so a lookup never meets an empty entry before its key.
  std::size_t hole = at;
  for (std::size_t next = (hole + 1) & mask_; entries_[next].slot != kNone;
       next = (next + 1) & mask_) {
    const std::size_t home = Home(entries_[next].key);
    // Whether home lies cyclically in (hole, next]: then the entry must stay.
    const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
    if (!stays) {
      entries_[hole] = entries_[next];
      hole = next;
    }
  }
  entries_[hole] = Entry{};
  --size_;
}

void BulkIdTable::Grow() {
  std::vector<Entry> old(entries_.size() * 2);
  std::swap(old, entries_);
  mask_ = entries_.size() - 1;
  size_ = 0;
  for (const Entry& entry : old) {
    if (entry.slot != kNone) Insert(entry.key, entry.slot);
  }
}

}  // namespace corvane::resolver

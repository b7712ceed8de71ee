#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane::resolver {

// Which query an arriving datagram may answer: a socket's serial number and a query identifier
// lead to the query's slot. Open addressing with linear probing, and removal that shifts the
// entries behind back into place, so the table never fills with tombstones however long the
// stream of queries; it grows only with the number of queries held at once.
class BulkIdTable {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  explicit BulkIdTable(std::size_t expected);

  static std::uint64_t Key(std::uint32_t socket_serial, std::uint16_t identifier) noexcept {
    return (static_cast<std::uint64_t>(socket_serial) << 16) | identifier;
  }

  // Adds key -> slot; the key must not be in the table.
  void Insert(std::uint64_t key, std::uint32_t slot);
  // The slot of the key, or kNone.
  std::uint32_t Find(std::uint64_t key) const noexcept;
  // Removes the key; does nothing when it is not there.
  void Erase(std::uint64_t key) noexcept;
  std::size_t Size() const noexcept { return size_; }

 private:
  struct Entry {
    std::uint64_t key = 0;
    std::uint32_t slot = kNone;  // kNone: an empty entry
  };

  std::size_t Home(std::uint64_t key) const noexcept;
  void Grow();

  std::vector<Entry> entries_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

}  // namespace corvane::resolver

#include "corvane/codec/internal/record_arena.h"

namespace corvane::rdata {

namespace {

// A block never holds less than this, so a message larger than its estimate does not make a
// block per object.
constexpr std::size_t kSmallestBlock = 1024;

// Allocates what it is asked for with `room` bytes more behind it, and says where they start, so
// that an arena's first block shares the allocation of the arena and its count.
template <class T>
struct WithRoom {
  using value_type = T;

  WithRoom(std::size_t r, std::byte** at) noexcept : room(r), room_at(at) {}
  template <class U>
  WithRoom(const WithRoom<U>& other) noexcept : room(other.room), room_at(other.room_at) {}

  T* allocate(std::size_t n) {
    const std::size_t own = (n * sizeof(T) + alignof(std::max_align_t) - 1) /
                            alignof(std::max_align_t) * alignof(std::max_align_t);
    auto* p = static_cast<std::byte*>(::operator new(own + room));
    *room_at = p + own;
    return reinterpret_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p); }
  template <class U>
  bool operator==(const WithRoom<U>& other) const noexcept {
    return room == other.room && room_at == other.room_at;
  }

  std::size_t room;
  std::byte** room_at;
};

}  // namespace

std::shared_ptr<RecordArena> RecordArena::Create(std::size_t expected) {
  std::byte* room = nullptr;
  std::shared_ptr<RecordArena> arena =
      std::allocate_shared<RecordArena>(WithRoom<RecordArena>(expected, &room), expected);
  if (expected != 0) {
    arena->free_ = room;
    arena->left_ = expected;
    arena->next_block_ = kSmallestBlock;
  }
  return arena;
}

RecordArena::~RecordArena() {
  for (Made* m = last_; m != nullptr;) {
    Made* previous = m->previous;
    m->~Made();
    m = previous;
  }
  for (Block* b = block_; b != nullptr;) {
    Block* previous = b->previous;
    ::operator delete(b);
    b = previous;
  }
}

void* RecordArena::Grow(std::size_t size, std::size_t alignment) {
  const std::size_t header = (sizeof(Block) + alignof(std::max_align_t) - 1) /
                             alignof(std::max_align_t) * alignof(std::max_align_t);
  // As large as expected (ExpectMore), and never so small that each object needs a block.
  const std::size_t room = next_block_ > size + alignment ? next_block_ : size + alignment;
  auto* block = static_cast<Block*>(::operator new(header + room));
  block->previous = block_;
  block_ = block;
  free_ = reinterpret_cast<std::byte*>(block) + header;
  left_ = room;
  next_block_ = kSmallestBlock;
  return Allocate(size, alignment);
}

}  // namespace corvane::rdata

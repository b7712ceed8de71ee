#include "corvane/codec/internal/record_arena.h"

namespace corvane::rdata {

namespace {

// A block never holds less than this, so a message larger than its estimate does not make a
// block per object.
constexpr std::size_t kSmallestBlock = 1024;

}  // namespace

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
  // The first block as large as expected; a message that needs more gets blocks of a reasonable
  // size, not one per object.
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

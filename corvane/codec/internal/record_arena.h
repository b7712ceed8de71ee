#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

// Where the objects decoded from one message are made: in a few large blocks rather than one
// allocation each. References to them share the arena's one count (aliasing references), so the
// whole arena lives while any of its objects is held, and its objects are destroyed together,
// the last made first.
namespace corvane::rdata {

class RecordArena : public std::enable_shared_from_this<RecordArena> {
 public:
  // An arena with room for `expected` bytes of objects in the same allocation as itself (and its
  // count); more blocks come as they are needed.
  static std::shared_ptr<RecordArena> Create(std::size_t expected);

  // Room for `expected` bytes is made when the first object is; more blocks come as needed.
  explicit RecordArena(std::size_t expected) noexcept : next_block_(expected) {}
  RecordArena(const RecordArena&) = delete;
  RecordArena& operator=(const RecordArena&) = delete;
  ~RecordArena();

  // A new T made from `args`, owned by the arena.
  template <class T, class... Args>
  T* Make(Args&&... args) {
    void* at = Allocate(sizeof(Holder<T>), alignof(Holder<T>));
    auto* holder = ::new (at) Holder<T>(std::forward<Args>(args)...);
    holder->previous = last_;
    last_ = holder;
    return &holder->value;
  }

  // How much more is still to come: the size of the next block, should one be needed.
  void ExpectMore(std::size_t bytes) noexcept { next_block_ = bytes; }

  // A reference to `object`, one of the arena's, that keeps the arena alive. (A caller that
  // holds the arena's own reference makes one cheaper from that: an aliasing copy.)
  template <class T>
  std::shared_ptr<T> Share(T* object) {
    return std::shared_ptr<T>(shared_from_this(), object);
  }

  // The bytes an object of type T takes in an arena.
  template <class T>
  static constexpr std::size_t SizeOf() noexcept {
    return sizeof(Holder<T>);
  }

 private:
  struct Made {
    Made* previous = nullptr;
    virtual ~Made() = default;
  };
  template <class T>
  struct Holder final : Made {
    template <class... Args>
    explicit Holder(Args&&... args) : value(std::forward<Args>(args)...) {}
    T value;
  };
  struct Block {
    Block* previous;
  };

  // Alignments are powers of two, so the padding is a mask, not a division.
  void* Allocate(std::size_t size, std::size_t alignment) {
    const std::size_t pad = (0 - reinterpret_cast<std::uintptr_t>(free_)) & (alignment - 1);
    if (free_ == nullptr || left_ < pad + size) return Grow(size, alignment);
    void* at = free_ + pad;
    free_ += pad + size;
    left_ -= pad + size;
    return at;
  }
  // A new block with room for at least `size` bytes, and the object in it.
  void* Grow(std::size_t size, std::size_t alignment);

  Made* last_ = nullptr;
  Block* block_ = nullptr;
  std::byte* free_ = nullptr;  // the unused part of the newest block
  std::size_t left_ = 0;
  std::size_t next_block_;
};

}  // namespace corvane::rdata

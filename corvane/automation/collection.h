#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvane/automation/export.h"
#include "corvane/automation/object.h"

namespace corvane {

// An ordered collection of values, reached by 1-based position or iterated in insertion order.
class CORVANE_EXPORT Collection : public Object {
 public:
  static const TypeInfo& TypeInformation();
  const TypeInfo& Type() const override { return TypeInformation(); }

  std::int32_t Count() const noexcept { return static_cast<std::int32_t>(items_.size()); }
  // 1-based; a position outside 1..Count raises kSubscriptOutOfRange.
  const Value& Item(const Value& index) const;
  void Add(Value item) { items_.push_back(std::move(item)); }
  // Makes room for `count` items in all, so that many Adds move nothing; Count is unchanged.
  void Reserve(std::size_t count) { items_.reserve(count); }

  auto begin() const noexcept { return items_.begin(); }
  auto end() const noexcept { return items_.end(); }

 private:
  std::vector<Value> items_;
};

}  // namespace corvane

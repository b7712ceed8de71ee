/*
 * Gives an ordered list of values its 1-based lookup and its table of named members. The table's
 * lambdas forward to the same Add, Count and Item that C++ callers use, so Item's range check
 * holds on both paths.
 */
#include "corvane/automation/collection.h"

#include "corvane/automation/error.h"
#include "corvane/automation/identifiers.h"

namespace corvane {

// The reference points into the vector, so an Add that reallocates invalidates it.
const Value& Collection::Item(const Value& index) const {
  std::int32_t i = index.ToInt32();
  // With three items, 1 to 3 pass while 0 and 4 raise; an empty collection refuses every index.
  if (i < 1 || i > Count()) errors::RaiseSubscriptOutOfRange();
  return items_[static_cast<std::size_t>(i - 1)];
}

const TypeInfo& Collection::TypeInformation() {
  using M = Members<Collection>;
  static const TypeInfo info{
      "Collection",
      "_Collection",
      identifiers::kCollection.class_id,
      identifiers::kCollection.interface_id,
      false,
      {
          M::Method("Add", 1, 1,
                    [](Collection& c, Args a) -> Value {
                      c.Add(a[0]);
                      return {};
                    })
              .Parameters({{"item"}})
              .Doc("Appends `item` at the end."),
          M::Get("Count", [](Collection& c) { return c.Count(); }).Doc("The number of items."),
          M::Method("Item", 1, 1, [](Collection& c, Args a) -> Value { return c.Item(a[0]); })
              .Typed("Any")
              .Parameters({{"index", "int"}})
              .Doc("The item at `index`, counted from 1 (corvane.Error 9 outside 1 to Count)."),
      }};
  return info;
}

}  // namespace corvane

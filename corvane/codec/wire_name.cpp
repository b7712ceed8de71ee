/*
 * Reads domain names in wire form through the shared name walker, either collecting the labels or
 * finding only where the name ends.
 */
#include "corvane/codec/wire_name.h"

#include "corvane/codec/internal/name_walk.h"

namespace corvane {

std::optional<std::vector<std::string>> WireNameLabels(std::string_view bytes, std::size_t at,
                                                       std::string_view message) {
  std::vector<std::string> labels;
  const wire::NameWalk walk = wire::WalkName(
      bytes, at, message, true, [&](std::string_view label) { labels.emplace_back(label); });
  // Labels collected before the walk failed are dropped, so a caller does not get part of a name.
  if (!walk.ok()) return std::nullopt;
  return labels;
}

std::optional<std::size_t> WireNameEnd(std::string_view bytes, std::size_t at) {
  const wire::NameWalk walk = wire::StepOverName(bytes, at);
  if (!walk.ok()) return std::nullopt;
  return walk.end;
}

}  // namespace corvane

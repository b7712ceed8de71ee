#include "corvane/telnet/internal/incremental_search.h"

namespace corvane::telnet {

bool IncrementalSearch::Contains(std::string_view text, std::string_view criteria) {
  if (criteria != criteria_) {
    criteria_.assign(criteria);
    searched_ = 0;
  }
  if (criteria.empty()) return !text.empty();
  // The text can only have shrunk by being emptied; whatever is there now is new.
  if (text.size() < searched_) searched_ = 0;
  // A match may straddle the old end, so back up by all but one character of the criteria.
  const std::size_t overlap = criteria.size() - 1;
  const std::size_t start = searched_ > overlap ? searched_ - overlap : 0;
  if (text.find(criteria, start) != std::string_view::npos) return true;
  searched_ = text.size();
  return false;
}

}  // namespace corvane::telnet

/*
 * Contains resumes at searched_ with the partial match in matched_, and calls Learn when the
 * criteria differs from the last one. Once found, the answer stays true until Reset, a shorter
 * text or a new criteria.
 */
#include "corvane/telnet/incremental_search.h"

#include <cstring>

namespace corvane::telnet {

void IncrementalSearch::Learn(std::string_view criteria) {
  criteria_.assign(criteria);
  fallback_.assign(criteria_.size(), 0);
  // For "abab" the table becomes 0, 0, 1, 2: on a mismatch after "aba", its last "a" still counts
  // as one matched byte.
  std::size_t k = 0;
  for (std::size_t i = 1; i < criteria_.size(); ++i) {
    while (k > 0 && criteria_[i] != criteria_[k]) k = fallback_[k - 1];
    if (criteria_[i] == criteria_[k]) ++k;
    fallback_[i] = k;
  }
  Reset();
}

bool IncrementalSearch::Contains(std::string_view text, std::string_view criteria) {
  if (criteria != criteria_) Learn(criteria);
  if (criteria_.empty()) return !text.empty();
  if (text.size() < searched_) Reset();
  if (found_) return true;

  const std::size_t size = text.size();
  std::size_t i = searched_;
  while (i < size) {
    if (matched_ == 0) {
      // Nothing under way: skip straight to the next occurrence of the first byte.
      const void* first = std::memchr(text.data() + i, criteria_[0], size - i);
      if (first == nullptr) {
        i = size;
        break;
      }
      i = static_cast<std::size_t>(static_cast<const char*>(first) - text.data()) + 1;
      matched_ = 1;
    } else {
      const char c = text[i++];
      while (matched_ > 0 && c != criteria_[matched_]) matched_ = fallback_[matched_ - 1];
      if (c == criteria_[matched_]) ++matched_;
    }
    // Returning here keeps matched_ from indexing past the criteria, as later calls stop at
    // found_.
    if (matched_ == criteria_.size()) {
      found_ = true;
      searched_ = i;
      return true;
    }
  }
  searched_ = i;
  return false;
}

}  // namespace corvane::telnet

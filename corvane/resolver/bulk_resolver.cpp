/*
 * Forwards every BulkResolver call to a BulkEngine held behind a pointer, which keeps the engine's
 * header out of the public one.
 */
#include "corvane/resolver/bulk_resolver.h"

#include <utility>

#include "corvane/resolver/internal/bulk_engine.h"

namespace corvane::resolver {

class BulkResolver::Impl final : public BulkEngine {
 public:
  using BulkEngine::BulkEngine;
};

BulkResolver::BulkResolver(BulkOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
BulkResolver::~BulkResolver() = default;

bool BulkResolver::HasRoom() const noexcept { return impl_->HasRoom(); }

std::size_t BulkResolver::Submit(BulkQuestion question) {
  return impl_->Submit(std::move(question));
}

std::optional<BulkResult> BulkResolver::Take() { return impl_->Take(); }

void BulkResolver::Pump(int max_wait_ms) { impl_->Pump(max_wait_ms); }

// A finished result still waiting for Take() counts as pending, so it keeps this false.
bool BulkResolver::Idle() const noexcept { return impl_->Pending() == 0; }

std::size_t BulkResolver::Pending() const noexcept { return impl_->Pending(); }

}  // namespace corvane::resolver

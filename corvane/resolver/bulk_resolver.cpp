#include "corvane/resolver/bulk_resolver.h"

#include <memory>
#include <utility>

#include "corvane/automation/event_pump.h"
#include "corvane/resolver/internal/bulk_engine.h"

namespace corvane::resolver {

// The engine and the way back to its thread. Not polymorphic, so that nothing of it (no
// typeinfo, no vtable) is exported with the class it is nested in.
class BulkResolver::Impl {
 public:
  explicit Impl(BulkOptions options)
      : engine(std::move(options)),
        mailbox(automation::EventPump::ThisThread().Mailbox()),
        disposal(std::make_unique<automation::Disposal>()) {}

  BulkEngine engine;
  // The owner's pump, which a foreign destruction hands the engine to: its sockets and timer are
  // registered there and are served there meanwhile, so only that thread may remove them.
  // Made with the resolver, so that handing it over allocates nothing and cannot fail.
  const std::shared_ptr<automation::PumpMailbox> mailbox;
  std::unique_ptr<automation::Disposal> disposal;
};

BulkResolver::BulkResolver(BulkOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

BulkResolver::~BulkResolver() {
  Impl* impl = impl_.release();
  std::unique_ptr<automation::Disposal> disposal = std::move(impl->disposal);
  disposal->subject = impl;
  disposal->destroy = [](void* subject) { delete static_cast<Impl*>(subject); };
  // At once on the owner's thread (or once it has ended); otherwise in its next pump.
  const std::shared_ptr<automation::PumpMailbox> mailbox = impl->mailbox;
  mailbox->Destroy(std::move(disposal));
}

bool BulkResolver::HasRoom() const {
  impl_->engine.CheckThread();
  return impl_->engine.HasRoom();
}

std::size_t BulkResolver::Submit(BulkQuestion question) {
  impl_->engine.CheckThread();
  return impl_->engine.Submit(std::move(question));
}

std::optional<BulkResult> BulkResolver::Take() {
  impl_->engine.CheckThread();
  return impl_->engine.Take();
}

void BulkResolver::Pump(int max_wait_ms) {
  impl_->engine.CheckThread();
  impl_->engine.Pump(max_wait_ms);
}

bool BulkResolver::Idle() const {
  impl_->engine.CheckThread();
  return impl_->engine.Pending() == 0;
}

std::size_t BulkResolver::Pending() const {
  impl_->engine.CheckThread();
  return impl_->engine.Pending();
}

}  // namespace corvane::resolver

#include "corvane/library/registry.h"

#include "corvane/automation/error.h"
#include "corvane/library/internal/creatable_classes.h"

namespace corvane {

ObjectRef CreateObject(std::string_view prog_id) {
  if (const library::CreatableClass* c = library::FindRegistered(prog_id))
    return c->create(nullptr);
  errors::RaiseCannotCreate(prog_id);
}

}  // namespace corvane

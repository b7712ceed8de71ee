#pragma once

#include "corvane/automation/export.h"
#include "corvane/automation/object.h"
#include "corvane/library/entry_points.h"

namespace corvane::library {

// The object behind a handle that a class factory created; the reference to none for a null
// handle. The object stays alive while the returned reference is held, after the handle's last
// Release too.
CORVANE_EXPORT ObjectRef ObjectOfHandle(const corvane_object* handle) noexcept;

}  // namespace corvane::library

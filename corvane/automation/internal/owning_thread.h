#pragma once

#include <thread>

#include "corvane/automation/error.h"

namespace corvane::automation {

// A client object's socket is served only by the event pump of the thread that created it, so a
// call from any other thread would wait for events that never come. Such a call is refused at
// once: raises kWrongThread unless this is the thread `owner`.
inline void CheckOwningThread(std::thread::id owner) {
  if (std::this_thread::get_id() != owner) errors::Raise(errors::kWrongThread);
}

}  // namespace corvane::automation

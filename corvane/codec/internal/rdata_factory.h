#pragma once

#include <cstdint>

#include "corvane/automation/object.h"

namespace corvane::rdata {

// A new record-data object of the class that decodes records of this type; the reference to
// none for the types that have no such class (NULL, WKS, TXT, and any type outside 1-16).
ObjectRef CreateForType(std::int16_t type);

}  // namespace corvane::rdata

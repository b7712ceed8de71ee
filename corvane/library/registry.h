#pragma once

#include <string_view>

#include "corvane/automation/object.h"

namespace corvane {

// Creates one of the library's creatable classes by its registered name ("Corvane.NSLookup",
// "Corvane.WhoIs", "Corvane.Telnet", "Corvane.NS_RDATA_HINFO"; any letter case). Every other
// name is refused with kCannotCreateObject, and so are all four while the classes are
// unregistered (DllUnregisterServer, until DllRegisterServer). C++ code may also construct any
// class directly.
ObjectRef CreateObject(std::string_view prog_id);

}  // namespace corvane

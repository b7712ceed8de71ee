#pragma once

#include <string_view>
#include <vector>

#include "corvane/automation/export.h"
#include "corvane/automation/object.h"

namespace corvane {

// Creates one of the library's creatable classes by its registered name ("Corvane.NSLookup",
// "Corvane.WhoIs", "Corvane.Telnet", "Corvane.NS_RDATA_HINFO"; any letter case). Every other
// name is refused with kCannotCreateObject, and so are all four while the classes are
// unregistered (DllUnregisterServer, until DllRegisterServer). A client object (NSLookup, WhoIs,
// Telnet) belongs to the calling thread; its last reference may be dropped on any thread, since it
// is destroyed on this one (see OwnerThreadDeleter). C++ code may also construct any class directly
// (see MakeObject for what that asks of it).
CORVANE_EXPORT ObjectRef CreateObject(std::string_view prog_id);

// The type information of every public class, the message classes first and the client classes
// last; the creatable ones say so (TypeInfo::creatable) and are created as "Corvane." and their
// class name. For fronts that present the whole library (the Python module, its type stubs).
CORVANE_EXPORT const std::vector<const TypeInfo*>& PublicClasses();

}  // namespace corvane

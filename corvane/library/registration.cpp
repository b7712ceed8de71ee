// The creatable classes of the library, registered under "Corvane." and the class name.
#include <memory>

#include "corvane/automation/error.h"
#include "corvane/automation/registry.h"
#include "corvane/codec/ns_rdata_hinfo.h"
#include "corvane/resolver/ns_lookup.h"
#include "corvane/telnet/telnet.h"
#include "corvane/whois/whois.h"

namespace corvane {

namespace automation {

namespace {
// The lambda default-constructs a new C on each call, so C needs an accessible default
// constructor, and building the entry itself creates no object.
template <class C>
CreatableClass Creatable(std::string_view prog_id) {
  return {prog_id, &C::TypeInformation, [] { return ObjectRef(std::make_shared<C>()); }};
}
}  // namespace

const std::vector<CreatableClass>& CreatableClasses() {
  // Built once, on the first call; later calls return the same vector, so pointers and references
  // to its entries stay good.
  static const std::vector<CreatableClass> classes = {
      Creatable<NSLookup>("Corvane.NSLookup"),
      Creatable<NS_RDATA_HINFO>("Corvane.NS_RDATA_HINFO"),
      Creatable<WhoIs>("Corvane.WhoIs"),
      Creatable<Telnet>("Corvane.Telnet"),
  };
  return classes;
}

}  // namespace automation

ObjectRef CreateObject(std::string_view prog_id) {
  for (const automation::CreatableClass& c : automation::CreatableClasses()) {
    if (NamesEqual(c.prog_id, prog_id)) return c.create();
  }
  // Reached when no entry matches. RaiseCannotCreate must not return, since no object follows it.
  errors::RaiseCannotCreate(prog_id);
}

}  // namespace corvane

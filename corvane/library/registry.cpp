/*
 * Creates objects by name and lists the type information of the public classes. Creation goes
 * through the in-process registration on every call, while the list is built once and ignores
 * registration, so a class can be listed and still be refused by name.
 */
#include "corvane/library/registry.h"

#include "corvane/automation/collection.h"
#include "corvane/automation/error.h"
#include "corvane/codec/ns_message_header.h"
#include "corvane/codec/ns_question.h"
#include "corvane/codec/ns_rdata_a.h"
#include "corvane/codec/ns_rdata_hinfo.h"
#include "corvane/codec/ns_rdata_minfo.h"
#include "corvane/codec/ns_rdata_mx.h"
#include "corvane/codec/ns_rdata_soa.h"
#include "corvane/codec/ns_resource_record.h"
#include "corvane/codec/single_name_rdata.h"
#include "corvane/codec/table_rdata.h"
#include "corvane/library/internal/creatable_classes.h"
#include "corvane/resolver/ns_lookup.h"
#include "corvane/telnet/telnet.h"
#include "corvane/whois/whois.h"

namespace corvane {

ObjectRef CreateObject(std::string_view prog_id) {
  // The null callback means nothing is notified when this object is destroyed.
  if (const library::CreatableClass* c = library::FindRegistered(prog_id))
    return c->create(nullptr);
  // This call must not return: no value follows it for the function to give back.
  errors::RaiseCannotCreate(prog_id);
}

const std::vector<const TypeInfo*>& PublicClasses() {
  // The lambda runs once, on the first call, and concurrent first callers wait for it. Only
  // addresses are stored, so each TypeInformation() must return a reference that stays valid.
  static const std::vector<const TypeInfo*> classes = [] {
    std::vector<const TypeInfo*> all = {
        &Collection::TypeInformation(),  &NS_MessageHeader::TypeInformation(),
        &NS_Question::TypeInformation(), &NS_ResourceRecord::TypeInformation(),
        &NS_RDATA_A::TypeInformation(),
    };
// Field goes unused, but the class list passes two arguments per row.
#define CORVANE_SINGLE_NAME_TYPE(Class, Field) all.push_back(&Class::TypeInformation());
    CORVANE_SINGLE_NAME_RDATA_CLASSES(CORVANE_SINGLE_NAME_TYPE)
#undef CORVANE_SINGLE_NAME_TYPE
    for (const TypeInfo* t :
         {&NS_RDATA_MINFO::TypeInformation(), &NS_RDATA_MX::TypeInformation(),
          &NS_RDATA_SOA::TypeInformation(), &NS_RDATA_HINFO::TypeInformation(),
          &NSLookup::TypeInformation(), &WhoIs::TypeInformation(), &Telnet::TypeInformation()}) {
      all.push_back(t);
    }
// A row with mnemonic X adds NS_RDATA_X, so that class must be declared.
#define CORVANE_TABLE_TYPE(Mnemonic, TypeNumber) \
  all.push_back(&NS_RDATA_##Mnemonic::TypeInformation());
    CORVANE_TABLE_RDATA_CLASSES(CORVANE_TABLE_TYPE)
#undef CORVANE_TABLE_TYPE
    all.push_back(&NS_RDATA_CH_A::TypeInformation());
    return all;
  }();
  return classes;
}

}  // namespace corvane

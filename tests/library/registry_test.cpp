/*
 * Checks the library's entry points against its table of creatable classes. Unregistering makes
 * every lookup by name fail while a factory, found by class identifier, still creates; registering
 * brings the names back. A factory's handle leads to the object behind it, and a reference to that
 * object keeps the library in use after the handle is gone. Registration and the objects in use
 * are state of the whole process, so the first test must register again and release what it holds
 * before it ends.
 */
#include "corvane/library/registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "corvane/library/entry_points.h"
#include "corvane/library/internal/creatable_classes.h"
#include "corvane/library/object_handle.h"
#include "corvane/resolver/ns_lookup.h"
#include "support/errors.h"

namespace corvane {
namespace {

const std::string kCannotCreate = "ActiveX component can't create object: 'Corvane.Telnet'";

TEST(RegistryTest, UnregisteredClassesAreRefusedByNameUntilRegisteredAgain) {
  // Lower case must find the entry as well. Index 3 is Telnet's place in the table, an order the
  // last test checks.
  ASSERT_EQ(library::FindRegistered("corvane.telnet"), &library::CreatableClasses()[3]);
  ASSERT_EQ(DllUnregisterServer(), CORVANE_S_OK);
  for (const library::CreatableClass& c : library::CreatableClasses()) {
    EXPECT_EQ(library::FindRegistered(c.prog_id), nullptr);
  }
  EXPECT_EQ(test::ErrorOf([] { CreateObject("Corvane.Telnet"); }), 429);
  // Searching back from position 0 can match only at the start, so this compares a prefix and
  // leaves the rest of the description free.
  EXPECT_EQ(test::DescriptionOf([] { CreateObject("Corvane.Telnet"); }).rfind(kCannotCreate, 0),
            0u);

  // A factory still creates: unregistering takes the names away, not the classes.
  void* factory = nullptr;
  ASSERT_EQ(DllGetClassObject(CORVANE_CLSID_TELNET, nullptr, &factory), CORVANE_S_OK);
  auto* f = static_cast<corvane_class_factory*>(factory);
  corvane_object* handle = nullptr;
  EXPECT_EQ(f->vtbl->CreateInstance(f, nullptr, nullptr, &handle), CORVANE_S_OK);
  f->vtbl->Release(f);

  ASSERT_EQ(DllRegisterServer(), CORVANE_S_OK);
  EXPECT_EQ(CreateObject("Corvane.Telnet")->Type().class_name, "Telnet");
  handle->vtbl->Release(handle);
}

TEST(RegistryTest, HandleGivesTheObjectItselfWhichOutlivesTheHandle) {
  void* factory = nullptr;
  ASSERT_EQ(DllGetClassObject(CORVANE_CLSID_NSLOOKUP, nullptr, &factory), CORVANE_S_OK);
  auto* f = static_cast<corvane_class_factory*>(factory);
  corvane_object* handle = nullptr;
  ASSERT_EQ(f->vtbl->CreateInstance(f, nullptr, "3f0c2a61-8d4e-4b7a-9c15-5a1e10000201", &handle),
            CORVANE_S_OK);
  f->vtbl->Release(f);
  EXPECT_EQ(library::ObjectOfHandle(nullptr), nullptr);
  ObjectRef object = library::ObjectOfHandle(handle);
  ASSERT_NE(std::dynamic_pointer_cast<NSLookup>(object), nullptr);
  object->Put("Timeout", 2);
  handle->vtbl->Release(handle);
  // The object is still held here, so the library is still in use.
  EXPECT_EQ(object->Get("timeout").ToInt32(), 2);
  EXPECT_EQ(DllCanUnloadNow(), CORVANE_S_FALSE);
  object.reset();
  // With factory and handle already released, this reference was the last thing in use.
  EXPECT_EQ(DllCanUnloadNow(), CORVANE_S_OK);
}

TEST(RegistryTest, ClassIdentifiersOfTheHeaderMatchTheClasses) {
  const std::string ids[] = {CORVANE_CLSID_NSLOOKUP, CORVANE_CLSID_NS_RDATA_HINFO,
                             CORVANE_CLSID_WHOIS, CORVANE_CLSID_TELNET};
  const auto& classes = library::CreatableClasses();
  ASSERT_EQ(classes.size(), 4u);
  for (std::size_t i = 0; i < classes.size(); ++i) {
    EXPECT_EQ(classes[i].type().class_id, ids[i]) << classes[i].prog_id;
    EXPECT_EQ(library::FindByClassId(ids[i]), &classes[i]);
  }
  EXPECT_EQ(library::FindByClassId("3f0c2a61-8d4e-4b7a-9c15-5a1e00000101"), nullptr);
  // Braces and letter case do not count when identifiers are compared.
  EXPECT_TRUE(library::SameId("{ABC-def}", "abc-DEF"));
  EXPECT_FALSE(library::SameId("abc", "abd"));
}

}  // namespace
}  // namespace corvane

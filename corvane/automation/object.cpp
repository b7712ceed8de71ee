/*
 * Dispatches reads, writes and calls by member name through the object's TypeInfo table, and hands
 * objects to their owner's thread for destruction. Get, Put and Call resolve a name to a row with
 * Find; method rows then go through CallMethod, which checks the arguments and pads the optional
 * ones. Reads and calls fall back on each other, so a method can be read and a property called.
 */
#include "corvane/automation/object.h"

#include "corvane/automation/error.h"
#include "corvane/automation/event_pump.h"

namespace corvane {

bool NamesEqual(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// The mailbox is taken from the pump of the constructing thread, and that alone decides which
// thread owns the object.
OwnerThreadDeleter::OwnerThreadDeleter(void (*destroyed)())
    : mailbox_(automation::EventPump::ThisThread().Mailbox()),
      disposal_(std::make_unique<automation::Disposal>()) {
  disposal_->destroyed = destroyed;
}

OwnerThreadDeleter::OwnerThreadDeleter(OwnerThreadDeleter&& other) noexcept = default;

// Defined here because destroying the unique_ptr needs the complete Disposal, which the header
// only declares.
OwnerThreadDeleter::~OwnerThreadDeleter() = default;

void OwnerThreadDeleter::operator()(Object* object) noexcept {
  // A shared_ptr calls its deleter once, and never a moved-from one.
  disposal_->object = object;
  mailbox_->Destroy(std::move(disposal_));
}

const MemberInfo* TypeInfo::Find(std::string_view name, MemberKind kind) const {
  const MemberInfo* m = FindAny(name, kind);
  // An extension row is reported as absent, so dispatch raises the same error for it as for an
  // unknown name.
  return m != nullptr && !m->extension ? m : nullptr;
}

const MemberInfo* TypeInfo::FindAny(std::string_view name, MemberKind kind) const {
  for (const MemberInfo& m : members) {
    // A readable and writable property has two rows of one name, so the kind is part of the key.
    if (m.kind == kind && NamesEqual(m.name, name)) return &m;
  }
  return nullptr;
}

Value Object::Get(std::string_view name) {
  const MemberInfo* m = Type().Find(name, MemberKind::PropertyGet);
  if (m == nullptr) {
    // Automation lets a method without required arguments be read like a property.
    m = Type().Find(name, MemberKind::Method);
    if (m == nullptr) errors::RaiseMemberNotSupported();
    // Goes through Call so that optional arguments are padded; a method with required ones raises
    // there.
    return Call(name);
  }
  return m->invoke(*this, {});
}

void Object::Put(std::string_view name, const Value& value) {
  const MemberInfo* m = Type().Find(name, MemberKind::PropertyPut);
  if (m == nullptr) errors::RaiseMemberNotSupported();
  m->invoke(*this, Args(&value, 1));
}

Value Object::Call(std::string_view name, std::vector<Value> args) {
  const MemberInfo* m = Type().Find(name, MemberKind::Method);
  if (m == nullptr) {
    m = Type().Find(name, MemberKind::PropertyGet);
    if (m == nullptr) errors::RaiseMemberNotSupported();
    // A property read takes no arguments, so any given here are refused rather than dropped.
    if (!args.empty()) errors::RaiseWrongArgumentCount();
    return m->invoke(*this, {});
  }
  return CallMethod(*this, *m, std::move(args));
}

Value CallMethod(Object& object, const MemberInfo& method, std::vector<Value> args, bool outcome) {
  if (args.size() > method.maximum) errors::RaiseWrongArgumentCount();
  // A missing marker passed explicitly in a required position counts as left out. With required 2,
  // the arguments (Missing, 5) fail here and (5) fails at the size test below.
  for (std::size_t i = 0; i < args.size() && i < method.required; ++i) {
    if (args[i].IsMissing()) errors::RaiseArgumentNotOptional();
  }
  if (args.size() < method.required) errors::RaiseArgumentNotOptional();
  while (args.size() < method.maximum) args.push_back(Value::Missing());
  // The row's function always gets exactly `maximum` arguments, so it may index each of them
  // without checking the size.
  return outcome && method.outcome ? method.outcome(object, args) : method.invoke(object, args);
}

}  // namespace corvane

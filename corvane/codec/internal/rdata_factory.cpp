#include "corvane/codec/internal/rdata_factory.h"

#include <array>
#include <memory>

#include "corvane/codec/internal/record_arena.h"
#include "corvane/codec/internal/record_types.h"
#include "corvane/codec/ns_rdata_a.h"
#include "corvane/codec/ns_rdata_hinfo.h"
#include "corvane/codec/ns_rdata_minfo.h"
#include "corvane/codec/ns_rdata_mx.h"
#include "corvane/codec/ns_rdata_soa.h"
#include "corvane/codec/ns_resource_record.h"
#include "corvane/codec/single_name_rdata.h"
#include "corvane/codec/table_rdata.h"

namespace corvane::rdata {

namespace {

constexpr std::uint16_t kClassIN = 1, kTypeA = 1;

// A record and the object for its record data in one block: one allocation instead of two.
template <class C>
class RecordWithData final : public NS_ResourceRecord {
 public:
  // `data_` is already constructed when its address is offered, since members are initialised
  // before the constructor body runs. It lives exactly as long as the record. `arena` stays null
  // for a record made with `make_shared`.
  explicit RecordWithData(std::int16_t type, RecordArena* arena = nullptr) {
    OfferInlineRecordData(&data_, type);
    PlacedIn(arena);
  }

 private:
  C data_;
};

// A plain record in an arena.
class PlacedRecord final : public NS_ResourceRecord {
 public:
  explicit PlacedRecord(RecordArena* arena) { PlacedIn(arena); }
};

struct Factory {
  std::shared_ptr<RecordData> (*make)();
  std::shared_ptr<NS_ResourceRecord> (*make_record)(std::int16_t type);
  NS_ResourceRecord* (*make_in)(RecordArena& arena, std::int16_t type);
  Outcome (*check)(const TextRef&, const SharedBytes&, NameMemo*);
};

template <class C>
std::shared_ptr<RecordData> MakeObject() {
  return std::make_shared<C>();
}

template <class C>
std::shared_ptr<NS_ResourceRecord> MakeRecord(std::int16_t type) {
  return std::make_shared<RecordWithData<C>>(type);
}

template <class C>
NS_ResourceRecord* MakeRecordIn(RecordArena& arena, std::int16_t type) {
  return arena.Make<RecordWithData<C>>(type, &arena);
}

// Decodes into an object on the stack that is dropped on return, so only the outcome survives,
// along with whatever the decoding adds to `memo`.
template <class C>
Outcome CheckBytes(const TextRef& reference, const SharedBytes& bytes, NameMemo* memo) {
  C temporary;
  return temporary.Decode(reference, bytes, memo);
}

template <class C>
constexpr Factory Make{MakeObject<C>, MakeRecord<C>, MakeRecordIn<C>, CheckBytes<C>};
// HandWritten recognises an empty row by its null `make`, and CheckForType by its null `check`, so
// the pointers must be null together.
constexpr Factory kNone{nullptr, nullptr, nullptr, nullptr};

// Indexed by the RFC 1035 type value; NULL (10), WKS (11) and TXT (16) carry no object.
constexpr std::array<Factory, codec::kLastRecordType + 1> kByType = {
    kNone,                 // 0
    Make<NS_RDATA_A>,      // 1 A
    Make<NS_RDATA_NS>,     // 2 NS
    Make<NS_RDATA_MD>,     // 3 MD
    Make<NS_RDATA_MF>,     // 4 MF
    Make<NS_RDATA_CNAME>,  // 5 CNAME
    Make<NS_RDATA_SOA>,    // 6 SOA
    Make<NS_RDATA_MB>,     // 7 MB
    Make<NS_RDATA_MG>,     // 8 MG
    Make<NS_RDATA_MR>,     // 9 MR
    kNone,                 // 10 NULL
    kNone,                 // 11 WKS
    Make<NS_RDATA_PTR>,    // 12 PTR
    Make<NS_RDATA_HINFO>,  // 13 HINFO
    Make<NS_RDATA_MINFO>,  // 14 MINFO
    Make<NS_RDATA_MX>,     // 15 MX
    kNone,                 // 16 TXT
};

}  // namespace

bool InItsClass(std::uint16_t type, std::uint16_t klass) noexcept;

namespace {

// The class of a type decoded through its row when every type is decoded: its own, or
// NS_RDATA_GENERIC (also for a type whose layout is another class's).
const Factory& TableFactory(std::uint16_t type, std::uint16_t klass) {
  if (klass != kClassIN && !InItsClass(type, klass)) {
    if (type == kTypeA && LayoutOf(type, klass) != nullptr) return Make<NS_RDATA_CH_A>;
    return Make<NS_RDATA_GENERIC>;
  }
  switch (type) {
#define CORVANE_TABLE_FACTORY(Mnemonic, Number) \
  case Number:                                  \
    return Make<NS_RDATA_##Mnemonic>;
    CORVANE_TABLE_RDATA_CLASSES(CORVANE_TABLE_FACTORY)
#undef CORVANE_TABLE_FACTORY
    default:
      return Make<NS_RDATA_GENERIC>;
  }
}

// Null both past the end of the array and for an empty row: type 16 is treated just like type 300.
const Factory* HandWritten(std::uint16_t type) {
  if (type >= kByType.size() || kByType[type].make == nullptr) return nullptr;
  return &kByType[type];
}

}  // namespace

bool InItsClass(std::uint16_t type, std::uint16_t klass) noexcept {
  const RecordLayout* row = LayoutOf(type);
  return row == nullptr || row->klass == 0 || row->klass == klass;
}

std::shared_ptr<RecordData> CreateForType(std::uint16_t type, DecodeOptions options,
                                          std::uint16_t klass) {
  if (options.all_types && klass != kClassIN && !InItsClass(type, klass)) {
    return TableFactory(type, klass).make();
  }
  if (const Factory* f = HandWritten(type)) return f->make();
  if (!options.all_types) return nullptr;
  return TableFactory(type, klass).make();
}

std::shared_ptr<NS_ResourceRecord> CreateRecordFor(std::uint16_t type, DecodeOptions options) {
  const auto signed_type = static_cast<std::int16_t>(type);
  if (const Factory* f = HandWritten(type)) return f->make_record(signed_type);
  if (!options.all_types) return std::make_shared<NS_ResourceRecord>();
  return TableFactory(type, kClassIN).make_record(signed_type);
}

NS_ResourceRecord* CreateRecordIn(RecordArena& arena, std::uint16_t type, DecodeOptions options) {
  const auto signed_type = static_cast<std::int16_t>(type);
  if (const Factory* f = HandWritten(type)) return f->make_in(arena, signed_type);
  if (!options.all_types) return arena.Make<PlacedRecord>(&arena);
  return TableFactory(type, kClassIN).make_in(arena, signed_type);
}

std::size_t OrdinaryRecordSize() noexcept {
  return RecordArena::SizeOf<RecordWithData<NS_RDATA_NS>>();
}

bool UsesTable(std::uint16_t type, DecodeOptions options, std::uint16_t klass) noexcept {
  return options.all_types &&
         (HandWritten(type) == nullptr || (klass != kClassIN && !InItsClass(type, klass)));
}

Outcome CheckForType(std::int16_t type, const TextRef& reference, const SharedBytes& bytes,
                     NameMemo* memo) {
  // The negative test comes first because the cast would turn -1 into a huge index. Types without
  // a row here get a default Outcome, their bytes not looked at.
  if (type < 0 || static_cast<std::size_t>(type) >= kByType.size()) return {};
  const Factory& f = kByType[static_cast<std::size_t>(type)];
  return f.check ? f.check(reference, bytes, memo) : Outcome{};
}

}  // namespace corvane::rdata

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The names of DNS types, classes and opcodes as dig prints and accepts them.
namespace corvane::cli {

// The codec's mnemonic of the type ("A", "AAAA", "SRV" ...), "TYPEn" for a type without one.
std::string TypeName(std::uint16_t type);
// dig's: "IN", "CH", "HS", "NONE", "ANY", "RESERVED0", "CLASSn" for any other value (CLASS2).
std::string ClassName(std::uint16_t klass);
// Response codes have the library's one table: rdata::RcodeName (corvane/codec/response_codes.h).
// "QUERY", "IQUERY", "STATUS", "OPCODEn" beyond.
std::string OpcodeName(std::uint16_t opcode);

// A type given as dig takes it: every mnemonic dig knows (any letter case, meta-types such as
// ANY, MAILA, TSIG included), "TYPEn" (leading zeros allowed), or a number; nothing when the
// text is none of these or the number does not fit 16 bits.
std::optional<std::uint16_t> ParseType(std::string_view text);
// The same for classes: IN, CH or CHAOS, HS or HESIOD, NONE, ANY, CS, "CLASSn" or a number.
std::optional<std::uint16_t> ParseClass(std::string_view text);

}  // namespace corvane::cli

#pragma once

#include <cstdint>

// The RFC 1035 TYPE and CLASS values the resolver names: what simple mode asks for, the range of
// query types (which is also the range of record types the codec decodes) and of query classes.
namespace corvane::resolver {

inline constexpr std::int16_t kTypeA = 1;
inline constexpr std::int16_t kTypePTR = 12;
inline constexpr std::int16_t kClassIN = 1;

inline constexpr std::int32_t kFirstRecordType = 1;  // A
inline constexpr std::int32_t kLastRecordType = 16;  // TXT
inline constexpr std::int32_t kFirstClass = 1;       // IN
inline constexpr std::int32_t kLastClass = 4;        // HS

}  // namespace corvane::resolver

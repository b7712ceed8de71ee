#pragma once

#include <cstdint>

// The RFC 1035 TYPE and CLASS values the library supports, defined once: the record types the
// codec decodes (which are also the query types the resolver asks for) and the classes.
namespace corvane::codec {

inline constexpr std::int16_t kTypeA = 1;
inline constexpr std::int16_t kTypePTR = 12;
inline constexpr std::int16_t kClassIN = 1;

inline constexpr std::int16_t kFirstRecordType = 1;  // A
inline constexpr std::int16_t kLastRecordType = 16;  // TXT
inline constexpr std::int16_t kFirstClass = 1;       // IN
inline constexpr std::int16_t kLastClass = 4;        // HS

}  // namespace corvane::codec

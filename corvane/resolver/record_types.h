#pragma once

#include <cstdint>

// The record types and classes that the resolver names: the RFC 1035 values it asks for, and the
// range of types that the record classes decode.
namespace corvane::resolver {

inline constexpr std::int16_t kTypeA = 1;
inline constexpr std::int16_t kTypePTR = 12;
inline constexpr std::int16_t kClassIN = 1;

inline constexpr std::int32_t kFirstRecordType = 1;   // A
inline constexpr std::int32_t kLastRecordType = 16;   // TXT
inline constexpr std::int32_t kFirstRecordClass = 1;  // IN
inline constexpr std::int32_t kLastRecordClass = 4;   // HS

}  // namespace corvane::resolver

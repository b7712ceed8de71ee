#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The byte and name helpers of the DNS codec. Wire bytes are byte strings: one char per byte.
// Positions are 1-based, as the message classes count them; offsets into a whole message are
// 0-based from its first header byte, as DNS compression pointers count them.
namespace corvane::modBinaryUtilities {

// The value (0-255) of the byte at a 1-based position; raises kInvalidArgument when there is no
// byte there.
std::int16_t GetByte(std::string_view data, std::int32_t position);

// The bytes combined most significant first in checked 32-bit arithmetic (kOverflow past
// 2147483647); with clear_top_bit the top bit of the first byte is dropped. Empty data gives 0.
std::int32_t BytesToNumber(std::string_view data, bool clear_top_bit);

// One byte of a 32-bit two's-complement pattern: position 1 is the most significant, 4 the
// least; any other position gives the byte 0.
std::string NumberToByte(std::int32_t value, std::int32_t position);

// Dotted text to uncompressed labels. Every piece becomes a label, empty ones included; a piece of
// 256 characters or more raises kInvalidArgument.
std::string NameToLabels(std::string_view name);
// The same, appended to `out`; a refused piece leaves `out` as it was.
void AppendLabels(std::string& out, std::string_view name);

// Labels (possibly compressed) to dotted text, following pointers into the message reference.
// Raises kInvalidArgument for a name that runs out before its end or a pointer outside the
// reference, kPointerLoop for pointers that lead back to a place already visited, and
// kDecodedNameTooLong for a name longer than kMaxDecodedNameLength characters.
std::string LabelsToName(std::string_view labels, std::string_view reference);

// The wire length of the entity at the start of data: "Question", "ResourceRecord" or "Label".
// Pointers are not followed; lengths past 32767 raise kOverflow; another kind raises
// kUnknownEntity.
std::int16_t MeasureEntity(std::string_view data, std::string_view kind);

// Pointers may make a decoded name longer than the 255 octets a DNS name can have, and such names
// are kept; but label bytes that hide length bytes let loop-free pointer chains reuse one stretch
// of a message many times over, so one hostile datagram could decode to gigabytes of names. Sixteen
// times the longest real name keeps every real message decodable and bounds that.
inline constexpr std::size_t kMaxDecodedNameLength = 4096;

}  // namespace corvane::modBinaryUtilities

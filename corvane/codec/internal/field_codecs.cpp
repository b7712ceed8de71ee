/*
 * Finds, checks and renders the single fields of DNS record data, with a FieldKind choosing the
 * layout. Measure comes first: from the offset where a field starts it works out where the field
 * ends, or reports a fault or a verdict on its content. The conversion functions (ToValue,
 * BytesOf, AppendRaw, AppendText) then take that start and end and mostly index without checking
 * again, so they count on a range that Measure accepted. Offsets run from the first byte of the
 * record's data, and some kinds look back at earlier bytes of it for a type or a length, so a
 * slice starting at the field itself will not do. Names may point outside the data, which is why
 * the message travels along as `reference`.
 */
#include "corvane/codec/internal/field_codecs.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "corvane/automation/collection.h"
#include "corvane/codec/internal/dotted_text.h"
#include "corvane/codec/internal/name_reader.h"
#include "corvane/codec/internal/wire_cursor.h"

namespace corvane::rdata::fields {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
// Tested as a mask, so a length byte with just one of the two bits set counts as a pointer as
// well.
constexpr unsigned kPointerBits = 0xC0;

// The offset is relative to whatever view is passed: some callers hand in the whole record data,
// others just the slice that holds their list.
std::uint32_t Number(std::string_view data, std::size_t at, std::size_t width) {
  return wire::Cursor(data, at).ReadField(width);
}

// A result of 0 means that the kind has no fixed width; Measure then goes on to its rules for
// counted and open-ended fields. A kind that IsNumber accepts needs its width here, because
// NumberOf and ToValue read that many bytes.
std::size_t FixedWidth(FieldKind kind) noexcept {
  switch (kind) {
    case FieldKind::kUint8:
    case FieldKind::kLocVersion:
    case FieldKind::kLocPrecision:
    case FieldKind::kAtmaFormat:
    case FieldKind::kSecAlgorithm:
    case FieldKind::kDsyncScheme:
    case FieldKind::kAmtType:
      return 1;
    case FieldKind::kUint16:
    case FieldKind::kType:
    case FieldKind::kSigType:
    case FieldKind::kCertType:
    case FieldKind::kOctal16:
    case FieldKind::kZeroFlags:
      return 2;
    case FieldKind::kUint32:
    case FieldKind::kTime:
    case FieldKind::kIPv4:
    case FieldKind::kLatitude:
    case FieldKind::kLongitude:
    case FieldKind::kAltitude:
      return 4;
    case FieldKind::kEui48:
      return 6;
    case FieldKind::kIlnp64:
    case FieldKind::kEui64:
      return 8;
    case FieldKind::kIPv6:
      return 16;
    default:
      return 0;
  }
}

// These kinds share one shape, a length byte and then that many bytes. kOptCharString is left out
// because it may be absent altogether, without even a length byte, so its callers test for it
// separately.
bool IsCountedString(FieldKind kind) noexcept {
  return kind == FieldKind::kCharString || kind == FieldKind::kWord ||
         kind == FieldKind::kHexString || kind == FieldKind::kBase32String ||
         kind == FieldKind::kRegexp || kind == FieldKind::kX25Address;
}

// A substitution expression as RFC 3402 3.2 writes it: a delimiter (no digit, backslash or zero
// byte), the pattern, the delimiter, the replacement, the delimiter, then at most the flag i; a
// backslash escapes the byte after it. Empty is none.
bool RegexpWellFormed(std::string_view r) {
  // An empty expression is accepted before r[0] is read, which would otherwise be out of range.
  if (r.empty()) return true;
  const char delimiter = r[0];
  if (delimiter == '\\' || delimiter == '\0' || (delimiter >= '0' && delimiter <= '9')) {
    return false;
  }
  // The opening delimiter is already counted, so the scan needs two more. It stops one byte past
  // the third: for "!a!b!i" it ends with i at 5, and the rest, "i", is the flags.
  int delimiters = 1;
  std::size_t i = 1;
  for (; i < r.size() && delimiters < 3; ++i) {
    if (r[i] == '\\') {
      // Skips the escaped byte, so an escaped delimiter does not count. A backslash with nothing
      // after it is refused.
      if (++i == r.size()) return false;
    } else if (r[i] == delimiter) {
      ++delimiters;
    }
  }
  if (delimiters != 3) return false;
  const std::string_view flags = r.substr(i);
  return flags.empty() || flags == "i";
}

// Compares ASCII ranges directly, so the result does not depend on the locale. The empty text
// passes, which is why Measure tests for an empty tag on its own.
bool IsAlphanumeric(std::string_view text) {
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
      return false;
    }
  }
  return true;
}

// The bytes of a counted string: after its length byte.
std::string_view CountedBytes(std::string_view data, std::size_t at, std::size_t end) {
  // Needs end to be at least at + 1, or the subtraction wraps round. With at = 4 and end = 8 the
  // length byte is at 4 and the result is the three bytes 5 to 7.
  return data.substr(at + 1, end - at - 1);
}

// For data that cannot be read as the field at all, such as one that runs past the end. The end of
// 0 is a filler, not a position.
Step Invalid() { return {Fault::kInvalidArgument, 0}; }

// Unlike Invalid, this leaves the fault at kNone: the bytes could be read but break a rule of
// their type. The end is 0 here too, so the verdict has to be looked at before the end is used.
Step Malformed(std::string_view why) {
  // Every reason is a literal, so its text ends with a zero byte.
  return {Fault::kNone, 0, Verdict::kMalformed, why.data()};
}

// Type bitmaps (RFC 4034 4.1.2): blocks of a window number, a length of 1 to 32 and that many
// bitmap bytes, each block whole, the windows in increasing order, none with a trailing zero
// byte.
std::string_view BitmapFault(std::string_view bytes) {
  // An empty result means no fault, and an empty bitmap has none. The bytes 00 01 40 pass: window
  // 0, one bitmap byte, and that byte is not zero.
  std::size_t at = 0;
  // Starts below 0 so that window 0 is accepted as the first one.
  int last_window = -1;
  while (at < bytes.size()) {
    if (bytes.size() - at < 2) return "a type bitmap window cut short";
    const auto window = static_cast<std::uint8_t>(bytes[at]);
    const auto length = static_cast<std::uint8_t>(bytes[at + 1]);
    if (length == 0 || length > 32) return "a type bitmap window of length 0 or over 32";
    // At least two bytes are known to be left here, so the subtraction cannot wrap round.
    if (bytes.size() - at - 2 < length) return "a type bitmap window past the end";
    if (window <= last_window) return "type bitmap windows out of order or repeated";
    // The last bitmap byte of the block is at + 2 + length - 1. The length was checked against the
    // data just before, so the index is in range.
    if (bytes[at + 1 + length] == 0) return "a type bitmap window with a trailing zero byte";
    last_window = window;
    at += 2 + length;
  }
  return {};
}

// Calls f with the number of each set bit, where bit 0 is the top bit of a byte: the bytes 01 01
// 40 give window 1, byte 0, bit 1, so 1 * 256 + 0 * 8 + 1 = 257. The loops keep their own bounds,
// so a block cut short yields the types of the bytes that are there.
template <class F>
void ForEachBitmapType(std::string_view bytes, F&& f) {
  for (std::size_t at = 0; at + 1 < bytes.size();) {
    const auto window = static_cast<std::uint8_t>(bytes[at]);
    const auto length = static_cast<std::uint8_t>(bytes[at + 1]);
    for (std::size_t i = 0; i < length && at + 2 + i < bytes.size(); ++i) {
      const auto bits = static_cast<std::uint8_t>(bytes[at + 2 + i]);
      for (unsigned bit = 0; bit < 8; ++bit) {
        if (bits & (0x80u >> bit)) f(static_cast<std::uint16_t>(window * 256 + i * 8 + bit));
      }
    }
    at += 2 + length;
  }
}

// SVCB parameters (RFC 9460 2.2): a key, a length and that many value bytes, each whole; false
// when they do not fit the data.
bool ParamsFit(std::string_view bytes) {
  // Tests just the framing, and has to pass before ParamsFault runs, because that function reads
  // keys, lengths and values without checking that they are there.
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 4) return false;
    const std::uint32_t length = Number(bytes, at + 2, 2);
    // Compares with what is left after the four header bytes instead of adding to the offset; the
    // test before it keeps the subtraction from wrapping.
    if (bytes.size() - at - 4 < length) return false;
    at += 4 + length;
  }
  return true;
}

// Walks the list from its start by the length fields and never touches the values. The condition
// wants a whole four-byte header, so the two reads of a round stay inside the bytes.
bool HasParam(std::string_view bytes, std::uint32_t key) {
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4 + Number(bytes, at + 2, 2)) {
    if (Number(bytes, at, 2) == key) return true;
  }
  return false;
}

// The rules of RFC 9460 for parameters that fit: keys in increasing order, each once; the
// values of the keys it defines in their own forms.
std::string_view ParamsFault(std::string_view bytes) {
  // A signed 64-bit value can hold -1, which is below key 0, as well as the largest key, 65535.
  std::int64_t last_key = -1;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::uint32_t key = Number(bytes, at, 2);
    const std::uint32_t length = Number(bytes, at + 2, 2);
    const std::string_view value = bytes.substr(at + 4, length);
    if (static_cast<std::int64_t>(key) <= last_key) return "SvcParamKeys out of order or repeated";
    last_key = key;
    switch (key) {
      case 0: {  // mandatory: keys, in increasing order, each present, never itself
        // The value is a list of two-byte keys, so an odd length would leave half a key for the
        // loop to read.
        if (length == 0 || length % 2 != 0) return "a mandatory list of odd or no length";
        std::int64_t last = -1;
        for (std::size_t i = 0; i < length; i += 2) {
          const std::uint32_t k = Number(value, i, 2);
          if (k == 0) return "mandatory lists mandatory";
          if (static_cast<std::int64_t>(k) <= last)
            return "mandatory keys out of order or repeated";
          // Key 0 sorts first, so the parameters named here come later in the list and have not
          // been visited yet; hence a search of the whole list.
          if (!HasParam(bytes, k)) return "a mandatory key that is not present";
          last = k;
        }
        break;
      }
      case 1:  // alpn: identifiers of 1 byte or more, each whole
        if (length == 0) return "an empty alpn";
        // Steps over a length byte and its identifier. The value 02 68 32 is the one identifier
        // "h2": i goes from 0 to 3, which is the length, and the loop ends.
        for (std::size_t i = 0; i < length; i += 1 + static_cast<std::uint8_t>(value[i])) {
          const auto element = static_cast<std::uint8_t>(value[i]);
          if (element == 0) return "an empty alpn identifier";
          // Keeps the next step from passing the end of the value, so the loop ends exactly on the
          // length.
          if (length - i - 1 < element) return "an alpn identifier past the end of its value";
        }
        break;
      case 2:  // no-default-alpn: no value
        if (length != 0) return "a no-default-alpn with a value";
        break;
      case 3:
        if (length != 2) return "a port whose length is not 2";
        break;
      case 4:
        if (length == 0 || length % 4 != 0)
          return "an ipv4hint whose length is not a multiple of 4";
        break;
      case 6:
        if (length == 0 || length % 16 != 0) {
          return "an ipv6hint whose length is not a multiple of 16";
        }
        break;
      // Keys without a rule of their own here, 5 among them, may have any value, even an empty
      // one.
      default:
        break;
    }
    at += 4 + length;
  }
  return {};
}

// EDNS options (RFC 6891 6.1.2): a code, a length and that many bytes, each whole.
std::string_view OptionsFault(std::string_view bytes) {
  // Stops at the first option that does not fit, and an empty list is fine. Neither the codes nor
  // their order are checked.
  for (std::size_t at = 0; at < bytes.size();) {
    if (bytes.size() - at < 4) return "an option cut short";
    const std::uint32_t length = Number(bytes, at + 2, 2);
    if (bytes.size() - at - 4 < length) return "an option running past the end";
    at += 4 + length;
  }
  return {};
}

// Follows the length bytes without testing each string: one that is cut short carries the offset
// past the end, and only landing exactly on the size counts. The bytes 02 61 lead to 3 where the
// size is 2, so they are refused. No strings at all is accepted.
bool CharStringsWellFormed(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    at += 1 + static_cast<std::uint8_t>(bytes[at]);
  }
  return at == bytes.size();
}

void AppendUnsigned(std::string& out, std::uint32_t v) { out += std::to_string(v); }

void AppendHex(std::string& out, std::string_view bytes) {
  for (const char ch : bytes) {
    // A plain char may be signed; without this cast a byte from 0x80 up would give a negative
    // index into the digits.
    const auto c = static_cast<unsigned char>(ch);
    out += kHex[c >> 4];
    out += kHex[c & 0x0f];
  }
}

// Each three bytes become 24 bits and then four digits. A rest of one or two bytes is filled with
// zero bits and padded with '=', so the single byte 01 gives "AQ==".
void AppendBase64(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << 16 |
                            static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1]))
                                << 8 |
                            static_cast<std::uint8_t>(bytes[i + 2]);
    // The shift binds tighter than the mask, so each round takes the next six bits from the top.
    for (int shift = 18; shift >= 0; shift -= 6) out += kDigits[v >> shift & 0x3F];
  }
  const std::size_t left = bytes.size() - i;
  if (left == 0) return;
  std::uint32_t v = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << 16;
  if (left == 2) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8;
  out += kDigits[v >> 18 & 0x3F];
  out += kDigits[v >> 12 & 0x3F];
  // Two bytes left over carry 16 bits and need a third digit; one byte needs just two digits.
  out += left == 2 ? kDigits[v >> 6 & 0x3F] : '=';
  out += '=';
}

// Base32 with the extended hex alphabet (RFC 4648 7), without padding, as NSEC3 writes hashes.
void AppendBase32Hex(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char ch : bytes) {
    // At most four bits are waiting when a byte comes in, so twelve are in use at once and 16 are
    // enough to keep.
    buffer = (buffer << 8 | static_cast<std::uint8_t>(ch)) & 0xFFFF;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out += kDigits[buffer >> bits & 0x1F];
    }
  }
  // Bits left at the end are moved up to fill a digit with zeros below them. The byte FF gives
  // 11111, which is V, and then 111 filled up to 11100, which is 28 or S.
  if (bits > 0) out += kDigits[buffer << (5 - bits) & 0x1F];
}

// Always three digits, so a digit that follows in the text cannot be read as part of the escape:
// byte 7 becomes \007. The buffer holds the backslash, the digits and the closing zero byte.
void AppendDecimalEscape(std::string& out, unsigned char c) {
  char buffer[5];
  std::snprintf(buffer, sizeof buffer, "\\%03u", static_cast<unsigned>(c));
  out += buffer;
}

// The inside of a quoted character-string as dig writes it: quote and backslash escaped, bytes
// outside printable ASCII as \DDD. With `commas`, as an element of a value list (RFC 9460
// appendix A): its comma and backslash escaped first, and that escape escaped again as the
// character-string's, so f\oo,bar reads f\\\\oo\\,bar.
void AppendQuotedBody(std::string& out, std::string_view text, bool commas = false) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // This test has to come before the general one for quotes and backslashes, which would write
    // two backslashes where a list element needs four.
    if (commas && c == '\\') {
      out += "\\\\\\\\";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (commas && c == ',') {
      out += "\\\\,";
    } else if (c < 0x20 || c >= 0x7f || (commas && c == ' ')) {
      // dig writes a blank inside an ALPN identifier as \032 too.
      AppendDecimalEscape(out, c);
    } else {
      out += ch;
    }
  }
}

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  AppendQuotedBody(out, text);
  out += '"';
}

// Reads exactly four bytes and ignores what follows, so callers may pass a longer view but never a
// shorter one.
void AppendIPv4(std::string& out, std::string_view bytes) {
  codec::AppendDottedQuad(out, reinterpret_cast<const unsigned char*>(bytes.data()));
}

// The text inet_ntop gives (RFC 5952's form: the longest run of two or more zero groups, the
// first of equal runs, as "::", groups in lower-case hex without leading zeros, and the last 32
// bits in dotted decimal for an IPv4-compatible or -mapped address), written straight into `out`
// instead of a group at a time through sprintf.
void AppendIPv6(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::array<std::uint32_t, 8> groups{};
  for (std::size_t i = 0; i < groups.size(); ++i) {
    groups[i] = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[2 * i])) << 8 |
                static_cast<std::uint8_t>(bytes[2 * i + 1]);
  }
  // Finds the run of zero groups to shorten. The comparison further down is strict, so the first
  // of two equally long runs is kept.
  int best = -1, best_length = 0;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int end = i;
    while (end < 8 && groups[end] == 0) ++end;
    if (end - i > best_length) {
      best = i;
      best_length = end - i;
    }
    i = end;
  }
  // A single zero group is written as 0, not shortened.
  if (best_length < 2) best = -1;
  // Eight groups of four digits and seven colons make 39 characters, which fits. No closing zero
  // byte is written; the text is appended by its two ends.
  char text[INET6_ADDRSTRLEN];
  char* p = text;
  for (int i = 0; i < 8; ++i) {
    if (best != -1 && i >= best && i < best + best_length) {
      // Writes one colon for the whole run. The second comes from the separator of the next group,
      // or from the line after the loop if the run reaches the end: 2001:db8:0:0:0:0:0:1 gives
      // "2001", ":db8", ":" and ":1", so "2001:db8::1".
      if (i == best) *p++ = ':';
      continue;
    }
    if (i != 0) *p++ = ':';
    if (i == 6 && best == 0 && (best_length == 6 || (best_length == 5 && groups[5] == 0xFFFF))) {
      out.append(text, p);
      AppendIPv4(out, bytes.substr(12));
      return;
    }
    const std::uint32_t g = groups[i];
    // A digit is written once the value reaches its place, which leaves out leading zeros: 0x0db8
    // becomes "db8". The last digit is written in each case, so a zero group gives "0".
    if (g >= 0x1000) *p++ = kDigits[g >> 12];
    if (g >= 0x100) *p++ = kDigits[g >> 8 & 0xF];
    if (g >= 0x10) *p++ = kDigits[g >> 4 & 0xF];
    *p++ = kDigits[g & 0xF];
  }
  // No group follows a run that ends the address, so its second colon is added here; the all-zero
  // address becomes "::" this way.
  if (best != -1 && best + best_length == 8) *p++ = ':';
  out.append(text, p);
}

// A 32-bit time as YYYYMMDDHHMMSS, in UTC. The field wraps every 136 years, so it stands for
// the time within 2^31 seconds of now that it matches (RFC 4034 3.1.5's serial arithmetic), as
// dig reads it: 4294967295 is a second before 1970 until 2038, not a time in 2106.
void AppendTime(std::string& out, std::uint32_t seconds) {
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  // The subtraction wraps modulo 2^32 and the cast reads the result as a signed distance. With now
  // at 1700000000, the field 4294967295 gives 2594967295, which as a signed number is -1700000001,
  // so t becomes -1. The text for a given field therefore depends on the clock.
  const auto ahead = static_cast<std::int32_t>(seconds - static_cast<std::uint32_t>(now));
  const auto t = static_cast<std::time_t>(now + ahead);
  std::tm parts{};
  ::gmtime_r(&t, &parts);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  out += text;
}

void AppendTypeName(std::string& out, std::uint16_t type) {
  const std::string_view mnemonic = TypeMnemonic(type);
  // A type without a mnemonic is written in the numbered form, such as TYPE65280.
  if (mnemonic.empty()) {
    out += "TYPE";
    AppendUnsigned(out, type);
  } else {
    out += mnemonic;
  }
}

// The labels of the name at `at` of `bytes`, pointers followed into `reference`, exactly as the
// name reader reads them; f(label) for each. The name was decoded once already, so it ends; the
// jumps are bounded all the same.
template <class F>
void ForEachLabel(std::string_view bytes, std::size_t at, std::string_view reference, F&& f) {
  // Starts in the record's bytes and moves to the reference at the first pointer. It stays there,
  // since pointer offsets count from the start of the message.
  std::string_view in = bytes;
  // A name that does not loop uses each pointer at most once: one in the bytes and no more than
  // one per position of the reference. That makes size + 1 jumps enough.
  std::size_t jumps_left = reference.size() + 1;
  while (at < in.size()) {
    const auto length = static_cast<unsigned char>(in[at]);
    if (length == 0) return;
    // As the name reader has it: a length byte with either top bit set is a pointer, and a
    // pointer cut short by the end reads its missing byte as 0.
    if ((length & kPointerBits) != 0) {
      if (jumps_left-- == 0) return;
      const unsigned low = at + 1 < in.size() ? static_cast<unsigned char>(in[at + 1]) : 0;
      // Drops the two pointer bits and joins the other six with the next byte: C0 0C gives offset
      // 12.
      at = (length & ~kPointerBits) << 8 | low;
      in = reference;
      continue;
    }
    // A label that runs past the end stops the walk without a report; the fault itself is
    // Measure's to raise.
    if (in.size() - at - 1 < length) return;
    f(in.substr(at + 1, length));
    at += 1 + length;
  }
}

// The characters dig writes after a backslash inside a label.
bool NeedsBackslash(char c) {
  // These characters have a meaning in the text form of a record. A dot inside a label, for one,
  // would read as the border between two labels if it were not escaped.
  switch (c) {
    case '"':
    case '$':
    case '(':
    case ')':
    case '.':
    case ';':
    case '@':
    case '\\':
      return true;
    default:
      return false;
  }
}

// Called for values of at least one byte, and written for those that ParamsFault has passed: the
// alpn and port cases trust the lengths inside the value.
void AppendParamValue(std::string& out, std::uint16_t key, std::string_view value) {
  switch (key) {
    case 0:  // mandatory: key names
      for (std::size_t at = 0; at + 1 < value.size(); at += 2) {
        if (at > 0) out += ',';
        const std::uint32_t k = Number(value, at, 2);
        // The position in the table is the key number, so the order of the names must not change.
        static constexpr std::string_view kNames[] = {
            "mandatory", "alpn", "no-default-alpn", "port", "ipv4hint", "ech", "ipv6hint"};
        if (k < std::size(kNames)) {
          out += kNames[k];
        } else {
          out += "key";
          AppendUnsigned(out, k);
        }
      }
      return;
    case 1:  // alpn: the identifiers, quoted together
      // One pair of quotes encloses the whole list: 02 68 32 02 68 33 is written as "h2,h3".
      // Commas inside an identifier are escaped by AppendQuotedBody so that they differ from the
      // separators.
      out += '"';
      for (std::size_t at = 0; at < value.size();) {
        const auto length = static_cast<std::uint8_t>(value[at]);
        if (at > 0) out += ',';
        AppendQuotedBody(out, value.substr(at + 1, length), true);
        at += 1 + length;
      }
      out += '"';
      return;
    case 3:  // port
      AppendUnsigned(out, Number(value, 0, 2));
      return;
    case 4:  // ipv4hint
    case 6:  // ipv6hint
      // The loop condition guarantees a whole address at each step. The slice passed on runs to
      // the end of the value, but the address writers read just the first 4 or 16 bytes of it.
      for (std::size_t at = 0, width = key == 4 ? 4 : 16; at + width <= value.size(); at += width) {
        if (at > 0) out += ',';
        key == 4 ? AppendIPv4(out, value.substr(at)) : AppendIPv6(out, value.substr(at));
      }
      return;
    case 5:  // ech: base64
      AppendBase64(out, value);
      return;
    default:
      AppendQuoted(out, value);
      return;
  }
}

void AppendParams(std::string& out, std::string_view bytes) {
  // Indexed by key number, like the table in AppendParamValue, and the two must stay in step.
  static constexpr std::string_view kNames[] = {"mandatory", "alpn", "no-default-alpn", "port",
                                                "ipv4hint",  "ech",  "ipv6hint"};
  for (std::size_t at = 0; at + 4 <= bytes.size();) {
    const auto key = static_cast<std::uint16_t>(Number(bytes, at, 2));
    const std::uint32_t length = Number(bytes, at + 2, 2);
    if (at > 0) out += ' ';
    if (key < std::size(kNames)) {
      out += kNames[key];
    } else {
      out += "key";
      AppendUnsigned(out, key);
    }
    // A parameter without a value is written as its bare key, as with no-default-alpn. One with a
    // value gets "=" first: 00 03 00 02 01 BB becomes port=443.
    if (length > 0) {
      out += '=';
      AppendParamValue(out, key, bytes.substr(at + 4, length));
    }
    at += 4 + length;
  }
}

// Gives 0 past the end. That also covers callers that ask for the byte before a field: at offset 0
// the index wraps to the largest value and reads as 0.
std::uint8_t ByteAt(std::string_view data, std::size_t at) {
  return at < data.size() ? static_cast<std::uint8_t>(data[at]) : 0;
}

// The width of an A6 address suffix: the bytes the prefix length (the record's first byte)
// leaves of 16.
std::size_t A6SuffixWidth(std::string_view data) { return 16 - ByteAt(data, 0) / 8; }

// Where a name at `at` ends, or 0 with the fault; a name must end inside the data.
Step MeasureName(std::string_view data, std::size_t at, std::string_view reference,
                 NameMemo* memo) {
  // No text is asked for, just the length and the faults. The memo is handed through for the name
  // reader's use.
  const wire::NameRead name = wire::ReadName(data, at, reference, nullptr, memo);
  if (name.measure_fault != Fault::kNone) return {name.measure_fault, 0};
  if (name.fault != Fault::kNone) return {name.fault, 0};
  // A pointer whose second byte is past the end of the data: the name does not end inside it,
  // and the fields after it would start outside.
  if (name.wire_length > data.size() - at) return Invalid();
  // The length counts the bytes the name takes up in the data, not those of labels reached through
  // a pointer, so the next field starts here.
  return {Fault::kNone, at + name.wire_length};
}

// A gateway or relay (IPSECKEY, AMTRELAY): none, 4 or 16 address bytes, or a name.
Step MeasureGateway(unsigned type, std::string_view data, std::size_t at,
                    std::string_view reference, NameMemo* memo) {
  switch (type) {
    case 0:
      // No gateway takes up no bytes, so the field ends where it starts.
      return {Fault::kNone, at};
    case 1:
    case 2: {
      const std::size_t width = type == 1 ? 4 : 16;
      // The first test has to come before the subtraction, which would wrap if the field started
      // past the end.
      if (at > data.size() || data.size() - at < width) return Invalid();
      return {Fault::kNone, at + width};
    }
    case 3:
      return MeasureName(data, at, reference, memo);
    default:
      // Both callers in Measure deal with types over 3 before they get here.
      return {};
  }
}

void AppendGateway(std::string& out, unsigned type, std::string_view data, std::size_t at,
                   std::string_view reference) {
  switch (type) {
    case 1:
      AppendIPv4(out, data.substr(at, 4));
      return;
    case 2:
      AppendIPv6(out, data.substr(at, 16));
      return;
    case 3:
      AppendPresentedName(out, data, at, reference);
      return;
    default:
      // Type 0, no gateway, is written as a single dot.
      out += '.';
      return;
  }
}

// APL items (RFC 3123): a family, a prefix length, the negation bit with the address length,
// and that many address bytes without trailing zeros.
Step MeasureApl(std::string_view bytes, std::size_t at) {
  std::size_t i = 0;
  // An unknown family does not stop the walk: the remaining items still have to fit the data, and
  // only then is the whole list given the generic verdict.
  bool unknown_family = false;
  while (i < bytes.size()) {
    if (bytes.size() - i < 4) return Invalid();
    const std::uint32_t family = Number(bytes, i, 2);
    const auto prefix = static_cast<std::uint8_t>(bytes[i + 2]);
    // The top bit of this byte is the negation flag, not part of the length.
    const std::size_t length = static_cast<std::uint8_t>(bytes[i + 3]) & 0x7F;
    if (bytes.size() - i - 4 < length) return Invalid();
    if (family == 1 || family == 2) {
      if (prefix > (family == 1 ? 32 : 128) || length > (family == 1 ? 4u : 16u)) {
        return Malformed("an APL prefix or address longer than its family's");
      }
      // Zero bytes at the end of an address must be left out on the wire; AppendApl puts them
      // back.
      if (length > 0 && bytes[i + 3 + length] == 0) {
        return Malformed("an APL address with a trailing zero byte");
      }
    } else {
      unknown_family = true;
    }
    i += 4 + length;
  }
  // The bytes were passed as the rest from `at`, so their size is added back to give an offset
  // into the record data.
  return {Fault::kNone, at + bytes.size(), unknown_family ? Verdict::kGeneric : Verdict::kFine};
}

void AppendApl(std::string& out, std::string_view bytes) {
  for (std::size_t i = 0; i + 4 <= bytes.size();) {
    const std::uint32_t family = Number(bytes, i, 2);
    const auto prefix = static_cast<std::uint8_t>(bytes[i + 2]);
    const auto n = static_cast<std::uint8_t>(bytes[i + 3]);
    const std::size_t length = n & 0x7F;
    if (i > 0) out += ' ';
    if (n & 0x80) out += '!';
    AppendUnsigned(out, family);
    out += ':';
    // Zero-filled, so the trailing bytes left out on the wire read as zeros and a full address can
    // be printed.
    std::array<char, 16> address{};
    for (std::size_t k = 0; k < length && k < address.size(); ++k) address[k] = bytes[i + 4 + k];
    const std::string_view whole(address.data(), address.size());
    family == 1 ? AppendIPv4(out, whole) : AppendIPv6(out, whole);
    out += '/';
    AppendUnsigned(out, prefix);
    i += 4 + length;
  }
}

// LOC's sizes: a digit and a power of ten of centimetres, in metres as dig writes them.
void AppendLocPrecision(std::string& out, std::uint8_t v) {
  // The high half is the digit and the low half the exponent: 0x25 is 2 * 10^5 cm, written 2000m.
  // The largest possible product, 15 * 10^15, still fits 64 bits.
  const unsigned mantissa = v >> 4, exponent = v & 0x0F;
  std::uint64_t centimetres = mantissa;
  for (unsigned i = 0; i < exponent; ++i) centimetres *= 10;
  char text[32];
  // From 10^2 cm up the size is a whole number of metres and needs no fraction. Below that two
  // decimals are kept, so 0x11, which is 10 cm, gives 0.10m.
  if (exponent >= 2) {
    std::snprintf(text, sizeof text, "%llum", static_cast<unsigned long long>(centimetres / 100));
  } else {
    std::snprintf(text, sizeof text, "%llu.%02llum",
                  static_cast<unsigned long long>(centimetres / 100),
                  static_cast<unsigned long long>(centimetres % 100));
  }
  out += text;
}

// LOC positions are unsigned with the equator or prime meridian at 2^31, in thousandths of a
// second of arc.
constexpr std::int64_t kLocEquator = std::int64_t{1} << 31;
constexpr std::int64_t kMsPerDegree = 3600000;

void AppendAngle(std::string& out, std::uint32_t v, char positive, char negative) {
  const std::int64_t offset = static_cast<std::int64_t>(v) - kLocEquator;
  const std::int64_t ms = offset < 0 ? -offset : offset;
  char text[48];
  std::snprintf(text, sizeof text, "%lld %lld %lld.%03lld %c",
                static_cast<long long>(ms / kMsPerDegree), static_cast<long long>(ms / 60000 % 60),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000),
                offset < 0 ? negative : positive);
  out += text;
}

void AppendAltitude(std::string& out, std::uint32_t v) {
  // Altitudes count centimetres from a point 100000 m below the reference surface, so a field of
  // 10000000 means 0.00m.
  constexpr std::int64_t kBelowReference = 10000000;
  const std::int64_t cm = static_cast<std::int64_t>(v) - kBelowReference;
  const std::int64_t magnitude = cm < 0 ? -cm : cm;
  char text[40];
  // The sign is written on its own because the division would lose it: -50 cm has 0 whole metres,
  // yet must read -0.50m.
  std::snprintf(text, sizeof text, "%s%lld.%02lldm", cm < 0 ? "-" : "",
                static_cast<long long>(magnitude / 100), static_cast<long long>(magnitude % 100));
  out += text;
}

// An empty result stands for a type without a name, which AppendMnemonicOrNumber then writes as
// its number.
std::string_view CertTypeMnemonic(std::uint32_t type) {
  switch (type) {
    case 1:
      return "PKIX";
    case 2:
      return "SPKI";
    case 3:
      return "PGP";
    case 4:
      return "IPKIX";
    case 5:
      return "ISPKI";
    case 6:
      return "IPGP";
    case 7:
      return "ACPKIX";
    case 8:
      return "IACPKIX";
    case 253:
      return "URI";
    case 254:
      return "OID";
    default:
      return {};
  }
}

// Numbers missing from the list, such as 4, 9 and 11, give an empty result and are printed as
// numbers.
std::string_view AlgorithmMnemonic(std::uint32_t algorithm) {
  switch (algorithm) {
    case 1:
      return "RSAMD5";
    case 2:
      return "DH";
    case 3:
      return "DSA";
    case 5:
      return "RSASHA1";
    case 6:
      return "NSEC3DSA";
    case 7:
      return "NSEC3RSASHA1";
    case 8:
      return "RSASHA256";
    case 10:
      return "RSASHA512";
    case 12:
      return "ECCGOST";
    case 13:
      return "ECDSAP256SHA256";
    case 14:
      return "ECDSAP384SHA384";
    case 15:
      return "ED25519";
    case 16:
      return "ED448";
    case 252:
      return "INDIRECT";
    case 253:
      return "PRIVATEDNS";
    case 254:
      return "PRIVATEOID";
    default:
      return {};
  }
}

void AppendMnemonicOrNumber(std::string& out, std::string_view mnemonic, std::uint32_t v) {
  if (mnemonic.empty()) {
    AppendUnsigned(out, v);
  } else {
    out += mnemonic;
  }
}

void AppendHexLower(std::string& out, std::string_view bytes) {
  static constexpr char kLower[] = "0123456789abcdef";
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    out += kLower[c >> 4];
    out += kLower[c & 0x0f];
  }
}

// 64 bits as ILNP writes them (RFC 6742): four groups of hex without leading zeros.
void AppendIlnp64(std::string& out, std::string_view bytes) {
  // Four groups of up to four digits, three colons and the closing zero byte need 20 characters at
  // most.
  char text[24];
  std::snprintf(text, sizeof text, "%x:%x:%x:%x", Number(bytes, 0, 2), Number(bytes, 2, 2),
                Number(bytes, 4, 2), Number(bytes, 6, 2));
  out += text;
}

// Pairs of lower-case hex digits joined by hyphens, for both widths: six bytes read like
// 00-00-5e-00-53-2a.
void AppendEui(std::string& out, std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += '-';
    AppendHexLower(out, bytes.substr(i, 1));
  }
}

// A flat bitmap has no window blocks: bit 0 is the top bit of the first byte, so the byte 40 at
// index 2 stands for 2 * 8 + 1 = 17.
template <class F>
void ForEachFlatBitmapType(std::string_view bytes, F&& f) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto bits = static_cast<std::uint8_t>(bytes[i]);
    for (unsigned bit = 0; bit < 8; ++bit) {
      if (bits & (0x80u >> bit)) f(static_cast<std::uint16_t>(i * 8 + bit));
    }
  }
}

// Passes on the offset of each name instead of its text, so callers can decode it, print it with
// escapes or expand it. The reference is needed even for stepping, since the reader follows
// pointers.
template <class F>
void ForEachName(std::string_view data, std::size_t at, std::size_t end, std::string_view reference,
                 F&& f) {
  while (at < end) {
    const wire::NameRead name = wire::ReadName(data, at, reference, nullptr, nullptr);
    // Ends quietly at a name that cannot be read. A length of 0 has to stop it too, or the offset
    // would never move.
    if (name.fault != Fault::kNone || name.wire_length == 0) return;
    f(at);
    at += name.wire_length;
  }
}

// The types of a bitmap as a collection of numbers, gathered first and added as named values:
// built inside ToValue's switch, with temporaries, GCC 12 under the address sanitizer takes a
// value being destroyed for one that may be uninitialised (-Wmaybe-uninitialized).
[[gnu::noinline]] Value TypeList(std::string_view bytes, bool flat) {
  std::vector<std::uint16_t> numbers;
  const auto add = [&](std::uint16_t type) { numbers.push_back(type); };
  if (flat) {
    ForEachFlatBitmapType(bytes, add);
  } else {
    ForEachBitmapType(bytes, add);
  }
  auto types = std::make_shared<Collection>();
  types->Reserve(numbers.size());
  for (const std::uint16_t type : numbers) {
    const Value number(static_cast<std::int32_t>(type));
    types->Add(number);
  }
  return Value(std::move(types));
}

Value BytesValue(std::string_view bytes) { return Value(bytes); }

}  // namespace

// Works through three groups in turn: fixed widths, strings with a length byte, and kinds that
// take the rest of the data or find their length elsewhere. A fault means that the field does not
// fit or cannot be decoded; a kMalformed verdict means that it was read but breaks a rule;
// kGeneric marks a valid form that has no text layout here. Use the end only if there is neither a
// fault nor a kMalformed verdict.
Step Measure(FieldKind kind, std::string_view data, std::size_t at, std::string_view reference,
             NameMemo* memo) {
  if (const std::size_t width = FixedWidth(kind); width != 0) {
    if (at > data.size() || data.size() - at < width) return Invalid();
    const Step fits{Fault::kNone, at + width};
    switch (kind) {
      case FieldKind::kLocVersion:
        // Only version 0 has the layout; dig writes another generically.
        return data[at] == 0 ? fits : Step{Fault::kNone, at + width, Verdict::kGeneric};
      case FieldKind::kLocPrecision: {
        const auto v = static_cast<std::uint8_t>(data[at]);
        // Zero is allowed as a whole byte. Otherwise the digit must be 1 to 9 and the exponent 0
        // to 9, so 0x12 passes while 0x02 and 0x1A do not.
        if (v != 0 && ((v >> 4) == 0 || (v >> 4) > 9 || (v & 0x0F) > 9)) {
          return Malformed("a LOC size or precision out of range");
        }
        return fits;
      }
      case FieldKind::kLatitude:
      case FieldKind::kLongitude: {
        const std::int64_t offset = static_cast<std::int64_t>(Number(data, at, 4)) - kLocEquator;
        // In the field's own units: 90 degrees are 324000000 either side of the middle, and the
        // limits themselves are allowed.
        const std::int64_t limit = (kind == FieldKind::kLatitude ? 90 : 180) * kMsPerDegree;
        if (offset > limit || offset < -limit) return Malformed("a LOC position out of range");
        return fits;
      }
      case FieldKind::kZeroFlags:
        if (Number(data, at, 2) != 0) return Malformed("flags where none are defined");
        return fits;
      default:
        return fits;
    }
  }
  // An optional string that is left out ends where it starts. BytesOf and AppendText recognise it
  // by end being equal to at, whereas a present but empty string is one byte wide.
  if (kind == FieldKind::kOptCharString && at == data.size()) return {Fault::kNone, at};
  if (IsCountedString(kind) || kind == FieldKind::kOptCharString) {
    if (at >= data.size()) return Invalid();
    const std::size_t end = at + 1 + static_cast<std::uint8_t>(data[at]);
    if (end > data.size()) return Invalid();
    // The end right after the length byte means a string of length 0, which is no hash.
    if (kind == FieldKind::kBase32String && end == at + 1) {
      return Malformed("a next hashed owner name of length 0");
    }
    // The tag is later printed without quotes, which works because just letters and digits get
    // through here.
    if (kind == FieldKind::kWord &&
        (end == at + 1 || !IsAlphanumeric(data.substr(at + 1, end - at - 1)))) {
      return Malformed("a CAA tag that is empty or not letters and digits");
    }
    if (kind == FieldKind::kRegexp && !RegexpWellFormed(data.substr(at + 1, end - at - 1))) {
      return Malformed("a NAPTR regexp that is no substitution expression");
    }
    if (kind == FieldKind::kX25Address) {
      const std::string_view digits = data.substr(at + 1, end - at - 1);
      // Starts from the length test, so a short or empty address is refused whatever it contains.
      bool all_digits = digits.size() >= 4;
      for (const char c : digits) all_digits = all_digits && c >= '0' && c <= '9';
      if (!all_digits) return Malformed("an X.121 address that is not 4 digits or more");
    }
    return {Fault::kNone, end};
  }
  // A start past the end gives an empty rest instead of an out-of-range substr.
  const std::string_view rest = at < data.size() ? data.substr(at) : std::string_view();
  // The result for the kinds that take up all the remaining data; they can therefore only come
  // last in a record.
  const Step whole{Fault::kNone, at + rest.size()};
  switch (kind) {
    case FieldKind::kName:
      return MeasureName(data, at, reference, memo);
    case FieldKind::kCharStrings:
      if (!CharStringsWellFormed(rest)) return Invalid();
      return whole;
    case FieldKind::kTypeBitmap:
      if (const std::string_view why = BitmapFault(rest); !why.empty()) return Malformed(why);
      return whole;
    case FieldKind::kSvcParams:
      // Framing first, as a fault, and then content, as a verdict. ParamsFault relies on this
      // order.
      if (!ParamsFit(rest)) return Invalid();
      if (const std::string_view why = ParamsFault(rest); !why.empty()) return Malformed(why);
      return whole;
    case FieldKind::kOptions:
      if (const std::string_view why = OptionsFault(rest); !why.empty()) return Malformed(why);
      return whole;
    case FieldKind::kNsap:
      if (rest.empty()) return Malformed("an empty NSAP address");
      return whole;
    case FieldKind::kHexRest:
      if (rest.empty()) return Malformed("no data where hex data belongs");
      return whole;
    case FieldKind::kBase64Rest:
      if (rest.empty()) return Malformed("no data where base64 data belongs");
      return whole;
    // The two sides must agree: with both bits set the key data has to be empty, and with other
    // flags at least one byte must follow. The flags are read from the start of the record data,
    // not from this field.
    case FieldKind::kKeyData:
      // Both top bits of the flags say the record holds no key (RFC 2535 3.1.2).
      if (rest.empty() != ((ByteAt(data, 0) & 0xC0) == 0xC0)) {
        return Malformed("a key whose data does not fit its flags");
      }
      return whole;
    case FieldKind::kFingerprint: {
      // SHA-1 and SHA-256 fingerprints have their lengths; others are not checked.
      const std::uint8_t type = ByteAt(data, at - 1);
      // For other types the expected length is the actual one, so the comparison below cannot
      // fail.
      const std::size_t length = type == 1 ? 20 : type == 2 ? 32 : rest.size();
      if (rest.size() != length)
        return Malformed("a fingerprint whose length does not fit its type");
      return whole;
    }
    case FieldKind::kDsDigest:
    case FieldKind::kZonemdDigest: {
      // The digest types whose length is known: SHA-1, SHA-256, SHA-384 (DS); SHA-384, SHA-512
      // (ZONEMD), whose other digests are 12 bytes at least.
      const bool ds = kind == FieldKind::kDsDigest;
      const std::uint8_t type = ByteAt(data, at - 1);
      // Stays 0 for a digest type whose length is not known here; the test below then asks just
      // for a minimum of 1 or 12 bytes.
      std::size_t length = 0;
      if (ds) {
        length = type == 1 ? 20 : type == 2 ? 32 : type == 4 ? 48 : 0;
      } else {
        length = type == 1 ? 48 : type == 2 ? 64 : 0;
      }
      if (length != 0 ? rest.size() != length : rest.size() < (ds ? 1u : 12u)) {
        return Malformed("a digest whose length does not fit its type");
      }
      return whole;
    }
    case FieldKind::kFlatBitmap:
      // RFC 2535 5.2: types 1-127 only, bit 0 clear, no trailing zero byte.
      if (!rest.empty() && (rest.size() > 16 || rest.back() == 0 || (rest[0] & 0x80) != 0)) {
        return Malformed("an NXT bitmap past type 127, with bit 0 or a trailing zero byte");
      }
      return whole;
    case FieldKind::kAtmaAddress:
      if (rest.empty()) return Malformed("an empty ATM address");
      // The byte before the address gives its format: 0 takes any bytes, 1 wants digits, and
      // others are left to the generic form.
      switch (ByteAt(data, at - 1)) {
        case 0:
          return whole;
        case 1:
          for (const char c : rest) {
            if (c < '0' || c > '9') return Malformed("an E.164 ATM address with a non-digit");
          }
          return whole;
        default:
          return {Fault::kNone, whole.end, Verdict::kGeneric};
      }
    case FieldKind::kA6Suffix: {
      // Must come before the width is worked out: from a prefix of 136 up, 16 minus the whole
      // bytes would wrap round.
      if (ByteAt(data, 0) > 128) return Malformed("an A6 prefix length over 128");
      // A prefix of 60 bits leaves 16 - 7 = 9 bytes, and the top 60 % 8 = 4 bits of the first one
      // must then be zero. A prefix of 128 leaves no suffix.
      const std::size_t width = A6SuffixWidth(data);
      if (at > data.size() || data.size() - at < width) return Invalid();
      // The bits of the first suffix byte that the prefix covers are 0 (RFC 2874 3.1.1).
      if (const unsigned covered = ByteAt(data, 0) % 8;
          width > 0 && (ByteAt(data, at) >> (8 - covered)) != 0 && covered != 0) {
        return Malformed("A6 suffix bits inside the prefix");
      }
      return {Fault::kNone, at + width};
    }
    case FieldKind::kA6Prefix:
      // A prefix length of 0 means that the suffix is the whole address and no name follows.
      if (ByteAt(data, 0) == 0) return {Fault::kNone, at};
      return MeasureName(data, at, reference, memo);
    case FieldKind::kAplItems:
      return MeasureApl(rest, at);
    case FieldKind::kIpsecGateway: {
      // The gateway type is the second byte of the record data, ahead of the algorithm. An unknown
      // one is malformed here, while the relay case below accepts it in generic form.
      const std::uint8_t type = ByteAt(data, 1);
      if (type > 3) return Malformed("an IPSECKEY gateway of an unknown type");
      return MeasureGateway(type, data, at, reference, memo);
    }
    case FieldKind::kAmtRelay: {
      // The top bit of this byte is a separate flag, so it is masked off before the type is
      // compared.
      const unsigned type = ByteAt(data, 1) & 0x7Fu;
      if (type > 3) return {Fault::kNone, whole.end, Verdict::kGeneric};
      return MeasureGateway(type, data, at, reference, memo);
    }
    case FieldKind::kHipHit:
    case FieldKind::kHipKey: {
      // The HIP lengths stand at the front of the record: the HIT's in byte 0 and the key's in
      // bytes 2 and 3.
      const std::size_t length =
          kind == FieldKind::kHipHit ? ByteAt(data, 0) : Number(data.substr(0, 4), 2, 2);
      if (rest.size() < length) return Invalid();
      return {Fault::kNone, at + length};
    }
    case FieldKind::kNames: {
      // Names follow one another up to the end of the data, and the first one with a fault decides
      // the result. No names at all is accepted.
      std::size_t i = at;
      while (i < data.size()) {
        const Step name = MeasureName(data, i, reference, memo);
        if (name.fault != Fault::kNone) return name;
        i = name.end;
      }
      return {Fault::kNone, i};
    }
    default:
      return whole;
  }
}

bool IsPlainNumber(FieldKind kind) noexcept {
  switch (kind) {
    case FieldKind::kUint8:
    case FieldKind::kUint16:
    case FieldKind::kUint32:
    case FieldKind::kType:
    case FieldKind::kTime:
      return true;
    default:
      return false;
  }
}

namespace {

// The plain integers and the coded numbers (LOC's fields, an algorithm, an octal mode ...).
bool IsNumber(FieldKind kind) noexcept {
  // Whatever is accepted here must have a width of 1, 2 or 4 in FixedWidth.
  if (IsPlainNumber(kind)) return true;
  switch (kind) {
    case FieldKind::kLocVersion:
    case FieldKind::kLocPrecision:
    case FieldKind::kLatitude:
    case FieldKind::kLongitude:
    case FieldKind::kAltitude:
    case FieldKind::kAtmaFormat:
    case FieldKind::kCertType:
    case FieldKind::kSecAlgorithm:
    case FieldKind::kAmtType:
    case FieldKind::kDsyncScheme:
    case FieldKind::kOctal16:
    case FieldKind::kZeroFlags:
    case FieldKind::kSigType:
      return true;
    default:
      return false;
  }
}

// The kinds whose member value is their text as dig writes it.
bool IsText(FieldKind kind) noexcept {
  // ToValue fills these by calling AppendText, so the member value and the printed field cannot
  // drift apart.
  switch (kind) {
    case FieldKind::kIPv4:
    case FieldKind::kIPv6:
    case FieldKind::kSvcParams:
    case FieldKind::kNsap:
    case FieldKind::kAtmaAddress:
    case FieldKind::kA6Suffix:
    case FieldKind::kAplItems:
    case FieldKind::kIpsecGateway:
    case FieldKind::kAmtRelay:
    case FieldKind::kIlnp64:
    case FieldKind::kEui48:
    case FieldKind::kEui64:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::uint32_t NumberOf(FieldKind kind, std::string_view data, std::size_t at) noexcept {
  // Kinds that are not numbers give 0, which cannot be told apart from a number that is 0.
  return IsNumber(kind) ? Number(data, at, FixedWidth(kind)) : 0;
}

std::string_view BytesOf(FieldKind kind, std::string_view data, std::size_t at,
                         std::size_t end) noexcept {
  // Drops the length byte where there is one. The result is a view into `data`, so it lasts no
  // longer than the bytes behind it.
  if (IsCountedString(kind) || (kind == FieldKind::kOptCharString && end > at)) {
    return CountedBytes(data, at, end);
  }
  return data.substr(at, end - at);
}

Value ToValue(FieldKind kind, std::string_view data, std::size_t at, std::size_t end,
              std::string_view reference) {
  const std::string_view bytes = data.substr(at, end - at);
  if (IsNumber(kind)) {
    const std::size_t width = FixedWidth(kind);
    // Passed unsigned, so Value keeps it as an Int32 up to 2147483647 and as a Double above that;
    // 4294967295 would otherwise turn into -1. Narrower fields fit an Int32 in any case.
    if (width == 4) return Value(Number(data, at, 4));
    return Value(static_cast<std::int32_t>(Number(data, at, width)));
  }
  if (IsText(kind)) {
    std::string text;
    AppendText(kind, text, data, at, end, reference);
    return Value(std::move(text));
  }
  switch (kind) {
    case FieldKind::kA6Prefix:
      // No prefix name was present, so the value is the empty text. Otherwise the field is a name
      // and is read like one.
      if (end == at) return Value(std::string());
      [[fallthrough]];
    case FieldKind::kName: {
      std::string text;
      wire::ReadName(data, at, reference, &text);
      return Value(std::move(text));
    }
    case FieldKind::kCharString:
    case FieldKind::kWord:
    case FieldKind::kHexString:
    case FieldKind::kBase32String:
    case FieldKind::kRegexp:
    case FieldKind::kX25Address:
      return BytesValue(CountedBytes(data, at, end));
    case FieldKind::kCharStrings: {
      auto strings = std::make_shared<Collection>();
      // Jumps from one length byte to the next; Measure has checked that the last string ends
      // exactly at the end of the field.
      for (std::size_t i = 0; i < bytes.size(); i += 1 + static_cast<std::uint8_t>(bytes[i])) {
        strings->Add(BytesValue(bytes.substr(i + 1, static_cast<std::uint8_t>(bytes[i]))));
      }
      return Value(std::move(strings));
    }
    case FieldKind::kTypeBitmap:
    case FieldKind::kFlatBitmap:
      return TypeList(bytes, kind == FieldKind::kFlatBitmap);
    case FieldKind::kNames: {
      auto names = std::make_shared<Collection>();
      ForEachName(data, at, end, reference, [&](std::size_t name_at) {
        std::string text;
        wire::ReadName(data, name_at, reference, &text);
        names->Add(Value(std::move(text)));
      });
      return Value(std::move(names));
    }
    case FieldKind::kOptCharString:
      return BytesValue(BytesOf(kind, data, at, end));
    // Open-ended data such as digests and keys comes back as its raw bytes, without the hex or
    // base64 of the text form.
    default:
      return BytesValue(bytes);
  }
}

namespace {

void AppendUncompressed(std::string& out, std::string_view data, std::size_t at,
                        std::string_view reference) {
  ForEachLabel(data, at, reference, [&](std::string_view label) {
    // The size fits the length byte with both top bits clear, because ForEachLabel treats larger
    // values as pointers.
    out += static_cast<char>(label.size());
    out += label;
  });
  // ForEachLabel does not report the zero byte that ends a name, so it is written here; the root
  // name is this byte alone.
  out += '\0';
}

}  // namespace

void AppendRaw(FieldKind kind, std::string& out, std::string_view data, std::size_t at,
               std::size_t end, std::string_view reference) {
  // A compression pointer has a meaning only inside its message, so fields that hold a name are
  // written out in full and the raw bytes can stand alone. A gateway or relay holds one just when
  // its type is 3.
  const bool name = kind == FieldKind::kName || (kind == FieldKind::kA6Prefix && end > at) ||
                    (kind == FieldKind::kIpsecGateway && ByteAt(data, 1) == 3) ||
                    (kind == FieldKind::kAmtRelay && (ByteAt(data, 1) & 0x7F) == 3);
  if (name) {
    AppendUncompressed(out, data, at, reference);
  } else if (kind == FieldKind::kNames) {
    ForEachName(data, at, end, reference,
                [&](std::size_t name_at) { AppendUncompressed(out, data, name_at, reference); });
  } else {
    out += data.substr(at, end - at);
  }
}

void AppendPresentedName(std::string& out, std::string_view bytes, std::size_t at,
                         std::string_view reference) {
  // The root name has no labels and must still print as a dot. With labels each one brings its own
  // closing dot, so "a.b" and "com" give a\.b.com.
  bool any = false;
  ForEachLabel(bytes, at, reference, [&](std::string_view label) {
    any = true;
    for (const char ch : label) {
      const auto c = static_cast<unsigned char>(ch);
      // A blank is escaped as \032 here, unlike in a quoted string, since nothing encloses the
      // name and the blank would end it.
      if (c <= 0x20 || c >= 0x7f) {
        AppendDecimalEscape(out, c);
        continue;
      }
      if (NeedsBackslash(ch)) out += '\\';
      out += ch;
    }
    out += '.';
  });
  if (!any) out += '.';
}

// The form for data without a layout of its own: a marker, the byte count, then hex. Four bytes
// give \# 4 C0000201, and no bytes give \# 0 without a trailing blank.
void AppendGeneric(std::string& out, std::string_view bytes) {
  out += "\\# ";
  AppendUnsigned(out, static_cast<std::uint32_t>(bytes.size()));
  if (!bytes.empty()) out += ' ';
  AppendHex(out, bytes);
}

// Appends to what is already in `out` and puts no separator before or after the field, so spacing
// between fields is up to the caller. An absent optional field adds nothing.
void AppendText(FieldKind kind, std::string& out, std::string_view data, std::size_t at,
                std::size_t end, std::string_view reference) {
  const std::string_view bytes = data.substr(at, end - at);
  switch (kind) {
    case FieldKind::kUint8:
    case FieldKind::kUint16:
    case FieldKind::kUint32:
    case FieldKind::kZeroFlags:
      AppendUnsigned(out, Number(data, at, FixedWidth(kind)));
      return;
    case FieldKind::kType:
      AppendTypeName(out, static_cast<std::uint16_t>(Number(data, at, 2)));
      return;
    case FieldKind::kSigType:
      // Differs from kType for types without a mnemonic: the bare number is written, without TYPE
      // in front.
      AppendMnemonicOrNumber(out, TypeMnemonic(static_cast<std::uint16_t>(Number(data, at, 2))),
                             Number(data, at, 2));
      return;
    case FieldKind::kTime:
      AppendTime(out, Number(data, at, 4));
      return;
    case FieldKind::kIPv4:
      AppendIPv4(out, bytes);
      return;
    case FieldKind::kIPv6:
      AppendIPv6(out, bytes);
      return;
    case FieldKind::kName:
      AppendPresentedName(out, data, at, reference);
      return;
    case FieldKind::kCharString:
    case FieldKind::kRegexp:
    case FieldKind::kX25Address:
      AppendQuoted(out, CountedBytes(data, at, end));
      return;
    case FieldKind::kWord:
      AppendQuotedBody(out, CountedBytes(data, at, end));
      return;
    case FieldKind::kHexString:
      // One byte means just the length byte, so the string is empty, and a dash keeps its place in
      // the text.
      if (end - at == 1) {
        out += '-';
      } else {
        AppendHex(out, CountedBytes(data, at, end));
      }
      return;
    case FieldKind::kBase32String:
      AppendBase32Hex(out, CountedBytes(data, at, end));
      return;
    case FieldKind::kCharStrings:
      // No strings at all still prints one empty quoted string, so the field does not vanish from
      // the text.
      if (bytes.empty()) out += "\"\"";
      for (std::size_t i = 0; i < bytes.size(); i += 1 + static_cast<std::uint8_t>(bytes[i])) {
        if (i > 0) out += ' ';
        AppendQuoted(out, bytes.substr(i + 1, static_cast<std::uint8_t>(bytes[i])));
      }
      return;
    case FieldKind::kTextRest:
      AppendQuoted(out, bytes);
      return;
    case FieldKind::kHexRest:
    case FieldKind::kDsDigest:
    case FieldKind::kZonemdDigest:
    case FieldKind::kFingerprint:
      AppendHex(out, bytes);
      return;
    case FieldKind::kBase64Rest:
    case FieldKind::kKeyData:
    case FieldKind::kBase64Any:
      AppendBase64(out, bytes);
      return;
    case FieldKind::kTypeBitmap: {
      bool first = true;
      ForEachBitmapType(bytes, [&](std::uint16_t type) {
        if (!first) out += ' ';
        first = false;
        AppendTypeName(out, type);
      });
      return;
    }
    // Lists the number of each set bit: the byte 40 at index 3 stands for 3 * 8 + 1 = 25. The
    // `first` flag is needed because leading bytes may have no bits set, so the index cannot tell
    // where a blank belongs.
    case FieldKind::kPortBitmap: {
      bool first = true;
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto bits = static_cast<std::uint8_t>(bytes[i]);
        for (unsigned bit = 0; bit < 8; ++bit) {
          if (!(bits & (0x80u >> bit))) continue;
          if (!first) out += ' ';
          first = false;
          AppendUnsigned(out, static_cast<std::uint32_t>(i * 8 + bit));
        }
      }
      return;
    }
    case FieldKind::kSvcParams:
      AppendParams(out, bytes);
      return;
    case FieldKind::kGenericRest:
    case FieldKind::kOptions:
      AppendGeneric(out, bytes);
      return;
    case FieldKind::kOptCharString:
      if (end > at) AppendQuoted(out, CountedBytes(data, at, end));
      return;
    case FieldKind::kNsap:
      out += "0x";
      AppendHexLower(out, bytes);
      return;
    case FieldKind::kLocVersion:
    case FieldKind::kAtmaFormat:
      AppendUnsigned(out, Number(data, at, 1));
      return;
    case FieldKind::kLocPrecision:
      AppendLocPrecision(out, ByteAt(data, at));
      return;
    case FieldKind::kLatitude:
      AppendAngle(out, Number(data, at, 4), 'N', 'S');
      return;
    case FieldKind::kLongitude:
      AppendAngle(out, Number(data, at, 4), 'E', 'W');
      return;
    case FieldKind::kAltitude:
      AppendAltitude(out, Number(data, at, 4));
      return;
    case FieldKind::kFlatBitmap: {
      bool first = true;
      ForEachFlatBitmapType(bytes, [&](std::uint16_t type) {
        if (!first) out += ' ';
        first = false;
        AppendTypeName(out, type);
      });
      return;
    }
    case FieldKind::kAtmaAddress:
      // The format byte before the address decides: 1 is a number and is written with a plus sign,
      // while other formats are written in hex.
      if (ByteAt(data, at - 1) == 1) {
        out += '+';
        out += bytes;
      } else {
        AppendHexLower(out, bytes);
      }
      return;
    case FieldKind::kCertType:
      AppendMnemonicOrNumber(out, CertTypeMnemonic(Number(data, at, 2)), Number(data, at, 2));
      return;
    case FieldKind::kSecAlgorithm:
      AppendMnemonicOrNumber(out, AlgorithmMnemonic(ByteAt(data, at)), ByteAt(data, at));
      return;
    case FieldKind::kDsyncScheme:
      AppendMnemonicOrNumber(out, ByteAt(data, at) == 1 ? "NOTIFY" : "", ByteAt(data, at));
      return;
    case FieldKind::kA6Suffix: {
      // A prefix of 128 bits leaves no suffix, so nothing is written.
      if (bytes.empty()) return;
      std::array<char, 16> address{};
      // Puts the suffix at the right end and leaves zeros where the prefix would go: eight bytes
      // fill positions 8 to 15. Measure limits the suffix to 16 bytes, which keeps the index from
      // wrapping.
      for (std::size_t i = 0; i < bytes.size(); ++i) address[16 - bytes.size() + i] = bytes[i];
      AppendIPv6(out, std::string_view(address.data(), address.size()));
      return;
    }
    case FieldKind::kA6Prefix:
      if (end > at) AppendPresentedName(out, data, at, reference);
      return;
    case FieldKind::kAplItems:
      AppendApl(out, bytes);
      return;
    case FieldKind::kIpsecGateway:
      AppendGateway(out, ByteAt(data, 1), data, at, reference);
      return;
    case FieldKind::kAmtRelay:
      AppendGateway(out, ByteAt(data, 1) & 0x7Fu, data, at, reference);
      return;
    case FieldKind::kAmtType:
      // One byte holds two printed fields, the flag in the top bit and the relay type below it:
      // 0x81 gives "1 1".
      AppendUnsigned(out, ByteAt(data, at) >> 7);
      out += ' ';
      AppendUnsigned(out, ByteAt(data, at) & 0x7Fu);
      return;
    case FieldKind::kHipHit:
      AppendHex(out, bytes);
      return;
    case FieldKind::kHipKey:
      AppendBase64(out, bytes);
      return;
    case FieldKind::kNames: {
      bool first = true;
      ForEachName(data, at, end, reference, [&](std::size_t name_at) {
        if (!first) out += ' ';
        first = false;
        AppendPresentedName(out, data, name_at, reference);
      });
      return;
    }
    case FieldKind::kIlnp64:
      AppendIlnp64(out, bytes);
      return;
    case FieldKind::kEui48:
    case FieldKind::kEui64:
      AppendEui(out, bytes);
      return;
    case FieldKind::kBase64OrDash:
      // An empty field would leave a gap in the text, so a dash stands in for it.
      if (bytes.empty()) {
        out += '-';
      } else {
        AppendBase64(out, bytes);
      }
      return;
    case FieldKind::kOctal16: {
      // The largest value, 65535, is 177777 in octal, so six digits and the zero byte fit.
      char text[8];
      std::snprintf(text, sizeof text, "%o", Number(data, at, 2));
      out += text;
      return;
    }
  }
}

// Names the type that matches what ToValue returns for the kind, so the two must change together:
// numbers, then kinds given as text, then collections by their elements, and raw bytes for the
// rest.
std::string_view PythonType(FieldKind kind) noexcept {
  if (IsNumber(kind)) return "int";
  if (IsText(kind)) return "str";
  switch (kind) {
    case FieldKind::kName:
    case FieldKind::kA6Prefix:
      return "str";
    case FieldKind::kCharStrings:
      return "list[bytes]";
    case FieldKind::kTypeBitmap:
    case FieldKind::kFlatBitmap:
      return "list[int]";
    case FieldKind::kNames:
      return "list[str]";
    default:
      return "bytes";
  }
}

}  // namespace corvane::rdata::fields

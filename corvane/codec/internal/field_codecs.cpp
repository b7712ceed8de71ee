/*
 * Checks single record data fields in wire form and renders them as automation values, expanded
 * wire bytes or presentation text. Measure comes first: it validates the field at an offset and
 * returns where it ends, which is also where the next field starts. ToValue, BytesOf, AppendRaw
 * and AppendText then take that start and end and do not repeat the checks, so they need a
 * successful Measure of the same kind and data. Names are the one kind that can lead out of the
 * data, through pointers into the reference message. Nothing is kept between calls except what the
 * caller's name memo holds.
 */
#include "corvane/codec/internal/field_codecs.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>

#include "corvane/automation/collection.h"
#include "corvane/codec/internal/dotted_text.h"
#include "corvane/codec/internal/name_reader.h"
#include "corvane/codec/internal/wire_cursor.h"

namespace corvane::rdata::fields {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr unsigned kPointerBits = 0xC0;

std::uint32_t Number(std::string_view data, std::size_t at, std::size_t width) {
  return wire::Cursor(data, at).ReadField(width);
}

// 0 means that the field's length depends on its content; Measure relies on this to fall through
// to its other layouts.
std::size_t FixedWidth(FieldKind kind) noexcept {
  switch (kind) {
    case FieldKind::kUint8:
      return 1;
    case FieldKind::kUint16:
    case FieldKind::kType:
      return 2;
    case FieldKind::kUint32:
    case FieldKind::kTime:
    case FieldKind::kIPv4:
      return 4;
    case FieldKind::kIPv6:
      return 16;
    default:
      return 0;
  }
}

// These kinds share one layout, a length byte and up to 255 bytes, and differ only in how
// AppendText writes them.
bool IsCountedString(FieldKind kind) noexcept {
  return kind == FieldKind::kCharString || kind == FieldKind::kWord ||
         kind == FieldKind::kHexString || kind == FieldKind::kBase32String;
}

// The bytes of a counted string: after its length byte.
std::string_view CountedBytes(std::string_view data, std::size_t at, std::size_t end) {
  return data.substr(at + 1, end - at - 1);
}

Step Invalid() { return {Fault::kInvalidArgument, 0}; }

// Type bitmaps (RFC 4034 4.1.2): blocks of a window number, a length of 1 to 32 and that many
// bitmap bytes, each block whole.
bool BitmapsWellFormed(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 2) return false;
    const auto length = static_cast<std::uint8_t>(bytes[at + 1]);
    // The check above guarantees two bytes here, so the unsigned subtraction cannot wrap. The
    // block 00 01 40 passes: window 0, length 1, one bitmap byte.
    if (length == 0 || length > 32 || bytes.size() - at - 2 < length) return false;
    at += 2 + length;
  }
  return true;
}

template <class F>
void ForEachBitmapType(std::string_view bytes, F&& f) {
  // Bits count from the most significant, so 0x40 is bit 1: in the first bitmap byte it means type
  // 1 for window 0 and 257 for window 1. The step of at least two bytes ends the loop even for a
  // zero length.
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

// SVCB parameters (RFC 9460 2.2): a key, a length and that many value bytes, each whole.
bool ParamsWellFormed(std::string_view bytes) {
  // Only the framing is checked. Key order, repeated keys and the layout inside a value are not
  // looked at, so the list loops in AppendParamValue have to bound themselves.
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 4) return false;
    const std::uint32_t length = Number(bytes, at + 2, 2);
    if (bytes.size() - at - 4 < length) return false;
    at += 4 + length;
  }
  return true;
}

bool CharStringsWellFormed(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    at += 1 + static_cast<std::uint8_t>(bytes[at]);
  }
  // A last string that is cut short carries the offset past the end, which the equality catches:
  // 02 61 gives 3 against a size of 2. No bytes at all is well formed.
  return at == bytes.size();
}

void AppendUnsigned(std::string& out, std::uint32_t v) { out += std::to_string(v); }

void AppendHex(std::string& out, std::string_view bytes) {
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    out += kHex[c >> 4];
    out += kHex[c & 0x0f];
  }
}

void AppendBase64(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form 24 bits, which are written as four digits of 6 bits, highest first.
    const std::uint32_t v = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << 16 |
                            static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1]))
                                << 8 |
                            static_cast<std::uint8_t>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kDigits[v >> shift & 0x3F];
  }
  const std::size_t left = bytes.size() - i;
  if (left == 0) return;
  // One byte left gives two digits and "==", two bytes give three digits and "=". The missing low
  // bits are zero: a lone FF becomes "/w==".
  std::uint32_t v = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << 16;
  if (left == 2) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8;
  out += kDigits[v >> 18 & 0x3F];
  out += kDigits[v >> 12 & 0x3F];
  out += left == 2 ? kDigits[v >> 6 & 0x3F] : '=';
  out += '=';
}

// Base32 with the extended hex alphabet (RFC 4648 7), without padding, as NSEC3 writes hashes.
void AppendBase32Hex(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char ch : bytes) {
    // At most 4 unused bits are carried into the next byte, so 16 bits are enough and the mask
    // discards those already written.
    buffer = (buffer << 8 | static_cast<std::uint8_t>(ch)) & 0xFFFF;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out += kDigits[buffer >> bits & 0x1F];
    }
  }
  // The last bits are moved up to fill a digit, with zeros below. A lone FF gives 11111 and then
  // 111 widened to 11100, so "VS".
  if (bits > 0) out += kDigits[buffer << (5 - bits) & 0x1F];
}

void AppendDecimalEscape(std::string& out, unsigned char c) {
  // Exactly a backslash, three digits and the ending zero byte. A byte never needs more than three
  // digits, and %03u pads smaller ones: 7 becomes \007.
  char buffer[5];
  std::snprintf(buffer, sizeof buffer, "\\%03u", static_cast<unsigned>(c));
  out += buffer;
}

// The inside of a quoted character-string as dig writes it: quote and backslash escaped, bytes
// outside printable ASCII as \DDD. With `commas`, a comma too, twice escaped, as in an ALPN list.
void AppendQuotedBody(std::string& out, std::string_view text, bool commas = false) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (commas && c == ',') {
      out += "\\\\,";
    } else if (c < 0x20 || c >= 0x7f) {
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

// Reads exactly four bytes whatever the length of the view, so callers may pass a longer tail but
// must not pass a shorter one.
void AppendIPv4(std::string& out, std::string_view bytes) {
  codec::AppendDottedQuad(out, reinterpret_cast<const unsigned char*>(bytes.data()));
}

// The text inet_ntop gives (RFC 5952's form: the longest run of two or more zero groups, the
// first of equal runs, as "::", groups in lower-case hex without leading zeros, and the last 32
// bits in dotted decimal for an IPv4-compatible or -mapped address), written straight into `out`
// instead of a group at a time through sprintf.
void AppendIPv6(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // The first 16 bytes are combined into eight 16-bit groups, high byte first; the caller must
  // supply at least that many.
  std::array<std::uint32_t, 8> groups{};
  for (std::size_t i = 0; i < groups.size(); ++i) {
    groups[i] = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[2 * i])) << 8 |
                static_cast<std::uint8_t>(bytes[2 * i + 1]);
  }
  int best = -1, best_length = 0;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int end = i;
    while (end < 8 && groups[end] == 0) ++end;
    // Strictly longer, so a later run of equal length does not replace the first:
    // 2001:db8:0:0:1:0:0:1 becomes 2001:db8::1:0:0:1.
    if (end - i > best_length) {
      best = i;
      best_length = end - i;
    }
    i = end;
  }
  // A single zero group is not shortened; it is written as "0".
  if (best_length < 2) best = -1;
  // The longest text built here is eight groups of four digits with seven colons, 39 characters.
  // No ending zero byte is needed, since append takes a begin and an end.
  char text[INET6_ADDRSTRLEN];
  char* p = text;
  for (int i = 0; i < 8; ++i) {
    if (best != -1 && i >= best && i < best + best_length) {
      // Writes only the first colon of "::". The second comes from the separator before the next
      // group, or from the check after the loop if the run reaches the end.
      if (i == best) *p++ = ':';
      continue;
    }
    if (i != 0) *p++ = ':';
    // Six leading zero groups, or five followed by ffff, put the last four bytes in dotted form,
    // as in ::ffff:192.0.2.1. The text so far, with its colon, must be appended first. In a longer
    // run group 6 is skipped above, so ::1 keeps its short form.
    if (i == 6 && best == 0 && (best_length == 6 || (best_length == 5 && groups[5] == 0xFFFF))) {
      out.append(text, p);
      AppendIPv4(out, bytes.substr(12));
      return;
    }
    const std::uint32_t g = groups[i];
    // Each test drops one leading zero while the last digit is written regardless: 0x0db8 gives
    // "db8" and 0 gives "0".
    if (g >= 0x1000) *p++ = kDigits[g >> 12];
    if (g >= 0x100) *p++ = kDigits[g >> 8 & 0xF];
    if (g >= 0x10) *p++ = kDigits[g >> 4 & 0xF];
    *p++ = kDigits[g & 0xF];
  }
  // A run that reaches the last group has no following separator, so the second colon is added
  // here; the all-zero address becomes "::".
  if (best != -1 && best + best_length == 8) *p++ = ':';
  out.append(text, p);
}

// Seconds since 1970 as YYYYMMDDHHMMSS, in UTC.
void AppendTime(std::string& out, std::uint32_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  ::gmtime_r(&t, &parts);
  char text[32];
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions. 0 seconds gives
  // 19700101000000.
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  out += text;
}

// An empty mnemonic marks a type without a name, which is written with its number: 65280 would
// then read TYPE65280.
void AppendTypeName(std::string& out, std::uint16_t type) {
  const std::string_view mnemonic = TypeMnemonic(type);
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
  // Starts as the field's own bytes and becomes the reference at the first pointer. From then on
  // offsets count from the start of the message, and it does not switch back.
  std::string_view in = bytes;
  std::size_t jumps_left = reference.size() + 1;
  while (at < in.size()) {
    const auto length = static_cast<unsigned char>(in[at]);
    if (length == 0) return;
    // As the name reader has it: a length byte with either top bit set is a pointer, and a
    // pointer cut short by the end reads its missing byte as 0.
    if ((length & kPointerBits) != 0) {
      if (jumps_left-- == 0) return;
      const unsigned low = at + 1 < in.size() ? static_cast<unsigned char>(in[at + 1]) : 0;
      // The low six bits of the first byte are the high part of the offset: C0 0C leads to offset
      // 12.
      at = (length & ~kPointerBits) << 8 | low;
      in = reference;
      continue;
    }
    // A label that runs past the end stops the walk without being passed to f.
    if (in.size() - at - 1 < length) return;
    f(in.substr(at + 1, length));
    at += 1 + length;
  }
}

// The characters dig writes after a backslash inside a label.
bool NeedsBackslash(char c) {
  switch (c) {
    case '"':
    case '$':
    case '(':
    case ')':
    // An unescaped dot would read as the end of a label, so one label holding "a.b" is written
    // a\.b.
    case '.':
    case ';':
    case '@':
    case '\\':
      return true;
    default:
      return false;
  }
}

// Called only for values with at least one byte. A no-default-alpn key that carries a value after
// all falls to the default and is quoted like that of an unknown key.
void AppendParamValue(std::string& out, std::uint16_t key, std::string_view value) {
  switch (key) {
    case 0:  // mandatory: key names
      // The value is a list of two-byte keys: 00 01 00 04 gives alpn,ipv4hint. An odd byte at the
      // end is left out.
      for (std::size_t at = 0; at + 1 < value.size(); at += 2) {
        if (at > 0) out += ',';
        const std::uint32_t k = Number(value, at, 2);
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
      out += '"';
      // Each identifier has its own length byte: 02 68 32 02 68 33 gives "h2,h3". Commas between
      // identifiers stay plain while those inside are escaped, which keeps the two apart. Measure
      // does not check these inner lengths; substr clips a last identifier that claims too much.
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
      // Only whole addresses are written; leftover bytes shorter than one address are dropped.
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

// Writes the parameters in wire order, separated by blanks. The bytes 00 01 00 03 02 68 32 become
// alpn="h2"; a parameter of length 0 is its key name alone, without "=".
void AppendParams(std::string& out, std::string_view bytes) {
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
    if (length > 0) {
      out += '=';
      AppendParamValue(out, key, bytes.substr(at + 4, length));
    }
    at += 4 + length;
  }
}

Value BytesValue(std::string_view bytes) { return Value(bytes); }

}  // namespace

Step Measure(FieldKind kind, std::string_view data, std::size_t at, std::string_view reference,
             NameMemo* memo) {
  if (const std::size_t width = FixedWidth(kind); width != 0) {
    // The start is compared first, because the unsigned subtraction would wrap for a start past
    // the end.
    if (at > data.size() || data.size() - at < width) return Invalid();
    return {Fault::kNone, at + width};
  }
  if (IsCountedString(kind)) {
    if (at >= data.size()) return Invalid();
    // The length byte does not count itself: at offset 10 with the value 3 the field ends at 14.
    const std::size_t end = at + 1 + static_cast<std::uint8_t>(data[at]);
    if (end > data.size()) return Invalid();
    return {Fault::kNone, end};
  }
  // The kinds that run to the end of the data may be empty, so a start at the end is accepted and
  // leaves an empty rest.
  const std::string_view rest = at < data.size() ? data.substr(at) : std::string_view();
  switch (kind) {
    case FieldKind::kName: {
      // Passing no text output checks the name, pointers included, without building its text.
      const wire::NameRead name = wire::ReadName(data, at, reference, nullptr, memo);
      // When both faults are set, this is the one reported.
      if (name.measure_fault != Fault::kNone) return {name.measure_fault, 0};
      if (name.fault != Fault::kNone) return {name.fault, 0};
      // A pointer whose second byte is past the end of the data: the name does not end inside
      // it, and the fields after it would start outside.
      if (name.wire_length > data.size() - at) return Invalid();
      // The length counts the bytes the name takes in this data, with a pointer as two, not the
      // decoded length. The next field therefore starts right after the pointer.
      return {Fault::kNone, at + name.wire_length};
    }
    case FieldKind::kCharStrings:
      if (!CharStringsWellFormed(rest)) return Invalid();
      break;
    case FieldKind::kTypeBitmap:
      if (!BitmapsWellFormed(rest)) return Invalid();
      break;
    case FieldKind::kSvcParams:
      if (!ParamsWellFormed(rest)) return Invalid();
      break;
    // The other kinds that run to the end have no inner layout to check, so whatever bytes are
    // there are accepted.
    default:
      break;
  }
  return {Fault::kNone, at + rest.size()};
}

// Kinds that are not numbers give 0, an IPv4 address included although it is four bytes wide. A
// caller cannot tell that from a stored 0 without looking at the kind.
std::uint32_t NumberOf(FieldKind kind, std::string_view data, std::size_t at) noexcept {
  switch (kind) {
    case FieldKind::kUint8:
    case FieldKind::kUint16:
    case FieldKind::kUint32:
    case FieldKind::kType:
    case FieldKind::kTime:
      return Number(data, at, FixedWidth(kind));
    default:
      return 0;
  }
}

// A counted string comes without its length byte. A name comes as it stands in the data, with its
// pointers not followed.
std::string_view BytesOf(FieldKind kind, std::string_view data, std::size_t at,
                         std::size_t end) noexcept {
  if (IsCountedString(kind)) return CountedBytes(data, at, end);
  return data.substr(at, end - at);
}

Value ToValue(FieldKind kind, std::string_view data, std::size_t at, std::size_t end,
              std::string_view reference) {
  const std::string_view bytes = data.substr(at, end - at);
  switch (kind) {
    case FieldKind::kUint8:
    case FieldKind::kUint16:
    case FieldKind::kType:
      return Value(static_cast<std::int32_t>(Number(data, at, FixedWidth(kind))));
    case FieldKind::kUint32:
    case FieldKind::kTime:
      // Passed on as unsigned, so the value's own rule picks the kind: up to 2147483647 it is
      // Int32, above that Double. Casting first, as for the narrower kinds, would turn large
      // numbers negative.
      return Value(Number(data, at, 4));
    case FieldKind::kIPv4:
    case FieldKind::kIPv6: {
      std::string text;
      kind == FieldKind::kIPv4 ? AppendIPv4(text, bytes) : AppendIPv6(text, bytes);
      return Value(std::move(text));
    }
    case FieldKind::kName: {
      std::string text;
      // The returned fault is not looked at, because Measure has already read this same name with
      // success.
      wire::ReadName(data, at, reference, &text);
      return Value(std::move(text));
    }
    case FieldKind::kCharString:
    case FieldKind::kWord:
    case FieldKind::kHexString:
    case FieldKind::kBase32String:
      return BytesValue(CountedBytes(data, at, end));
    case FieldKind::kCharStrings: {
      auto strings = std::make_shared<Collection>();
      // The step jumps over the length byte and its string, and depends on Measure having found
      // every string whole. An empty string is added as an empty text, while a field of no bytes
      // gives an empty collection.
      for (std::size_t i = 0; i < bytes.size(); i += 1 + static_cast<std::uint8_t>(bytes[i])) {
        strings->Add(BytesValue(bytes.substr(i + 1, static_cast<std::uint8_t>(bytes[i]))));
      }
      return Value(std::move(strings));
    }
    case FieldKind::kTypeBitmap: {
      auto types = std::make_shared<Collection>();
      ForEachBitmapType(bytes, [&](std::uint16_t type) { types->Add(Value(std::int32_t{type})); });
      return Value(std::move(types));
    }
    // Parameters have no structured value; members get the same text that AppendText writes.
    case FieldKind::kSvcParams: {
      std::string text;
      AppendParams(text, bytes);
      return Value(std::move(text));
    }
    case FieldKind::kTextRest:
    case FieldKind::kHexRest:
    case FieldKind::kBase64Rest:
    case FieldKind::kPortBitmap:
    case FieldKind::kGenericRest:
      return BytesValue(bytes);
  }
  // A kind that no case matches gives an Empty value.
  return {};
}

// All kinds but names are copied byte for byte. A name is written out in full, since a compression
// pointer counts from the start of its message and would mean something else in bytes taken out of
// it. The end offset is not used for names.
void AppendRaw(FieldKind kind, std::string& out, std::string_view data, std::size_t at,
               std::size_t end, std::string_view reference) {
  if (kind != FieldKind::kName) {
    out += data.substr(at, end - at);
    return;
  }
  ForEachLabel(data, at, reference, [&](std::string_view label) {
    // The length fits below 64, as the walk takes a byte with either top bit set for a pointer.
    out += static_cast<char>(label.size());
    out += label;
  });
  // The walk stops at the zero byte without reporting it, so the end of the name is added here.
  out += '\0';
}

void AppendPresentedName(std::string& out, std::string_view bytes, std::size_t at,
                         std::string_view reference) {
  bool any = false;
  ForEachLabel(bytes, at, reference, [&](std::string_view label) {
    any = true;
    for (const char ch : label) {
      const auto c = static_cast<unsigned char>(ch);
      // Unlike in quoted text, a blank is escaped too, as \032, because a bare one would end the
      // name.
      if (c <= 0x20 || c >= 0x7f) {
        AppendDecimalEscape(out, c);
        continue;
      }
      if (NeedsBackslash(ch)) out += '\\';
      out += ch;
    }
    // Every label gets its dot, so the text ends in one, as in "example.com."
    out += '.';
  });
  // The root name has no labels, and without this it would be written as nothing.
  if (!any) out += '.';
}

// The RFC 3597 form for data of unknown layout: the byte count, then the bytes in hex. Four bytes
// C0 00 02 01 give \# 4 C0000201, and no bytes give \# 0 with no trailing blank.
void AppendGeneric(std::string& out, std::string_view bytes) {
  out += "\\# ";
  AppendUnsigned(out, static_cast<std::uint32_t>(bytes.size()));
  if (!bytes.empty()) out += ' ';
  AppendHex(out, bytes);
}

void AppendText(FieldKind kind, std::string& out, std::string_view data, std::size_t at,
                std::size_t end, std::string_view reference) {
  const std::string_view bytes = data.substr(at, end - at);
  switch (kind) {
    case FieldKind::kUint8:
    case FieldKind::kUint16:
    case FieldKind::kUint32:
      AppendUnsigned(out, Number(data, at, FixedWidth(kind)));
      return;
    case FieldKind::kType:
      AppendTypeName(out, static_cast<std::uint16_t>(Number(data, at, 2)));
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
      AppendQuoted(out, CountedBytes(data, at, end));
      return;
    case FieldKind::kWord:
      // The same escaping as a character-string, but without the surrounding quotes.
      AppendQuotedBody(out, CountedBytes(data, at, end));
      return;
    case FieldKind::kHexString:
      // A field of one byte is only its length byte. The empty string is written as "-" so that
      // its place in the line stays filled and later fields are not read as this one.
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
      // A field without any string still shows as one empty pair of quotes rather than as nothing.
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
      AppendHex(out, bytes);
      return;
    case FieldKind::kBase64Rest:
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
    // Ports count from the most significant bit of the first byte: bit 0x40 of byte 3 is port 3 *
    // 8 + 1 = 25. Unlike type bitmaps there are no windows or lengths.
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
      AppendGeneric(out, bytes);
      return;
  }
}

// Follows the shapes ToValue produces: numbers, rendered text and the two collections. Counted
// strings and the kinds that take the rest of the data fall to "bytes", because their content is
// passed on undecoded. A new kind needs a case here unless it is raw bytes too.
std::string_view PythonType(FieldKind kind) noexcept {
  switch (kind) {
    case FieldKind::kUint8:
    case FieldKind::kUint16:
    case FieldKind::kUint32:
    case FieldKind::kType:
    case FieldKind::kTime:
      return "int";
    case FieldKind::kIPv4:
    case FieldKind::kIPv6:
    case FieldKind::kName:
    case FieldKind::kSvcParams:
      return "str";
    case FieldKind::kCharStrings:
      return "list[bytes]";
    case FieldKind::kTypeBitmap:
      return "list[int]";
    default:
      return "bytes";
  }
}

}  // namespace corvane::rdata::fields

#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "corvane/automation/error.h"
#include "corvane/automation/value.h"
#include "corvane/codec/internal/record_arena.h"
#include "corvane/codec/ns_question.h"
#include "corvane/codec/ns_resource_record.h"
#include "corvane/codec/record_data.h"
#include "corvane/resolver/message_decoder.h"

// Turning one accepted answer datagram into a resolver result. No socket is involved, so tests and
// tools can decode captured messages directly.
namespace corvane::resolver {

// Why a datagram could not be decoded (kMessageTooShort, or what a message class refused),
// reported without an exception, so a resolver can drop it
// cheaply and go on waiting.
struct DecodeStatus {
  enum class Kind : std::uint8_t { kOk, kMessageTooShort, kCodec };
  Kind kind = Kind::kOk;
  rdata::Outcome codec;  // what a message class refused, when kind is kCodec

  constexpr bool ok() const noexcept { return kind == Kind::kOk; }
  // The error the status stands for, as DecodeResponse raises it.
  Error ToError() const;
};

// Simple mode: the text of the ADDRESS of every A record and the PTRDNAME of every PTR record of
// the answer section, in wire order, joined by ","; "Non-existent domain" when there is none. The
// text is appended straight from the wire; every answer record is checked as the object path
// checks it, so the same datagrams are taken or refused in both modes.
// Object mode: a new Collection of the NS_ResourceRecord objects of the answer, authority and
// additional sections, in wire order; each shares the datagram as its bytes and message reference.
//
// A record whose type has no record class (outside 1-16: AAAA, SRV, OPT ...) is stepped over by
// its measured length and left out. Any other failure is reported: a message shorter than its
// header or than its counts promise as kMessageTooShort, and what the message classes refuse (bad
// names, classes outside 1-4, values too large for their fields) as their own errors.
// Read positions are full width, so every offset of a 65,535-byte datagram works.
//
// The section counts that drive the walk are read from the datagram's own header, as a header
// object decoding it would read them; nothing else of the header is looked at, so no header
// object is built. `result` is written only when decoding succeeds.
//
// With options.all_types object mode keeps every record of every section (see DecodeOptions), so
// the collection holds as many records as the three counts promise; simple mode is unchanged.
DecodeStatus TryDecodeResponse(const TextRef& datagram, bool simple_results, Value& result,
                               DecodeOptions options = DecodeOptions());

// The same, raising the error of a failed decode.
Value DecodeResponse(const TextRef& datagram, bool simple_results,
                     DecodeOptions options = DecodeOptions());

// Simple mode's answers one by one, for the public decoder (DecodeSimpleAnswers): the same walk
// as simple mode's text, with `options` applied to the records it checks. Written only when
// decoding succeeds.
DecodeStatus TryDecodeSimpleAnswers(const TextRef& datagram, std::vector<SimpleAnswer>& answers,
                                    DecodeOptions options = DecodeOptions());

// Every section of a message for the public decoder: its questions, decoded in place against the
// datagram, and the records of each section, decoded as object mode decodes them, all made in
// one arena, where the message's header is made too. Written only when decoding succeeds.
struct MessageSections {
  std::shared_ptr<rdata::RecordArena> arena;
  std::vector<std::shared_ptr<NS_Question>> questions;
  std::vector<std::shared_ptr<NS_ResourceRecord>> answer, authority, additional;
};
DecodeStatus TryDecodeSections(const TextRef& datagram, MessageSections& sections,
                               DecodeOptions options = DecodeOptions());

}  // namespace corvane::resolver

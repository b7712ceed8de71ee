#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/automation/export.h"
#include "corvane/automation/value.h"
#include "corvane/codec/ns_message_header.h"
#include "corvane/codec/ns_question.h"
#include "corvane/codec/ns_resource_record.h"

// Decoding a whole DNS message without a socket: a captured answer, a file, a fuzzer's input.
// The rules and errors are NSLookup's own for an answer it has accepted, so what decodes here is
// what a query would have returned.
namespace corvane {

// What the simple form holds for an answer with no address and no host name.
inline constexpr std::string_view kNonExistentDomain = "Non-existent domain";

// A message taken apart: its header, its questions and the records of each section, in wire
// order. Every object shares the message's bytes as its reference; nothing is copied per record.
struct CORVANE_EXPORT DecodedMessage {
  std::shared_ptr<NS_MessageHeader> header;
  std::vector<std::shared_ptr<NS_Question>> questions;
  std::vector<std::shared_ptr<NS_ResourceRecord>> answer, authority, additional;
};

// Object form. A record whose type has no record class (outside 1-16: AAAA, SRV, OPT ...) is
// stepped over by its measured length and left out of its section, as NSLookup leaves it out of
// its collection; so a section may hold fewer records than the header's count.
// Raises errors::kMessageTooShort for a message shorter than its header or than its counts
// promise, and what the message classes refuse (bad names, classes outside 1-4, values too large
// for their fields) as their own errors.
//
// With options.all_types every record is kept, so each section holds as many records as its
// count says: a type without a hand-written class decodes through its row (NS_RDATA_AAAA,
// NS_RDATA_SRV ..., corvane/codec/table_rdata.h) or as NS_RDATA_GENERIC, and any TYPE and CLASS
// is taken (see DecodeOptions). A type read outside the class its layout belongs to is generic
// data (CHAOS A has a row of its own); record data that breaks its type's rules, and every OPT
// record after the first, decodes all the same, flagged: its TableRecordData::Malformed says
// which rule, and its text is the generic form.
CORVANE_EXPORT DecodedMessage DecodeMessage(const TextRef& message,
                                            DecodeOptions options = DecodeOptions());
CORVANE_EXPORT DecodedMessage DecodeMessage(std::string_view message,
                                            DecodeOptions options = DecodeOptions());

// Simple form: the text NSLookup's Result holds in simple mode for this answer (the addresses of
// its A records and the names of its PTR records, joined by ","; "Non-existent domain" when there
// is none). Like NSLookup in simple mode it reads the header, the questions and the answer
// section only, so a fault in the authority or additional section, which DecodeMessage raises,
// goes unseen here; what it does read it refuses with DecodeMessage's errors.
CORVANE_EXPORT std::string DecodeSimpleResult(const TextRef& message);
CORVANE_EXPORT std::string DecodeSimpleResult(std::string_view message);

// One answer of simple mode: an A record's address or a PTR record's name.
struct CORVANE_EXPORT SimpleAnswer {
  std::uint16_t type = 0;  // 1 (A) or 12 (PTR)
  std::string text;        // the address, or the name as dotted text (PTRDNAME's)
  // A PTR record's name: where it starts in the message, so that its labels can be read apart
  // (a dot inside a label is no dot between two); 0 for an address.
  std::size_t name_at = 0;
};

// The answers of simple mode, one by one: the one walk that NSLookup's simple text and
// DecodeSimpleResult are joined from, so every front lists the same answers. Errors as
// DecodeSimpleResult's. With options.all_types any CLASS is taken, and the answer records of
// other types are only stepped over: DecodeMessage with the same options checks them by their
// rows.
CORVANE_EXPORT std::vector<SimpleAnswer> DecodeSimpleAnswers(
    const TextRef& message, DecodeOptions options = DecodeOptions());

}  // namespace corvane

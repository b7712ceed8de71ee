/*
 * Puts throwing calls over the response decoder's status-returning ones: a failed status becomes
 * an exception, and decoded sections or simple answers are handed to the caller only on success.
 */
#include "corvane/resolver/message_decoder.h"

#include <utility>

#include "corvane/resolver/internal/response_decoder.h"

namespace corvane {

DecodedMessage DecodeMessage(const TextRef& message, DecodeOptions options) {
  resolver::MessageSections sections;
  if (resolver::DecodeStatus s = resolver::TryDecodeSections(message, sections, options); !s.ok()) {
    throw s.ToError();
  }
  DecodedMessage decoded;
  // This pointer shares ownership of the arena the header is built in, so the header outlives the
  // local sections and is never deleted on its own.
  decoded.header =
      std::shared_ptr<NS_MessageHeader>(sections.arena, sections.arena->Make<NS_MessageHeader>());
  decoded.header->Decode(*message);
  decoded.questions = std::move(sections.questions);
  decoded.answer = std::move(sections.answer);
  decoded.authority = std::move(sections.authority);
  decoded.additional = std::move(sections.additional);
  return decoded;
}

// Copies the bytes into a shared string first, so the decoded objects do not depend on the
// caller's buffer staying alive.
DecodedMessage DecodeMessage(std::string_view message, DecodeOptions options) {
  return DecodeMessage(std::make_shared<const std::string>(message), options);
}

std::string DecodeSimpleResult(const TextRef& message) {
  return resolver::DecodeResponse(message, true).ToText();
}

std::vector<SimpleAnswer> DecodeSimpleAnswers(const TextRef& message, DecodeOptions options) {
  std::vector<SimpleAnswer> answers;
  if (resolver::DecodeStatus s = resolver::TryDecodeSimpleAnswers(message, answers, options);
      !s.ok()) {
    throw s.ToError();
  }
  return answers;
}

std::string DecodeSimpleResult(std::string_view message) {
  return DecodeSimpleResult(std::make_shared<const std::string>(message));
}

}  // namespace corvane

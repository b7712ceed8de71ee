/*
 * Turns one finished lookup, or a line that could not be asked, into the text to print and the
 * kind that says how it went. ResultOutcome picks the path: an answer is decoded into a view and
 * laid out by Answered, while a missing reply or a failure gets a fixed status word and its line
 * from StatusText. An Error thrown inside Answered becomes an ERROR outcome through
 * ProblemOutcome, so an answer that cannot be decoded still yields its line. No state is kept
 * between calls.
 */
#include "batch_output.h"

#include <memory>
#include <vector>

#include "corvane/codec/record_text.h"
#include "corvane/codec/record_types.h"
#include "corvane/codec/response_codes.h"
#include "corvane/resolver/message_decoder.h"
#include "json_output.h"
#include "message_view.h"
#include "mnemonics.h"
#include "name_text.h"
#include "record_text.h"
#include "simple_result.h"

namespace corvane::cli {

namespace {

constexpr std::string_view kNoReply = "TIMEOUT";
constexpr std::string_view kProblem = "ERROR";
constexpr std::int16_t kTypeOpt = 41;

std::string JsonLine(const Json& document) {
  constexpr int kOneLine = -1;
  constexpr bool kAsciiOnly = true;
  return document.dump(kOneLine, ' ', kAsciiOnly) + '\n';
}

std::string Status(const resolver::BulkResult& result) { return rdata::RcodeName(result.rcode); }

// The answers of the type asked, as simple mode lists them.
std::vector<std::string> Answers(const MessageView& view, std::uint16_t type) {
  if (type == codec::kTypeA || type == codec::kTypePTR) {
    return SimpleAnswers(view, kPresentedName);
  }
  std::vector<std::string> answers;
  for (const RecordRef& record : view.answer) {
    // The cast compares all 16 bits as unsigned: a type held as -32767 becomes 32769 and matches.
    // Records of another type, such as a CNAME on the way to the answer, are left out.
    if (static_cast<std::uint16_t>(record->R_TYPE()) == type) {
      answers.push_back(RecordDataText(*record));
    }
  }
  return answers;
}

std::string RecordLines(const MessageView& view) {
  std::string lines;
  const std::string_view bytes = view.datagram ? std::string_view(*view.datagram) : "";
  for (const std::vector<RecordRef>* section : {&view.answer, &view.authority, &view.additional}) {
    for (const RecordRef& record : *section) {
      if (record->R_TYPE() == kTypeOpt) continue;  // no record: the answer's EDNS options
      lines += RecordLine(*record, bytes);
      lines += '\n';
    }
  }
  return lines;
}

// The columns of a line of simple output, apart by tabs. Each record's data as dig prints it
// holds no tab, line end or control byte (they are \DDD there); should one come, it is escaped
// too, so a column never breaks the line up.
std::string Columns(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += '\t';
    for (const char ch : items[i]) {
      const auto c = static_cast<unsigned char>(ch);
      // Tested as unsigned: where char is signed, a byte such as 0xC3 would be negative, fall
      // below 0x20 and be escaped, though it is no control byte.
      if (c < 0x20 || c == 0x7f) {
        text += DecimalEscape(c);
      } else {
        text += ch;
      }
    }
  }
  return text;
}

// The status as the text forms show it: a truncated answer that stands (no TCP, or TCP failed)
// holds fewer records than the server has, and says so.
std::string ShownStatus(const BatchOutcome& outcome, const resolver::BulkResult& result) {
  // Only the text gets the suffix; outcome.status keeps the bare mnemonic, which the JSON form
  // prints beside its own "truncated" key.
  return result.truncated ? outcome.status + ",TRUNCATED" : outcome.status;
}

BatchOutcome Answered(BatchFormat format, bool object_mode, const std::string& name,
                      const resolver::BulkResult& result) {
  // The status is filled in before the switch because ShownStatus and the JSON branch read it from
  // the outcome.
  BatchOutcome outcome{BatchOutcome::Kind::kReplied, Status(result), {}, {}};
  const MessageView view = ViewMessage(std::make_shared<const std::string>(result.message),
                                       DecodeOptions{.all_types = true});
  switch (format) {
    case BatchFormat::kSimple:
      outcome.text = name + '\t' + ShownStatus(outcome, result) + '\t' +
                     Columns(Answers(view, result.question.type)) + '\n';
      break;
    case BatchFormat::kObject:
      outcome.text = ";; " + name + ' ' + ShownStatus(outcome, result) + '\n' + RecordLines(view);
      break;
    case BatchFormat::kJsonLines: {
      Json j = {{"name", name}};
      if (object_mode) {
        j.update(MessageJson(view));
      } else {
        j["status"] = outcome.status;
        j["answers"] = Answers(view, result.question.type);
      }
      if (result.truncated) j["truncated"] = true;
      outcome.text = JsonLine(j);
      break;
    }
  }
  return outcome;
}

std::string StatusText(BatchFormat format, const std::string& name, std::string_view status,
                       const std::string& problem) {
  switch (format) {
    case BatchFormat::kSimple:
      // The tab after the status stays although no answer follows, so the line has the same three
      // columns as a reply without records: "a.example", "TIMEOUT" and an empty one.
      return name + '\t' + std::string(status) + "\t\n";
    case BatchFormat::kObject:
      return ";; " + name + ' ' + std::string(status) + '\n';
    case BatchFormat::kJsonLines: {
      Json j = {{"name", name}, {"status", status}};
      // A timeout passes no problem, so its object has no "error" key.
      if (!problem.empty()) j["error"] = problem;
      return JsonLine(j);
    }
  }
  // Reached only by a value outside the enumeration, since each case above returns.
  return {};
}

}  // namespace

BatchOutcome ResultOutcome(BatchFormat format, bool object_mode, const std::string& name,
                           const resolver::BulkResult& result) {
  using Outcome = resolver::BulkResult::Outcome;
  if (result.outcome == Outcome::kNoReply) {
    return {BatchOutcome::Kind::kNoReply,
            std::string(kNoReply),
            StatusText(format, name, kNoReply, {}),
            {}};
  }
  std::string problem;
  if (result.outcome == Outcome::kAnswer) {
    try {
      // The outcome is returned whole or not at all: when decoding throws, no partly built text
      // survives, and the code after the handler makes the ERROR line instead.
      return Answered(format, object_mode, name, result);
    } catch (const Error& e) {
      problem = "answer could not be decoded: " + e.description() + " (error " +
                std::to_string(e.number()) + ")";
    }
  } else if (result.error) {
    problem =
        result.error->description() + " (error " + std::to_string(result.error->number()) + ")";
  } else {
    problem = "the question could not be asked";
  }
  return ProblemOutcome(format, name, problem);
}

BatchOutcome ProblemOutcome(BatchFormat format, const std::string& name,
                            const std::string& problem) {
  // The problem is passed on in two places: StatusText puts it in the JSON line only, and the
  // outcome's own field carries it for every format.
  return {BatchOutcome::Kind::kError, std::string(kProblem),
          StatusText(format, name, kProblem, problem), problem};
}

}  // namespace corvane::cli

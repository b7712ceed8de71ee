/*
 * Checks how an Error is compared with an ErrorCode entry of the error tables: the numbers must be
 * equal and the description must fit the entry's text, where "{}" stands for a subject. The first
 * test runs hand-made errors through a table of expected answers. The second makes two library
 * classes raise errors and compares what it catches with the right entry and with another entry of
 * the same number.
 */
#include "corvane/automation/error.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "corvane/codec/errors.h"
#include "corvane/codec/ns_resource_record.h"
#include "corvane/resolver/errors.h"
#include "corvane/resolver/ns_lookup.h"
#include "corvane/transport/errors.h"

namespace corvane {
namespace {

struct MatchCase {
  const char* what;
  Error error;
  // A reference, so the entry has to outlive the table; the rows name constants of the error
  // tables or the static kTwoSubjects.
  const ErrorCode& entry;
  bool same;
};

// The library's own errors share number 1, so only the description tells them apart; a "{}"
// takes any text, the empty text included, but the fixed parts around it never overlap.
TEST(ErrorTest, ComparesWithTableEntriesByNumberAndDescription) {
  static constexpr ErrorCode kTwoSubjects{1, "{} and {} differ."};
  const MatchCase cases[] = {
      {"the entry itself", Error(errors::kTimeoutExpired), errors::kTimeoutExpired, true},
      {"another entry of number 1", Error(errors::kTimeoutExpired), errors::kUnsupportedQueryType,
       false},
      {"the same text under another number", Error(5, "Timeout expired."), errors::kTimeoutExpired,
       false},
      {"a text that only starts alike", Error(1, "Timeout expired. Again."),
       errors::kTimeoutExpired, false},
      {"a standard error", Error(errors::kTypeMismatch), errors::kTypeMismatch, true},
      {"a socket error", Error(errors::socket::kHostNotFound), errors::socket::kHostNotFound, true},
      {"a subject in the hole", Error(1, "17 is an unsupported RR type."),
       errors::kUnsupportedRRType, true},
      {"an empty subject", Error(1, " is an unsupported RR type."), errors::kUnsupportedRRType,
       true},
      {"the hole left as it stands", Error(errors::kUnsupportedRRType), errors::kUnsupportedRRType,
       true},
      {"the neighbouring entry", Error(1, "17 is an unsupported RR class."),
       errors::kUnsupportedRRType, false},
      {"fixed parts that would have to share a quote",
       Error(429, "ActiveX component can't create object: ' is not a creatable class"),
       errors::kCannotCreateObject, false},
      {"quotes around an empty subject",
       Error(429, "ActiveX component can't create object: '' is not a creatable class"),
       errors::kCannotCreateObject, true},
      {"two subjects", Error(1, "A and B differ."), kTwoSubjects, true},
      {"two subjects, the middle missing", Error(1, "A or B differ."), kTwoSubjects, false},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Both operand orders and the negation are checked against one expected answer, so the
    // operators cannot drift apart unnoticed.
    EXPECT_EQ(c.error == c.entry, c.same);
    EXPECT_EQ(c.entry == c.error, c.same);
    EXPECT_EQ(c.error != c.entry, !c.same);
  }
}

// What the classes raise compares equal to the entry they raise and to no other of number 1.
TEST(ErrorTest, RaisedErrorsMatchTheirEntryOnly) {
  try {
    NS_ResourceRecord record;
    record.R_TYPE(99);
    // Reached when the setter accepts 99. FAIL returns from the test function, so the QueryType
    // half below is then not run.
    FAIL() << "R_TYPE took 99";
  } catch (const Error& e) {
    EXPECT_TRUE(e == errors::kUnsupportedRRType);
    // This entry also has number 1, so a comparison by number alone would wrongly report a match
    // here.
    EXPECT_FALSE(e == errors::kUnsupportedRRClass);
  }
  try {
    NSLookup lookup;
    lookup.QueryType(99);
    FAIL() << "QueryType took 99";
  } catch (const Error& e) {
    EXPECT_TRUE(e == errors::kUnsupportedQueryType);
    EXPECT_FALSE(e == errors::kTimeoutExpired);
    EXPECT_EQ(e.number(), errors::kTimeoutExpired.number);  // which is why numbers do not tell
  }
}

}  // namespace
}  // namespace corvane

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvane/automation/export.h"

// Domain names as people and dig write them: labels between dots, a byte that would end a label
// or the name written with a backslash ("\." a dot inside a label, "\\" a backslash, "\DDD" any
// byte by its decimal value, "\X" the character X itself). The library's dotted text has no
// escapes and so cannot hold a label with a dot in it; this form can hold every name.
namespace corvane {

// The wire form of a name in presentation form: each label as its length byte and its bytes,
// then the root label. One final unescaped dot is allowed; "" and "." are the root. Nothing when
// the text is no name: an empty label ("a..b", ".a"), a label over 63 bytes, a name over 255
// bytes in wire form, a "\DDD" above 255 or with fewer than three digits, a final lone backslash.
CORVANE_EXPORT std::optional<std::string> WireNameFromPresentation(std::string_view text);

// Why WireNameFromPresentation gives nothing for `text`, the first fault from the left: "empty
// label", "label over 63 bytes", "name over 255 bytes" or "bad escape"; nothing for a name.
CORVANE_EXPORT std::optional<std::string_view> PresentationNameFault(std::string_view text);

}  // namespace corvane

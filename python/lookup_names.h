#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <string_view>

// The texts of lookup_many's questions and statuses.
namespace corvane::python {

// The name under which the PTR record of a textual IPv4 address ("192.0.2.1", as inet_pton reads
// it) or IPv6 address (any form RFC 4291 allows) is asked: its in-addr.arpa or ip6.arpa name.
// Nothing for other text, which is asked as a host name.
std::optional<std::string> ReverseNameOf(std::string_view text);

// A name's text, one byte per character as everywhere in the module; nothing for a str with a
// character beyond U+00FF (a name in Unicode must be given in its ASCII form, punycode). A name
// that holds a NUL raises ValueError: the C library's parsers would stop at it.
std::optional<std::string> NameText(const pybind11::handle& name);

}  // namespace corvane::python

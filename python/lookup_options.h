#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>

#include "corvane/resolver/bulk_resolver.h"

// lookup_many's keyword arguments as the bulk resolver's options and a record type.
namespace corvane::python {

// A record type given as a number (1-65535) or as its mnemonic in any letter case ("AAAA",
// "TYPE65280"); nothing for anything else.
std::optional<std::uint16_t> TypeOf(const pybind11::handle& type);

// The options of lookup_many(server=, port=, parallel=, timeout=, tries=, ordered=): TypeError
// for an argument of the wrong Python type, corvane.Error for a value the resolver does not take
// (a server that is no numeric address, a number out of range), as a resolver made with them
// would raise it.
resolver::BulkOptions LookupOptions(const pybind11::handle& server, const pybind11::handle& port,
                                    const pybind11::handle& parallel, double timeout,
                                    const pybind11::handle& tries, bool ordered);

}  // namespace corvane::python

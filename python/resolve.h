#pragma once

#include <pybind11/pybind11.h>

// The modern face in Python: corvane.Resolver (over corvane::Resolver), its Answer and Record,
// the outcome exceptions (NXDOMAIN, NoAnswer, NoNameservers, Timeout), and the hooks that
// corvane.aio drives from an asyncio loop.
namespace corvane::python {

void DefineResolve(pybind11::module_& m);

}  // namespace corvane::python

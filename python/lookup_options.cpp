/*
 * Turns the Python arguments of a lookup into checked C++ options. A value of the wrong Python
 * type raises TypeError, while one of the right type but out of range raises corvane.Error.
 * LookupOptions gathers servers, counts and timeout, then has a resolver try them; TypeOf stands
 * apart and returns nothing for a bad type, leaving the error to its caller.
 */
#include "lookup_options.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "corvane/automation/error.h"
#include "corvane/automation/object.h"
#include "corvane/codec/record_layout.h"
#include "wrapper.h"

namespace corvane::python {

namespace {

namespace py = pybind11;
using resolver::BulkOptions;
using resolver::BulkResolver;
using resolver::BulkServer;

[[noreturn]] void RaiseInvalid() { RaisePython(Error(errors::kInvalidArgument)); }

std::uint16_t PortOf(const py::handle& port) {
  // Python's bool is a subclass of int, so without the first test True would pass as port 1.
  if (py::isinstance<py::bool_>(port) || !py::isinstance<py::int_>(port)) {
    throw py::type_error("lookup_many's port is an int");
  }
  int overflow = 0;
  // An int too large for long long sets overflow and raises no Python exception, so it ends in the
  // same error as 0 or 65536.
  const long long n = PyLong_AsLongLongAndOverflow(port.ptr(), &overflow);
  if (overflow != 0 || n < 1 || n > 65535) RaiseInvalid();
  return static_cast<std::uint16_t>(n);
}

// One address, or a list of addresses and (address, port) pairs.
std::vector<BulkServer> ServersOf(const py::handle& server, std::uint16_t port) {
  std::vector<BulkServer> servers;
  const auto add = [&](const py::handle& one) {
    if (py::isinstance<py::tuple>(one) && py::len(one) == 2) {
      const auto pair = py::reinterpret_borrow<py::tuple>(one);
      if (!py::isinstance<py::str>(pair[0])) throw py::type_error("a server's address is a str");
      servers.push_back({pair[0].cast<std::string>(), PortOf(pair[1])});
    } else if (py::isinstance<py::str>(one)) {
      servers.push_back({one.cast<std::string>(), port});
    } else {
      throw py::type_error(
          "lookup_many's server is an address, or a list of addresses and (address, port) "
          "pairs");
    }
  };
  if (py::isinstance<py::str>(server)) {
    add(server);
  } else {
    for (const py::handle one : py::iter(server)) add(one);
  }
  return servers;
}

template <class T>
T CountOf(const py::handle& value, long long least, const char* what) {
  if (py::isinstance<py::bool_>(value) || !py::isinstance<py::int_>(value)) {
    throw py::type_error(std::string("lookup_many's ") + what + " is an int");
  }
  int overflow = 0;
  const long long n = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  // The upper bound is INT_MAX whatever T is, so the cast fits an int as well as a size_t.
  if (overflow != 0 || n < least || n > INT_MAX) RaiseInvalid();
  return static_cast<T>(n);
}

}  // namespace

std::optional<std::uint16_t> TypeOf(const py::handle& type) {
  if (py::isinstance<py::bool_>(type)) return std::nullopt;
  if (py::isinstance<py::int_>(type)) {
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(type.ptr(), &overflow);
    if (overflow != 0 || n < 1 || n > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(n);
  }
  if (!py::isinstance<py::str>(type)) return std::nullopt;
  const std::string text = type.cast<std::string>();
  // A result of 0 means the mnemonic is unknown, and the text is then tried as TYPE and a number:
  // "type65" gives 65.
  if (const std::uint16_t known = rdata::TypeOfMnemonic(text)) return known;
  constexpr std::string_view kGeneric = "TYPE";
  if (text.size() <= kGeneric.size() || !NamesEqual(text.substr(0, kGeneric.size()), kGeneric)) {
    return std::nullopt;
  }
  unsigned number = 0;
  const char* end = text.data() + text.size();
  const auto [at, fault] = std::from_chars(text.data() + kGeneric.size(), end, number);
  // The number must reach the end of the text: "TYPE65x" stops early and is refused, as are "TYPE"
  // alone, "TYPE0" and "TYPE65536".
  if (fault != std::errc() || at != end || number < 1 || number > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(number);
}

BulkOptions LookupOptions(const py::handle& server, const py::handle& port,
                          const py::handle& parallel, double timeout, const py::handle& tries,
                          bool ordered) {
  BulkOptions options;
  // The common port is checked even when every server brings its own.
  options.servers = ServersOf(server, PortOf(port));
  options.window = CountOf<std::size_t>(parallel, 1, "parallel");
  options.tries = CountOf<int>(tries, 1, "tries");
  const double ms = std::round(timeout * 1000);
  // Tested after rounding and before the cast, which is undefined for NaN or a value beyond int. A
  // timeout of 0.0004 seconds rounds to 0 ms and is refused; 0.0006 becomes 1 ms.
  if (!std::isfinite(ms) || ms < 1 || ms > INT_MAX) RaiseInvalid();
  options.first_timeout_ms = static_cast<int>(ms);
  options.ordered = ordered;
  // Checked by a resolver made and dropped at once, so that a bad server shows at the call, not
  // at the first result.
  try {
    BulkResolver check(options);
  } catch (const Error& e) {
    RaisePython(e);
  }
  return options;
}

}  // namespace corvane::python

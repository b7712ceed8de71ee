#include "lookup_names.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>

namespace corvane::python {

namespace {

// Those of RFC 1035, dynamic update (RFC 2136) and DSO (RFC 8490), then EDNS's (RFC 6891, 7873),
// which need the OPT record's extended bits.
constexpr std::array<std::string_view, 12> kRcodes = {
    "NOERROR",  "FORMERR", "SERVFAIL", "NXDOMAIN", "NOTIMP",  "REFUSED",
    "YXDOMAIN", "YXRRSET", "NXRRSET",  "NOTAUTH",  "NOTZONE", "DSOTYPENI"};
constexpr int kBadVersion = 16;
constexpr int kBadCookie = 23;

}  // namespace

std::optional<std::string> ReverseNameOf(std::string_view text) {
  // inet_pton needs a terminated string; an address is short, anything longer is a name.
  constexpr std::size_t kLongestAddress = 64;
  if (text.size() >= kLongestAddress) return std::nullopt;
  std::array<char, kLongestAddress> terminated{};
  text.copy(terminated.data(), text.size());
  std::array<std::uint8_t, 16> address{};
  std::string name;
  if (::inet_pton(AF_INET, terminated.data(), address.data()) == 1) {
    for (int i = 3; i >= 0; --i) name += std::to_string(address[i]) + ".";
    return name + "in-addr.arpa";
  }
  if (::inet_pton(AF_INET6, terminated.data(), address.data()) == 1) {
    constexpr std::string_view kHex = "0123456789abcdef";
    for (int i = 15; i >= 0; --i) {
      name += kHex[address[i] & 0x0F];
      name += '.';
      name += kHex[address[i] >> 4];
      name += '.';
    }
    return name + "ip6.arpa";
  }
  return std::nullopt;
}

std::optional<std::string> NameText(const pybind11::handle& name) {
  if (pybind11::isinstance<pybind11::bytes>(name)) return name.cast<std::string>();
  PyObject* latin1 = PyUnicode_AsLatin1String(name.ptr());
  if (latin1 == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  return pybind11::reinterpret_steal<pybind11::bytes>(latin1).cast<std::string>();
}

std::string RcodeName(int rcode) {
  if (rcode >= 0 && static_cast<std::size_t>(rcode) < kRcodes.size()) {
    return std::string(kRcodes[static_cast<std::size_t>(rcode)]);
  }
  if (rcode == kBadVersion) return "BADVERS";
  if (rcode == kBadCookie) return "BADCOOKIE";
  return "RCODE" + std::to_string(rcode);
}

}  // namespace corvane::python

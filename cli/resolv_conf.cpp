/*
 * Chooses the resolver configuration file and collects the usable name server addresses from it,
 * line by line.
 */
#include "resolv_conf.h"

#include <cstdlib>
#include <sstream>

#include "bounded_input.h"
#include "server_address.h"

namespace corvane::cli {

std::string ResolvConfPath() {
  const char* path = std::getenv("CORVANE_RESOLV_CONF");
  // A variable set to an empty text counts as unset.
  return path != nullptr && *path != '\0' ? path : "/etc/resolv.conf";
}

std::vector<std::string> Nameservers(const std::string& path) {
  BoundedRead file;
  try {
    file = ReadBounded(path, kLongestResolvConf, Readable::kRegularFiles);
  } catch (const OpenFailure& e) {
    throw std::runtime_error(std::string("cannot be read (") + e.what() + ")");
  }
  // Drops the line that may be cut short. Without any newline rfind gives npos, npos + 1 wraps to
  // 0, and everything is erased.
  if (file.more) file.bytes.erase(file.bytes.rfind('\n') + 1);
  std::istringstream lines(file.bytes);
  std::string line;
  std::vector<std::string> found;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string keyword, address;
    if (words >> keyword >> address && keyword == "nameserver" && IsAddress(address)) {
      found.push_back(address);
    }
  }
  return found;
}

}  // namespace corvane::cli

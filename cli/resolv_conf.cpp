#include "resolv_conf.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace corvane::cli {

std::string ResolvConfPath() {
  const char* path = std::getenv("CORVANE_RESOLV_CONF");
  return path != nullptr && *path != '\0' ? path : "/etc/resolv.conf";
}

std::optional<std::string> FirstNameserver(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::string keyword, address;
    if (words >> keyword >> address && keyword == "nameserver" && address[0] != '#' &&
        address[0] != ';') {
      return address;
    }
  }
  return std::nullopt;
}

}  // namespace corvane::cli

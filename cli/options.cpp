#include "options.h"

#include "server_address.h"

namespace corvane::cli {

CLI::Option* AddClientPort(CLI::App& cmd, const std::string& name, const std::string& description,
                           std::int16_t& port) {
  return cmd.add_option(name, port, description + " (1-" + std::to_string(kLargest16) + ")")
      ->check(CLI::Range(1, kLargest16))
      ->capture_default_str();
}

CLI::Option* AddTimeout(CLI::App& cmd, const std::string& description, std::int16_t& seconds) {
  return cmd.add_option("-w,--timeout", seconds, description)
      ->check(CLI::Range(0, kLargest16))
      ->capture_default_str();
}

CLI::Validator ServerName() {
  return CLI::Validator([](const std::string& text) { return ServerProblem(text); }, "SERVER");
}

CLI::Validator DnsServerName() {
  return CLI::Validator([](const std::string& text) { return DnsServerProblem(text); }, "SERVER");
}

}  // namespace corvane::cli

/*
 * Words a library failure for standard error, with the system's reason taking the place of the
 * error number when there is one.
 */
#include "client_errors.h"

#include <cstring>
#include <iostream>
#include <string>

#include "text_escapes.h"

namespace corvane::cli {

std::string ConnectReason(int system_error) {
  if (system_error == 0) return {};
  return "connect: " + std::string(std::strerror(system_error));
}

void ReportClientError(std::string_view what, const Error& e, int system_error) {
  // Output still buffered goes out first, so the error follows it on a shared terminal.
  std::cout.flush();
  const std::string reason = ConnectReason(system_error);
  std::cerr << "corvane: " << Shown(what) << ": " << e.description() << " ("
            << (reason.empty() ? "error " + std::to_string(e.number()) : reason) << ")\n";
}

}  // namespace corvane::cli

/*
 * Reports failures on standard error and turns exceptions from a command's body into an exit
 * status.
 */
#include <exception>
#include <iostream>

#include "commands.h"

namespace corvane::cli {

void Note(std::string_view what, std::string_view text) {
  std::cerr << "corvane: " << what << ": " << text << '\n';
}

void ReportError(std::string_view what, const Error& e) {
  // Flushed first so that results already printed come before the error on a shared terminal.
  std::cout.flush();
  std::cerr << "corvane: " << what << ": " << e.description() << " (error " << e.number() << ")\n";
}

int Guarded(std::string_view what, const std::function<int()>& body) {
  try {
    return body();
  } catch (const UsageError&) {
    // Passed on, since a usage error has its own exit status.
    throw;
  } catch (const Error& e) {
    ReportError(what, e);
  } catch (const std::exception& e) {
    std::cout.flush();
    Note(what, e.what());
  }
  return kExitFailure;
}

}  // namespace corvane::cli

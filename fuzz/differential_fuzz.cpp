// Decodes arbitrary bytes as an accepted answer twice: through the resolver's fast decoder and
// through the plain object path (every entity written by name to a new message object, record
// data read back by name), with the specified types and with every type decoded through its row.
// Any difference in result or error, in either mode, is a bug.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/support/object_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto datagram =
      std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
  for (const corvane::DecodeOptions options :
       {corvane::DecodeOptions(), corvane::DecodeOptions{.all_types = true}}) {
    for (bool simple : {true, false}) {
      if (corvane::test::FastDecode(datagram, simple, options) !=
          corvane::test::ObjectPathDecode(datagram, simple, options)) {
        std::abort();
      }
    }
  }
  return 0;
}

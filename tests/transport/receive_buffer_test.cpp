/*
 * Checks a growing byte buffer along its write path, Prepare then Commit, and its read path, View
 * or Take. Receive plays the socket reader, so a test can vary the piece size while the content
 * stays the same. Take empties the buffer, and the tests pin down when its storage leaves with the
 * string and when it stays for the next bytes.
 */
#include "corvane/transport/internal/receive_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace corvane::transport {
namespace {

// Writes `bytes` into the room as a reader of the socket would, in pieces of `piece`.
void Receive(ReceiveBuffer& buffer, const std::string& bytes, std::size_t piece) {
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::size_t n = std::min(piece, bytes.size() - at);
    char* room = buffer.Prepare(n);
    ASSERT_GE(buffer.Room(), n);
    std::memcpy(room, bytes.data() + at, n);
    buffer.Commit(n);
  }
}

TEST(ReceiveBuffer, GrowsKeepingEveryByteAndHandsOutExactlyWhatWasReceived) {
  std::string bytes(300000, '\0');
  // 251 does not divide 4096, so a block copied to the wrong offset shows: index 4096 holds 80,
  // not the 0 of index 0.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{7}, std::size_t{4096}, bytes.size()}) {
    SCOPED_TRACE(piece);
    ReceiveBuffer buffer;
    Receive(buffer, bytes, piece);
    ASSERT_EQ(buffer.size(), bytes.size());
    EXPECT_TRUE(buffer.View() == bytes);
    const std::string taken = buffer.Take();
    EXPECT_EQ(taken.size(), bytes.size());  // the room behind is not handed out
    EXPECT_LE(taken.capacity(), 4 * taken.size());
    EXPECT_TRUE(taken == bytes);
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.Take(), "");
  }
}

TEST(ReceiveBuffer, AFewBytesInALargeRoomAreCopiedOutAndTheRoomServesAgain) {
  struct Case {
    std::size_t room;
    std::size_t bytes;
    bool room_kept;
  };
  const Case cases[] = {
      {64 * 1024, 100, true},                            // a short line: copied out, room kept
      {64 * 1024, 60 * 1024, false},                     // mostly full: handed out as it lies
      {2 * ReceiveBuffer::kLargestKeptRoom, 10, false},  // too large to keep
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    SCOPED_TRACE(c.bytes);
    ReceiveBuffer buffer;
    buffer.Prepare(c.room);
    // Read back, not assumed to equal c.room, since Prepare may make more room than asked for.
    const std::size_t room = buffer.Room();
    Receive(buffer, std::string(c.bytes, 'q'), c.bytes);
    const std::string taken = buffer.Take();
    EXPECT_EQ(taken, std::string(c.bytes, 'q'));
    // For 100 bytes this allows a capacity of 400, so the 64 KiB room cannot have gone out with
    // them.
    EXPECT_LE(taken.capacity(), 4 * taken.size());
    EXPECT_EQ(buffer.Room(), c.room_kept ? room : 0u);
    Receive(buffer, "next", 4);
    EXPECT_EQ(buffer.Take(), "next");
  }
}

TEST(ReceiveBuffer, ClearKeepsTheRoomAndAppendFollowsWhatIsThere) {
  ReceiveBuffer buffer;
  buffer.Append(std::string("ab\0\xff", 4));
  buffer.Append("");
  buffer.Append("cd");
  // Split because a hex escape swallows the hex digits after it, here the c and d.
  EXPECT_EQ(buffer.View(), std::string_view("ab\0\xff"
                                            "cd",
                                            6));
  // Free plus used bytes: after Clear all of it must be free.
  const std::size_t room = buffer.Room() + buffer.size();
  buffer.Clear();
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(buffer.Room(), room);
  buffer.Append("x");
  EXPECT_EQ(buffer.Take(), "x");
}

}  // namespace
}  // namespace corvane::transport

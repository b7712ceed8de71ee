/*
 * Checks both directions of the DNS-over-TCP framing, in which a two-byte length goes before each
 * message. FramedMessage builds the frames, and FrameReader takes them apart again from pieces of
 * any size. The reader is driven in a cycle: Feed says how many bytes it took, State says whether
 * a message is ready, and Next must release that message before Feed takes more. Finish marks the
 * end of the stream, which is a fault only inside a frame.
 */
#include "corvane/resolver/internal/tcp_framing.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "corvane/transport/errors.h"
#include "support/bytes.h"
#include "support/errors.h"

namespace corvane::resolver {
namespace {

using Status = FrameReader::Status;
using test::Bytes;

// What a run of the reader left behind: the messages in order of arrival, and the state after the
// last piece and, if asked for, the end of the stream.
struct Read {
  std::vector<std::string> messages;
  Status status = Status::kNeedMore;
};

// Feeds the pieces in order, as a stream would deliver them, taking every message as it comes
// (the rest of a piece is fed again after it), then ends the stream when `ended`.
Read FeedAll(const std::vector<std::string>& pieces, bool ended) {
  FrameReader reader;
  Read read;
  for (std::string_view piece : pieces) {
    while (!piece.empty()) {
      piece.remove_prefix(reader.Feed(piece));
      if (reader.State() == Status::kMessage) {
        read.messages.emplace_back(reader.Message());
        // Without this call Feed would go on taking 0 bytes, the piece would never shrink and the
        // loop would not end.
        reader.Next();
      } else if (reader.State() != Status::kNeedMore) {
        // After a fault the reader takes nothing more, so the rest of the piece is given up. Later
        // pieces are still offered and end here too.
        break;
      }
    }
  }
  if (ended) reader.Finish();
  read.status = reader.State();
  return read;
}

TEST(FramedMessageTest, TheLengthGoesFirstMostSignificantByteFirst) {
  EXPECT_EQ(FramedMessage("abc"), Bytes({0, 3, "abc"}));
  const std::string longest(kLongestFramedMessage, 'x');
  EXPECT_EQ(FramedMessage(longest).substr(0, 2), Bytes({0xFF, 0xFF}));
  EXPECT_EQ(FramedMessage(longest).size(), kLongestFramedMessage + 2);
  // One byte more makes 65,536, which two length bytes cannot express, so framing must throw
  // instead of writing a wrapped length.
  test::ExpectError([] { FramedMessage(std::string(kLongestFramedMessage + 1, 'x')); },
                    errors::socket::kMessageTooLong.number,
                    errors::socket::kMessageTooLong.description);
}

TEST(FrameReaderTest, MessagesComeWholeWhateverThePieces) {
  const std::string one = FramedMessage("first"), two = FramedMessage("second");
  const std::string both = one + two;
  std::vector<std::string> byte_by_byte;
  for (char c : both) byte_by_byte.emplace_back(1, c);
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
  };
  // The frames are 7 and 8 bytes long. In the split inside a message, the pieces are the length
  // with "fi", then "rst" with the whole second length, then "second".
  const Case cases[] = {
      {"several frames in one read", {both}},
      {"one byte at a time", byte_by_byte},
      {"split inside the length", {both.substr(0, 1), both.substr(1)}},
      {"split inside a message", {both.substr(0, 4), both.substr(4, 5), both.substr(9)}},
      {"split at the boundary", {one, two}},
      {"the next length with the end of a message",
       {one.substr(0, 6), one.substr(6) + two.substr(0, 1), two.substr(1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read read = FeedAll(c.pieces, true);
    EXPECT_EQ(read.messages, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(read.status, Status::kNeedMore);
  }
}

TEST(FrameReaderTest, FeedStopsAtTheEndOfAMessageUntilItIsTaken) {
  FrameReader reader;
  const std::string both = FramedMessage("ab") + FramedMessage("cd");
  EXPECT_EQ(reader.Feed(both), 4u);
  ASSERT_EQ(reader.State(), Status::kMessage);
  EXPECT_EQ(reader.Message(), "ab");
  EXPECT_EQ(reader.Feed(std::string_view(both).substr(4)), 0u);  // the message waits
  reader.Next();
  EXPECT_EQ(reader.Feed(std::string_view(both).substr(4)), 4u);
  EXPECT_EQ(reader.Message(), "cd");
}

TEST(FrameReaderTest, TheLongestMessageIsRead) {
  std::string message(kLongestFramedMessage, '\0');
  // The bytes run through all 256 values, since 7 and 256 share no factor, so a lost or shifted
  // byte changes the message.
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i * 7);
  const std::string framed = FramedMessage(message);
  const Read read = FeedAll({framed.substr(0, 1000), framed.substr(1000)}, true);
  ASSERT_EQ(read.messages.size(), 1u);
  EXPECT_EQ(read.messages[0], message);
}

TEST(FrameReaderTest, ALengthOfZeroOrACutStreamEndsTheReading) {
  const std::string good = FramedMessage("good");
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> messages;
    Status status;
  };
  // In the first case the good frame after the zero length must not come out. In the cut message
  // the length promises 9 bytes and 5 arrive.
  const Case cases[] = {
      {"length 0 after a message", {good + Bytes({0, 0}) + good}, {"good"}, Status::kEmptyFrame},
      {"length 0 first", {Bytes({0, 0})}, {}, Status::kEmptyFrame},
      {"cut inside the length", {good + Bytes({0})}, {"good"}, Status::kCut},
      {"cut inside a message", {good + Bytes({0, 9, "short"})}, {"good"}, Status::kCut},
      {"ended between messages", {good}, {"good"}, Status::kNeedMore},
      {"ended before anything", {}, {}, Status::kNeedMore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read read = FeedAll(c.pieces, true);
    EXPECT_EQ(read.messages, c.messages);
    EXPECT_EQ(read.status, c.status);
  }
}

TEST(FrameReaderTest, NothingIsTakenAfterAFault) {
  FrameReader reader;
  // Only the two zero bytes are taken; the well-formed frame behind them stays unread.
  EXPECT_EQ(reader.Feed(Bytes({0, 0, 0, 2, "ab"})), 2u);
  EXPECT_EQ(reader.State(), Status::kEmptyFrame);
  EXPECT_EQ(reader.Feed(Bytes({0, 2, "ab"})), 0u);
  reader.Next();  // only a message is passed over
  EXPECT_EQ(reader.State(), Status::kEmptyFrame);
  reader.Finish();
  // The end of the stream does not replace the first fault with kCut.
  EXPECT_EQ(reader.State(), Status::kEmptyFrame);
  EXPECT_EQ(reader.Message(), "");
}

}  // namespace
}  // namespace corvane::resolver

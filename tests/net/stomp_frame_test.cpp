/*
 * Checks the STOMP frame parser and the step that turns a parsed MESSAGE into a transport message.
 * Byte strings go through parse(), which feeds them to a fresh parser piece by piece and collects
 * finished frames and fault texts in separate lists, so one run shows both what was read and what
 * was rejected. The last test drives a parser directly, because it must ask whether a frame is
 * still open. The literals with a NUL inside need the s suffix, since a plain C string would end
 * at that byte.
 */
#include "net/stomp_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/stomp_transport.h"

namespace {

using namespace std::string_literals;

struct Parsed {
  std::vector<parlo::StompFrame> frames;
  std::vector<std::string> faults;
};

// Feeds the bytes in chunks of the given size (0: all at once).
Parsed parse(const std::string& bytes, size_t chunk = 0) {
  parlo::StompFrameParser parser;
  Parsed out;
  // The step must not be 0, or the loop would not advance; empty input gets 1 and the loop then
  // has nothing to feed.
  if (chunk == 0) chunk = bytes.size() ? bytes.size() : 1;
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    parser.feed(bytes.data() + at, std::min(chunk, bytes.size() - at), out.frames, out.faults);
  }
  return out;
}

// The doubled backslashes reach the parser as single ones, so ID\cx\c1 on the wire is read as
// ID:x:1.
const std::string kMessage =
    "MESSAGE\nsubscription:1\nmessage-id:ID\\cx\\c1\ndestination:/topic/DEFAULT_SCOPE\n"
    "MESSAGE_PREFIX:vrSpeak\nMARTEN_SCOPE:DEFAULT_SCOPE\nother:a\\nb\\\\c\nother:second\n\n"
    "vrSpeak a+b%26c\0"s;

TEST(StompFrameTest, ReadsFramesInChunksOfAnySize) {
  const std::string stream = "\n\r\nCONNECTED\r\nversion:1.2\r\n\r\n\0\n"s + kMessage +
                             "RECEIPT\nreceipt-id:r1\n\n\0"s +
                             "MESSAGE\nsubscription:2\ncontent-length:5\n\na\0b\0c\0\n"s;
  // The small sizes split escapes, CRLF pairs and the NUL-holding body between two feeds, and the
  // result must not change.
  for (size_t chunk : {0, 1, 2, 7, 64}) {
    Parsed p = parse(stream, chunk);
    ASSERT_EQ(p.frames.size(), 4u) << chunk;
    EXPECT_TRUE(p.faults.empty()) << chunk;
    EXPECT_EQ(p.frames[0].command, "CONNECTED");
    EXPECT_EQ(*p.frames[0].header("version"), "1.2");
    const parlo::StompFrame& m = p.frames[1];
    EXPECT_EQ(*m.header("message-id"), "ID:x:1");
    EXPECT_EQ(*m.header("other"), "a\nb\\c");  // the first of a repeated header counts
    EXPECT_EQ(m.body, "vrSpeak a+b%26c");
    EXPECT_EQ(p.frames[2].command, "RECEIPT");
    EXPECT_EQ(p.frames[3].body, "a\0b\0c"s);  // a content-length body may hold NULs
  }
}

TEST(StompFrameTest, MessageHeadersBeyondTheStandardOnesAreProperties) {
  parlo::TransportMessage m = parlo::StompTransport::toMessage(parse(kMessage).frames.at(0));
  EXPECT_EQ(m.body, "vrSpeak a+b%26c");
  EXPECT_EQ(m.properties, (std::vector<std::pair<std::string, std::string>>{
                              {"MESSAGE_PREFIX", "vrSpeak"},
                              {"MARTEN_SCOPE", "DEFAULT_SCOPE"},
                              {"other", "a\nb\\c"}}));
  EXPECT_EQ(parlo::stompEscapeHeader("a:b\nc\rd\\e"), "a\\cb\\nc\\rd\\\\e");
}

TEST(StompFrameTest, MalformedFramesAreSkippedWithOneFaultEach) {
  const std::string good = "RECEIPT\nreceipt-id:ok\n\n\0"s;
  struct Case {
    const char* name;
    std::string bytes;
    size_t faults;
  };
  // In each case the rest of the bad frame up to its NUL must be dropped without a second fault.
  const std::vector<Case> cases = {
      {"header line without a colon", "MESSAGE\nsubscription:1\nno colon here\n\nbody\0"s, 1},
      {"unknown header escape", "MESSAGE\nx:a\\tb\n\nbody\0"s, 1},
      {"bad content-length", "MESSAGE\ncontent-length:12x\n\nbody\0"s, 1},
      {"body longer than its content-length", "MESSAGE\ncontent-length:2\n\nbody\0"s, 1},
      {"NUL inside the headers", "MESSAGE\nsubscription:1\0"s, 1},
      {"stray NUL", "\0"s, 1},
      {"binary garbage", "\x01\x02\xff\xfe\0"s, 1},
  };
  for (const Case& c : cases) {
    for (size_t chunk : {0, 1, 3}) {
      Parsed p = parse(c.bytes + good, chunk);
      EXPECT_EQ(p.faults.size(), c.faults) << c.name << " chunk " << chunk;
      ASSERT_FALSE(p.frames.empty()) << c.name;
      // Whatever came before, the next good frame is read.
      EXPECT_EQ(p.frames.back().command, "RECEIPT") << c.name << " chunk " << chunk;
    }
  }
}

TEST(StompFrameTest, TooManyHeadersOrBytesSkipTheFrame) {
  std::string many = "MESSAGE\n";
  // The count passes the header limit long before the frame ends, so the skipping has to last over
  // many 4096-byte chunks.
  for (int i = 0; i < 100000; i++) many += "h" + std::to_string(i) + ":v\n";
  many += "\nbody\0RECEIPT\n\n\0"s;
  Parsed p = parse(many, 4096);
  ASSERT_EQ(p.faults.size(), 1u);
  EXPECT_NE(p.faults[0].find("more than 1000 headers"), std::string::npos);
  ASSERT_EQ(p.frames.size(), 1u);
  EXPECT_EQ(p.frames[0].command, "RECEIPT");

  const size_t limit = parlo::StompFrameParser::kMaxFrameBytes;
  const std::string huge(limit + 10, 'x');
  // The size can pass the limit in three places: a body without a length, a declared length and a
  // single header line.
  for (const std::string& frame :
       {"MESSAGE\n\n"s + huge + "\0"s,
        "MESSAGE\ncontent-length:"s + std::to_string(huge.size()) + "\n\n" + huge + "\0"s,
        "MESSAGE\nh:"s + huge + "\n\n\0"s}) {
    Parsed q = parse(frame + "RECEIPT\n\n\0"s, 1 << 16);
    ASSERT_EQ(q.faults.size(), 1u);
    EXPECT_NE(q.faults[0].find("16 MiB"), std::string::npos) << q.faults[0];
    ASSERT_EQ(q.frames.size(), 1u);
    EXPECT_EQ(q.frames[0].command, "RECEIPT");
  }
}

TEST(StompFrameTest, ContentLengthPastTheDataWaitsForMore) {
  parlo::StompFrameParser parser;
  std::vector<parlo::StompFrame> frames;
  std::vector<std::string> faults;
  // With a declared length a NUL is plain body data: "short" and its NUL are 6 of the 100 bytes,
  // so the frame is neither finished nor faulty.
  const std::string start = "MESSAGE\ncontent-length:100\n\nshort\0"s;
  parser.feed(start.data(), start.size(), frames, faults);
  EXPECT_TRUE(frames.empty());
  EXPECT_TRUE(faults.empty());
  EXPECT_FALSE(parser.idle());
}

}  // namespace

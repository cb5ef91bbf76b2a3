// The STOMP frame parser of the bus client, fed the input in chunks whose sizes its own bytes
// choose, through to the messages listeners get. Chunking must not change what is read:
// the frames and faults equal those of one whole feed.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "net/parlo_client.h"
#include "net/parlo_transport.h"
#include "net/stomp_frame.h"
#include "net/stomp_transport.h"

namespace {

struct Parsed {
  std::vector<parlo::StompFrame> frames;
  std::vector<std::string> faults;
};

bool same(const Parsed& a, const Parsed& b) {
  if (a.faults != b.faults || a.frames.size() != b.frames.size()) return false;
  for (size_t i = 0; i < a.frames.size(); i++) {
    const parlo::StompFrame& x = a.frames[i];
    const parlo::StompFrame& y = b.frames[i];
    if (x.command != y.command || x.headers != y.headers || x.body != y.body) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string stream = fuzzText(data, size);

  Parsed whole;
  parlo::StompFrameParser().feed(stream.data(), stream.size(), whole.frames, whole.faults);

  Parsed chunked;
  parlo::StompFrameParser parser;
  size_t at = 0;
  for (int k = 0; at < stream.size(); k++) {
    size_t chunk = 1 + data[size_t(k) % size] % 64;
    if (chunk > stream.size() - at) chunk = stream.size() - at;
    parser.feed(stream.data() + at, chunk, chunked.frames, chunked.faults);
    at += chunk;
  }
  if (!same(whole, chunked)) fuzzFail("chunked feeding read other frames than one feed");

  for (const parlo::StompFrame& frame : whole.frames) {
    if (frame.command != "MESSAGE") continue;
    parlo::Message message = parlo::toMessage(parlo::StompTransport::toMessage(frame));
    if (message.wideText.size() > frame.body.size()) fuzzFail("unescaping grew the text");
  }
  return 0;
}

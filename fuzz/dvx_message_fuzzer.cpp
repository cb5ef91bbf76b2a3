// World-state messages into a manager that provides attributes and raycasts and has queries and
// subscriptions of its own pending. Each input line is a message, or "!<ms>": the clock moves
// that far and broadcastUpdate runs. What the manager sends comes back to it once, as the bus
// would bring it. Every call returns and the lists stay bounded by what came in.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "../tests/net/dvx_test_support.h"
#include "net/dvx_impl.h"

namespace {

// Messages the manager has sent since the last clear or swap. It is global, so it outlives an
// input and must be cleared at the start of the next.
std::vector<std::string> g_sent;
// Copies the text, so the message can be replayed after the sending call has returned.
int record(const char*, const char* text, void*) {
  g_sent.emplace_back(text);
  return 0;
}

// Serves both "health" and "broken": the first answers -7, the second returns an error and leaves
// *v unwritten. An empty optional means success.
std::optional<DVX::Error> intValue(const std::string&, const std::string& attribute, int* v,
                                   void*) {
  if (attribute == "broken") return DVX::Error(DVX::MISMATCH_ATTRIBUTE, "broken");
  *v = -7;
  return std::nullopt;
}
std::optional<DVX::Error> doubleValue(const std::string&, const std::string&, double* v, void*) {
  *v = 1e300;
  return std::nullopt;
}
std::optional<DVX::Error> stringValue(const std::string&, const std::string&, std::string* v,
                                      void*) {
  *v = "two words";
  return std::nullopt;
}
// Registered for both the three- and the four-component attribute. Only x is written; the other
// components stay as the caller passed them.
std::optional<DVX::Error> vectorValue(const std::string&, const std::string&, DVX::Vector* v,
                                      void*) {
  v->x = -1e308;
  return std::nullopt;
}
std::optional<DVX::Error> raycastValue(const DVX::Vector&, const DVX::Vector&, std::string* v,
                                       void*) {
  *v = "hit";
  return std::nullopt;
}
// The handlers ignore what they get: the checks look at the manager's entry and request counts,
// not at delivered values.
void onError(const std::string&, const std::string&, int, const std::string&, void*) {}
void onInt(const std::string&, const std::string&, const int*, void*, const std::string&) {}
void onDouble(const std::string&, const std::string&, const double*, void*, const std::string&) {}
void onString(const std::string&, const std::string&, const std::string*, void*,
              const std::string&) {}
void onVector(const std::string&, const std::string&, const DVX::Vector*, void*,
              const std::string&) {}
void onRaycast(const DVX::Vector&, const DVX::Vector&, const std::string*, void*,
               const std::string&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Declared outside the manager's block, so the clock outlives the manager. Starting at 0 makes
  // timing repeat for the same input.
  ManualMsClock clock(0);
  g_sent.clear();
  {
    DVX::DVX_Impl manager;
    // The sender is set before init and the requests, so whatever they send lands in g_sent.
    manager.setSender(&record, nullptr);
    manager.init("FUZZ");
    manager.registerIntAttribute("brad", "health", &intValue, nullptr);
    manager.registerIntAttribute("brad", "broken", &intValue, nullptr);
    manager.registerDoubleAttribute("brad", "speed", &doubleValue, nullptr);
    manager.registerStringAttribute("brad", "name", &stringValue, nullptr);
    manager.registerVector3Attribute("brad", "position", &vectorValue, nullptr);
    manager.registerVector4Attribute("brad", "rotation", &vectorValue, nullptr);
    manager.registerRaycast(&raycastValue, nullptr);
    manager.queryIntAttribute("brad", "health", &onError, &onInt, nullptr);
    manager.subscribeDoubleAttribute("brad", "speed", 50, &onError, &onDouble, nullptr);
    manager.subscribeStringAttribute("brad", "name", 100, &onError, &onString, nullptr);
    manager.queryVector3Attribute("brad", "position", &onError, &onVector, nullptr);
    manager.queryVector4Attribute("brad", "rotation", &onError, &onVector, nullptr);
    manager.queryRaycast(DVX::Vector(1, 2, 3), DVX::Vector(0, 0, 1), &onError, &onRaycast,
                         nullptr);
    // The baseline of pending requests, taken once all of the harness's own are made. What the
    // setup sent is then dropped, not echoed.
    const size_t requests = manager.consumerRequestCount();
    g_sent.clear();

    const std::string text = fuzzText(data, size);
    size_t lines = 0, start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      start = end + 1;
      ++lines;
      if (!line.empty() && line[0] == '!') {
        // The remainder keeps a step within 99999 ms either way: "!250" adds 250, "!100050" adds
        // 50, "!-5" goes back 5, and "!" without digits adds 0.
        clock.ms += std::strtoll(line.c_str() + 1, nullptr, 10) % 100000;
        manager.broadcastUpdate();
      } else {
        manager.processMessage(line);
      }
      std::vector<std::string> echoes;
      // The swap fixes the batch before replaying it, since processMessage can append to g_sent
      // through record while the loop runs. Answers to the echoes are cleared afterwards, so one
      // line cannot start an endless exchange.
      echoes.swap(g_sent);
      for (const std::string& m : echoes) manager.processMessage(m);
      g_sent.clear();
      // Each message adds at most one owed answer (one registration per attribute here).
      if (manager.providerEntryCount() > 2 * lines + 8) fuzzFail("provider entries grew");
      // Nothing in the loop makes a request, so the count may fall below the baseline but must not
      // pass it.
      if (manager.consumerRequestCount() > requests) fuzzFail("requests grew");
    }
  }
  return 0;
}

/*
 * Runs a remote debugging session from the viewer's side. Commands leave as bus messages that
 * start with "avmdebugger", and the answers come back through ProcessParlos. Pose updates take a
 * second path, a TCP stream that Update polls into _buffer, which is then cut at each ';' and
 * applied through the scene's debugger utility. Connect comes first, because the later commands
 * are addressed with the full id it stores. Init follows, because stream records are ignored until
 * the scene script it asks for has run and set _ready.
 */
#include "net/av_debugger_client.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"
#include "net/av_debugger_utility.h"
#include "net/parlo_qxu.h"
#include "scene/av_scene.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A run of blanks counts as one separator, so no token is ever empty, and blank text gives an
// empty list.
std::vector<std::string> tokenize(const std::string& text) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isBlank(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !isBlank(text[i])) ++i;
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}

// The whole token as an int, or false.
bool readInt(const std::string& text, int& value) {
  double d = 0;
  // The number must survive the trip through int unchanged: 12 passes, 12.5 is refused. On failure
  // the caller's value is left as it was.
  if (!gm_parse_number(text.c_str(), d) || d != static_cast<double>(static_cast<int>(d))) {
    return false;
  }
  value = static_cast<int>(d);
  return true;
}

// The whole token as a finite number; false for anything else.
bool readFloat(const char* begin, size_t length, float& out) {
  double value = 0;
  // The reader must stop exactly at the token's end, so "1.5x" is refused. The length is passed
  // along because tokens point into the receive buffer and have no terminator of their own.
  if (gm_read_number(begin, begin + length, value) != begin + length || !std::isfinite(value)) {
    return false;
  }
  out = static_cast<float>(value);
  return true;
}

}  // namespace

AvDebuggerClient::~AvDebuggerClient() {
  if (_socket > 0) SocketClose(_socket);
}

void AvDebuggerClient::send(const std::string& text) { qxu_notify1(text.c_str()); }

void AvDebuggerClient::QueryAvmProcessIds() {
  _processIds.clear();
  send("avmdebugger queryids");
}

void AvDebuggerClient::Connect(const std::string& fullId) {
  _fullId = fullId;
  // This reports the bus handshake only: ProcessParlos sets it when connect_success arrives,
  // whether or not the TCP stream below could be opened.
  _connectResult = false;
  _initPending = false;
  send("avmdebugger " + fullId + " connect");
  if (_socket > 0) {
    SocketClose(_socket);
    _socket = 0;
  }
  // Half a message left from the previous stream must not be joined to the first bytes of the new
  // one.
  _buffer.clear();
  const size_t colon = fullId.find(':');
  // The id reads host:port with an optional further part. In "pc:5000:7" the colons are at 2 and
  // 7, so the port text is the 7 - 2 - 1 = 4 characters from position 3. Without a second colon
  // the port runs to the end of the id.
  const size_t second = colon == std::string::npos ? colon : fullId.find(':', colon + 1);
  const std::string host = fullId.substr(0, colon);
  int port = 0;
  if (colon == std::string::npos ||
      !readInt(fullId.substr(colon + 1, second == std::string::npos ? second : second - colon - 1),
               port) ||
      port <= 0 || port > 65535) {
    std::printf("SocketConnect() failed\n");
    return;
  }
  if (!SocketStartup()) std::printf("SocketStartup() failed\n");
  const AvSocket socket = SocketOpenTcp();
  if (!socket) {
    std::printf("SocketOpenTcp() failed\n");
    SocketShutdown();
    return;
  }
  // The engine listens on loopback; a host name of this machine may resolve to another of its
  // loopback addresses (127.0.1.1 on Debian), which that listener does not answer.
  const std::string target = SocketIsLoopbackHost(host.c_str()) ? "127.0.0.1" : host;
  if (!SocketConnect(socket, target.c_str(), port)) {
    std::printf("SocketConnect() failed\n");
    SocketClose(socket);
    SocketShutdown();
    return;
  }
  SocketSetBlocking(socket, false);
  // Stored only once every step has worked, so after any early return above it is still 0,
  // hasStream is false and Update does nothing.
  _socket = socket;
}

void AvDebuggerClient::Disconnect() {
  if (_socket > 0) {
    SocketClose(_socket);
    _socket = 0;
  }
  SocketShutdown();
  // Must go out before _fullId is cleared, since the message is addressed with it.
  send("avmdebugger " + _fullId + " disconnect");
  _processIds.clear();
  _fullId.clear();
  _connectResult = false;
  _initPending = false;
}

void AvDebuggerClient::Init() {
  // Admits a single scene script. ProcessParlos takes the flag back when it runs one, so another
  // script needs another Init.
  _initPending = true;
  send("avmdebugger " + _fullId + " send_init");
}

void AvDebuggerClient::StartUpdates(double interval) {
  char text[64];
  gm_snprintf(text, sizeof text, " start_update %f", interval);
  send("avmdebugger " + _fullId + text);
}

void AvDebuggerClient::EndUpdates() { send("avmdebugger " + _fullId + " end_update"); }

void AvDebuggerClient::SendAVMCommand(int id, const std::string& code) {
  send("avmdebugger " + _fullId + " " + std::to_string(id) + " request void \"ret = " + code +
       "\"");
  _requests.AddRequest(std::make_unique<NetRequest>(id, nullptr, nullptr));
}

void AvDebuggerClient::SendAVMCommand(int id, const std::string& type, const std::string& code,
                                      NetRequest::Callback callback, void* userData) {
  // The server reads the answer from the variable ret, so the code has to be an expression that
  // can stand on the right of an assignment. Type int with code 2+3 is sent as request int "ret =
  // 2+3".
  send("avmdebugger " + _fullId + " " + std::to_string(id) + " request " + type + " \"ret = " +
       code + "\"");
  _requests.AddRequest(std::make_unique<NetRequest>(id, callback, userData));
}

void AvDebuggerClient::ProcessParlos(const char* kind, const char* args) {
  const std::string text = std::string(kind ? kind : "") + " " + (args ? args : "");
  const size_t newline = text.find('\n');
  const std::string firstLine = text.substr(0, newline);
  // Only the first line is split into tokens. The rest is kept untouched from the newline on,
  // because indentation carries meaning in a Python script.
  const std::string rest = newline == std::string::npos ? std::string() : text.substr(newline);
  const std::vector<std::string> tokens = tokenize(firstLine);
  if (tokens.empty()) return;
  if (tokens[0] != "avmdebugger") {
    if (tokens[0] == "vrAllCall") send("vrComponent avmdebugger");
    return;
  }
  if (tokens.size() < 2) return;
  // Collected before the full id is compared, since announcements also come from processes this
  // viewer is not connected to.
  if (tokens.size() >= 3 && tokens[2] == "id") _processIds.push_back(tokens[1]);
  if (_fullId.empty() || tokens[1] != _fullId) return;
  int id = 0;
  if (tokens.size() >= 4 && tokens[3] == "response") {
    if (readInt(tokens[2], id)) {
      // For "avmdebugger pc:5000:7 12 response 1 2 3", request 12 receives the three values 1, 2
      // and 3.
      _requests.ProcessRequest(id, std::vector<std::string>(tokens.begin() + 4, tokens.end()));
    }
  } else if (tokens.size() >= 5 && tokens[3] == "response-fail") {
    if (readInt(tokens[2], id)) {
      _requests.RemoveRequest(id);
      std::printf("Error: response-fail on on net request %d. Reason: %s\n", id,
                  tokens[4].c_str());
    }
  }
  if (tokens.size() < 3) return;
  if (tokens[2] == "connect_success") {
    _connectResult = true;
    _ready = false;
    AvDebuggerUtility* utility = _scene ? _scene->getDebuggerUtility() : nullptr;
    if (utility) utility->queryResources();
  } else if (tokens.size() >= 4 && tokens[2] == "init" && tokens[3] == "scene") {
    // The script runs as Python here: only what this viewer asked for, once, in remote mode.
    if (!_scene || !_scene->isRemoteMode() || !_initPending) {
      LOG("AvDebuggerClient: a scene script that was not asked for is ignored");
      return;
    }
    _initPending = false;
    _scene->run(rest);
    // Raised after the script has run, so that stream updates meet the scene it set up.
    _ready = true;
  }
}

void AvDebuggerClient::Update() {
  if (_socket <= 0) return;
  char buffer[1000];
  while (SocketIsReadable(_socket)) {
    std::memset(buffer, 0, sizeof buffer);
    const int n = SocketReceive(_socket, buffer, sizeof buffer);
    // A readable socket that yields no bytes has been closed or has failed. Complete messages
    // already buffered are still applied after the loop.
    if (n <= 0) {
      LOG("AvDebuggerClient: the update stream closed");
      SocketClose(_socket);
      _socket = 0;
      break;
    }
    _buffer.append(buffer, static_cast<size_t>(n));
    if (_buffer.size() > kMaxBuffer) {
      LOG("TCP Overflow %d, length = %d\n", _overflowCount++, static_cast<int>(_buffer.size()));
      break;
    }
  }
  applyBuffer();
}

void AvDebuggerClient::receive(const std::string& bytes) {
  _buffer += bytes;
  applyBuffer();
}

void AvDebuggerClient::applyBuffer() {
  size_t start = 0;
  while (true) {
    const size_t end = _buffer.find(';', start);
    if (end == std::string::npos) break;
    applyMessage(_buffer.data() + start, _buffer.data() + end);
    start = end + 1;
  }
  // With "a;b;c" the loop applies "a" and "b" and leaves start at 4, so "c" stays at the front to
  // be completed by later bytes. Erasing waits until here because applyMessage works on pointers
  // into _buffer.
  _buffer.erase(0, start);
  // A stream that stopped framing its messages would otherwise grow without end.
  if (_buffer.size() > kMaxBuffer) {
    LOG("AvDebuggerClient: %d bytes without a ';' dropped", static_cast<int>(_buffer.size()));
    _buffer.clear();
  }
}

void AvDebuggerClient::applyMessage(const char* begin, const char* end) {
  const char* bar = static_cast<const char*>(std::memchr(begin, '|', static_cast<size_t>(end - begin)));
  if (bar && std::string(begin, bar) == "CreateActor") return;
  if (!_ready || !_scene) return;
  // Members rather than locals, so their storage is reused from message to message. The pointers
  // hold only during this call.
  _tokenStarts.clear();
  _tokenLengths.clear();
  for (const char* p = begin; p < end;) {
    while (p < end && isBlank(*p)) ++p;
    const char* start = p;
    while (p < end && !isBlank(*p)) ++p;
    if (p > start) {
      _tokenStarts.push_back(start);
      _tokenLengths.push_back(static_cast<size_t>(p - start));
    }
  }
  auto token = [&](size_t i) { return std::string(_tokenStarts[i], _tokenLengths[i]); };
  // Seven numbers at the given token positions; a record with a bad one is skipped.
  float v[7];
  // Callers pass at most seven positions, all below the token count, as neither bound is checked
  // here.
  auto numbers = [&](std::initializer_list<size_t> at) {
    size_t k = 0;
    for (size_t i : at) {
      if (!readFloat(_tokenStarts[i], _tokenLengths[i], v[k++])) return false;
    }
    return true;
  };
  auto is = [&](size_t i, const char* word) {
    return _tokenLengths[i] == std::strlen(word) &&
           std::memcmp(_tokenStarts[i], word, _tokenLengths[i]) == 0;
  };
  const size_t count = _tokenStarts.size();
  if (count < 4 || !is(2, "update")) return;
  AvDebuggerUtility* utility = _scene->getDebuggerUtility();
  if (!utility) return;
  if (is(3, "character")) {
    if (count < 7 || !is(5, "bones")) return;
    const std::string name = token(4);
    // Each bone takes ten tokens from position 7 on: its name, one skipped, three numbers, one
    // skipped, four numbers. With 27 tokens the records start at 7 and 17; an incomplete last
    // record is left out.
    for (size_t r = 7; r + 10 <= count; r += 10) {
      if (!numbers({r + 2, r + 3, r + 4, r + 6, r + 7, r + 8, r + 9})) continue;
      utility->updateCharacter(name, token(r), v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
    }
  } else if (is(3, "pawn")) {
    // The last number sits at position 13, hence at least 14 tokens. Positions 5 and 9 are not
    // read.
    if (count < 14 || !numbers({6, 7, 8, 10, 11, 12, 13})) return;
    utility->updatePawn(token(4), v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
  }
}

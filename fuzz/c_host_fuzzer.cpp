// The C host interface as a careless or hostile host calls it: each input is a sequence of calls
// on handles made, shut down and never issued, with null texts, buffers of 0 and 1 bytes, long
// and non-UTF-8 names, negative sizes and non-finite times and camera values. The first byte of
// each call picks the function, the bytes after it its arguments. Every handle made is shut down
// and the scene destroyed at the end, so that inputs do not reach each other.
//
// AVM_Init is never called: it starts the Python interpreter, after which a text command could
// run whatever statement the input holds. The calls that need the interpreter still run, and must
// fail without it (the attribute_script target fuzzes the interpreter's side).
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "api/avm_host.h"
#include "fuzz_scene_assets.h"
#include "fuzz_support.h"
#include "scene_fuzz_support.h"

namespace {

// The input read from the front; past its end every read gives zeros.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : _data(data), _size(size) {}
  bool empty() const { return _at >= _size; }
  uint8_t byte() { return _at < _size ? _data[_at++] : 0; }
  // A text of up to 300 bytes, any bytes but NUL.
  std::string text() {
    const size_t wanted = byte() % 64 == 63 ? 300 : byte() % 24;
    std::string out;
    while (out.size() < wanted && !empty()) {
      const char c = static_cast<char>(byte());
      out += c == '\0' ? '?' : c;
    }
    return out;
  }

 private:
  const uint8_t* _data;
  size_t _size;
  size_t _at = 0;
};

const char* const kCommandOps[] = {"char", "pawn", "panim", "time", "set", "echo", "help",
                                   "motionplayer", "characters", "vrAllCall", "ctrl", "face"};
const char* const kNames[] = {"bob", "walker.sk", "wave", "", "doctor"};
const char* const kStatements[] = {"ret = 1", "ret = 'text'", "ret = 2.5", "raise ValueError()",
                                   "", "ret = None"};

int g_events = 0;
int logCallback(const char*, int) { return ++g_events; }
int onCreate(int, const char*, const char*) { return ++g_events; }
int onDelete(int, const char*) { return ++g_events; }
int onChange(int, const char*) { return ++g_events; }
int onViseme(int, const char*, const char*, float, float) { return ++g_events; }
int onChannel(int, const char*, const char*, float) { return ++g_events; }

double number(Bytes& in) {
  switch (in.byte() % 10) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return std::numeric_limits<double>::infinity();
    case 2: return -std::numeric_limits<double>::infinity();
    case 3: return 1e300;
    case 4: return -1.0;
    case 5: return 0.0;
    default: return double(in.byte()) / 16.0;
  }
}

struct Run {
  explicit Run(Bytes& bytes) : in(bytes) {}

  // A handle made by this input, one shut down, one never issued, or a made one at random.
  int handle() {
    const uint8_t pick = in.byte();
    if (pick % 8 == 0) return 0;
    if (pick % 8 == 1) return -1 - pick;
    if (pick % 8 == 2) return std::numeric_limits<int>::max();
    if (pick % 8 == 3 && !closed.empty()) return closed[pick % closed.size()];
    if (open.empty()) return 1000000 + pick;
    return open[pick % open.size()];
  }
  // A text of the input, a name the scene knows, or null.
  std::string textStore;
  const char* name() {
    const uint8_t pick = in.byte();
    if (pick % 6 == 0) return nullptr;
    if (pick % 6 == 1) return kNames[pick % (sizeof kNames / sizeof kNames[0])];
    textStore = in.text();
    return textStore.c_str();
  }
  // A buffer the callee may write up to its given length into: null, 0, 1 or more bytes.
  struct Buffer {
    std::vector<char> bytes;
    char* data = nullptr;
    int length = 0;
  };
  Buffer buffer() {
    Buffer b;
    switch (in.byte() % 5) {
      case 0: return b;  // null with length 0
      case 1: b.length = -5; return b;
      case 2: b.bytes.resize(1); b.length = 0; break;
      case 3: b.bytes.resize(1); b.length = 1; break;
      default: b.bytes.resize(40); b.length = 40; break;
    }
    b.data = b.bytes.data();
    return b;
  }

  void loadText(bool skeleton) {
    const int h = handle();
    const char* label = name();
    std::string text;
    if (in.byte() % 2)
      text = skeleton ? fuzz_assets::kSkeleton : fuzz_assets::kMotion;
    else
      text = in.text();
    int size = int(text.size());
    const uint8_t variant = in.byte() % 5;
    if (variant == 0) size = 0;
    if (variant == 1) size = size > 0 ? 1 : 0;
    if (variant == 2) size = -1 - in.byte();
    const void* data = variant == 3 ? nullptr : text.data();
    if (!data) size = in.byte() % 2 ? 0 : 8;
    if (skeleton)
      AVM_LoadSkeleton(h, data, size, label);
    else
      AVM_LoadMotion(h, data, size, label);
  }

  void call() {
    switch (in.byte() % 24) {
      case 0: case 1: {
        const int h = AVM_CreateAVM();
        if (h > 0) open.push_back(h);
        break;
      }
      case 2: {
        const int h = handle();
        AVM_Shutdown(h);
        for (size_t i = 0; i < open.size(); i++)
          if (open[i] == h) {
            open.erase(open.begin() + long(i));
            closed.push_back(h);
            break;
          }
        break;
      }
      case 3: {
        const int h = handle();
        AVM_SetMediaPath(h, name());
        break;
      }
      case 4: {
        const int h = handle();
        AVM_SetProcessId(h, name());
        AVM_SetSpeechAudiofileBasePath(h, name());
        break;
      }
      case 5: loadText(true); break;
      case 6: loadText(false); break;
      case 7: {
        const int h = handle();
        const std::string map = name() ? textStore : std::string();
        if (in.byte() % 2)
          AVM_MapSkeleton(h, in.byte() % 2 ? map.c_str() : nullptr, name());
        else
          AVM_MapMotion(h, in.byte() % 2 ? map.c_str() : nullptr, name());
        break;
      }
      case 8: {
        const uint8_t which = in.byte();
        AVM_SetListener(handle(), which & 1 ? onCreate : nullptr, which & 2 ? onDelete : nullptr,
                        which & 4 ? onChange : nullptr, which & 8 ? onViseme : nullptr,
                        which & 16 ? onChannel : nullptr);
        break;
      }
      case 9: case 10: case 11: {
        const int h = handle();
        AVM_Update(h, in.byte() % 4 ? (time += 1.0 / 30.0) : number(in));
        break;
      }
      case 12: {
        const int h = handle();
        AVM_SetDebuggerId(h, name());
        AVM_SetDebuggerCameraValues(h, number(in), number(in), number(in), number(in), number(in),
                                    number(in), number(in), number(in), number(in), number(in),
                                    number(in));
        AVM_SetDebuggerRendererRightHanded(h, in.byte() % 2);
        break;
      }
      case 13: case 14: case 15: {
        const int h = handle();
        const uint8_t pick = in.byte();
        std::string op = pick % 16 < 12 ? kCommandOps[pick % 12] : in.text();
        const char* args = name();
        AVM_ProcessParlos(h, pick % 32 == 31 ? nullptr : op.c_str(), args);
        break;
      }
      case 16: AVM_GetNumberOfCharacters(handle()); break;
      case 17: {
        const int h = handle();
        const char* character = name();
        const uint8_t steps = in.byte();
        // A record prepared again without its release would leak by the host's own fault.
        if (steps & 1) {
          AVM_ReleaseCharacter(&record);
          AVM_InitCharacter(h, character, &record);
        }
        if (steps & 2) AVM_GetCharacter(h, character, &record);
        if (steps & 4) AVM_GetCharacter(handle(), name(), &record);
        if (steps & 8) AVM_ReleaseCharacter(&record);
        if (steps & 16) AVM_InitCharacter(h, character, nullptr);
        if (steps & 32) AVM_GetCharacter(h, character, nullptr);
        if (steps & 64) AVM_ReleaseCharacter(nullptr);
        break;
      }
      case 18: {
        const int h = handle();
        Buffer a = buffer(), b = buffer();
        float weight = 0, blend = 0, value = 0;
        int level = 0;
        switch (in.byte() % 6) {
          case 0: AVM_IsCharacterCreated(h, a.data, a.length, b.data, b.length); break;
          case 1: AVM_IsCharacterDeleted(h, a.data, a.length); break;
          case 2: AVM_IsCharacterChanged(h, a.data, a.length); break;
          case 3:
            AVM_IsVisemeSet(h, a.data, a.length, b.data, b.length, in.byte() % 2 ? &weight : nullptr,
                            in.byte() % 2 ? &blend : nullptr);
            break;
          case 4:
            AVM_IsChannelSet(h, a.data, a.length, b.data, b.length, in.byte() % 2 ? &value : nullptr);
            break;
          default:
            AVM_IsLogMessageWaiting(h, a.data, a.length, in.byte() % 2 ? &level : nullptr);
            break;
        }
        break;
      }
      case 19: {
        const int h = handle();
        const uint8_t pick = in.byte();
        const char* statement = pick % 8 == 7 ? nullptr : kStatements[pick % 6];
        Buffer out = buffer();
        switch (in.byte() % 6) {
          case 0: AVM_ExecutePython(h, statement); break;
          case 1: AVM_PythonCommandVoid(h, statement); break;
          case 2: AVM_PythonCommandBool(h, statement); break;
          case 3: AVM_PythonCommandInt(h, statement); break;
          case 4: AVM_PythonCommandFloat(h, statement); break;
          default: AVM_PythonCommandString(h, statement, out.data, out.length); break;
        }
        break;
      }
      case 20:
        AVM_SetLogMessageCallback(in.byte() % 2 ? logCallback : nullptr);
        break;
      case 21:
        AVM_LogMessage(name(), int(in.byte()) - 128);
        break;
      case 22:
        // A character of the fuzz skeleton, for the calls that read characters back.
        AVM_ProcessParlos(handle(), "char", "bob init walker.sk man");
        break;
      default:
        AVM_Update(handle(), time += 0.5);
        break;
    }
  }

  Bytes& in;
  std::vector<int> open;
  std::vector<int> closed;
  AVM_CharacterFrameData record{};
  double time = 0.0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  installFuzzLayers();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes bytes(data, size);
  Run run(bytes);
  // Calls enough for any sequence worth having; a bound keeps a long input fast.
  for (int calls = 0; calls < 256 && !bytes.empty(); calls++) run.call();
  AVM_ReleaseCharacter(&run.record);
  for (int h : run.open) AVM_Shutdown(h);
  AVM_SetLogMessageCallback(nullptr);
  AvScene::destroyScene();
  return 0;
}

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "net/rigcast_socket.h"
#include "scene/av_skeleton_streamer.h"

class SkJoint;

// The streaming wire to an outside renderer: joint rotations, positions and general parameters
// as little-endian UDP packets to port 15100 every frame; short "|"-separated commands ended by
// ";" over TCP to port 15102, which also brings the renderer's commands back, separated by
// carriage returns. Names go over TCP once, as ids; unchanged values are sent in the frame they
// change and the three after, then once every 9 to 10 seconds.
//
// A command whose inserted names or texts hold "|" or ";" is not sent (it would end the command
// or add fields); nothing derived from a refused name is sent either, and each refusal is
// logged once. The client's messages go to standard output, as the renderer's tools expect.
namespace rigcast {

constexpr int kUdpPort = 15100;
constexpr int kTcpPort = 15102;

// hash = hash * 33 + byte (bytes signed), from 5381, in 32-bit wrap-around arithmetic.
AVATERA_API int32_t rigcastNameHash(const std::string& text);
// 9 to 10 seconds, from the random source below.
AVATERA_API double rigcastResendDelay();
// The source of the resend delays: an integer from 0 to 32767 (default: the C library's rand).
using RandomSource = int (*)();
AVATERA_API RandomSource setRigcastRandomSource(RandomSource source);

class RigcastClient;

// One streamed character: its ids, packet buffers and throttling. Owned by its client's record
// table until RigcastClient::DeleteActor. It sends over the connection that was open when it
// was created: after the client reconnects, its sends fail and count as errors (the scene then
// drops and recreates it), so a record never writes into a socket it did not start on.
class AVATERA_API RigcastCharacter : public AvStreamEntry {
 public:
  RigcastCharacter(RigcastClient& client, const std::string& name, const std::string& type,
                   int32_t id);
  ~RigcastCharacter() override;

  void IncrementFrame() { ++_frame; }
  void StartBoneRotations();
  void AppendBoneRotation(const std::string& joint, float w, float x, float y, float z,
                          double time);
  void SendBoneRotations();
  void StartBonePositions();
  void AppendBonePosition(const std::string& joint, float x, float y, float z, double time);
  void SendBonePositions();
  void StartGeneralParams();
  void AppendGeneralParam(int32_t index, int32_t second, float value, int32_t third, double time);
  void SendGeneralParams();
  void SetActorPos(float x, float y, float z, double time);
  void SetActorRot(float w, float x, float y, float z, double time);
  void SetActorViseme(const std::string& viseme, float weight, float second);
  void SetParamNameMap(const std::string& name, int32_t index);
  void SendBoneId(const std::string& name, int32_t id);
  void SendVisemeId(const std::string& name, int32_t id);
  int GetErrorCount() const { return _errors; }

  // One frame of a skeleton's joints: the rotations of its kind-0 joints, then their positions,
  // the same packets as the calls above by name; its kind-2 joints are put in parameters, in
  // order. A frame whose joints have the kinds and names of the last one reuses its bones
  // without looking them up by name.
  void SendSkeletonJoints(const std::vector<SkJoint*>& joints, double time,
                          std::vector<SkJoint*>& parameters);

  const std::string& getName() const { return _name; }
  const std::string& getType() const { return _type; }
  int32_t getId() const { return _id; }
  int32_t getFrame() const { return _frame; }

  // Last values sent and how often they repeated.
  struct Throttle {
    float last[4] = {0, 0, 0, 0};
    int32_t repeats = 0;
    double nextSend = 0.0;
    // The delay after a change is drawn when the repeats run out, not at every change: most
    // values change every frame and never need it.
    bool delayPending = false;
  };

 private:
  struct Bone {
    std::string name;
    int32_t id = 0;
    // The frame that announced it: its values go out from the next one, after the renderer
    // has had its id.
    int32_t announcedFrame = 0;
    Throttle rotation;
    Throttle position;
  };
  // A packet: its header words, then fixed-size entries, all little-endian.
  struct Packet {
    std::vector<uint8_t> bytes;
    size_t header = 0;
    size_t entrySize = 0;
    int32_t count = 0;
    size_t size() const { return header + entrySize * static_cast<size_t>(count); }
  };

  // The bones in the order a frame names them, so a frame in the same order as the last one
  // finds each without a search.
  struct Cursor {
    std::vector<size_t> slots;  // indices into _bones; kNoBone for none
    size_t next = 0;
  };
  static constexpr size_t kNoBone = static_cast<size_t>(-1);

  // The last skeleton frame's joints, by place: kind, name and bone (kNoBone for a joint that
  // does not stream, or whose name was refused). It holds while every joint keeps its kind and
  // name.
  struct JointPlan {
    std::vector<int> kinds;
    std::vector<std::string> names;
    std::vector<size_t> bones;
  };
  bool planMatches(const std::vector<SkJoint*>& joints) const;
  void rebuildPlan(const std::vector<SkJoint*>& joints);
  void sendJointsByName(const std::vector<SkJoint*>& joints, double time,
                        std::vector<SkJoint*>& parameters);
  void appendRotation(Bone& bone, float w, float x, float y, float z, double time);
  void appendPosition(Bone& bone, float x, float y, float z, double time);

  // The bone of that joint, announcing a new one; null when it is new in this frame or refused.
  Bone* boneFor(Cursor& cursor, const std::string& joint);
  Bone* announceBone(const std::string& joint);
  void startPacket(Packet& packet);
  void sendPacket(Packet& packet);
  bool sendCommand(const char* text, size_t size);
  void countError();
  void putWord(Packet& packet, size_t offset, uint32_t word);

  RigcastClient& _client;
  std::string _name;
  std::string _type;
  int32_t _id;
  unsigned long _generation;
  // In announcement order; the map finds a name's index.
  std::vector<Bone> _bones;
  std::map<std::string, size_t> _boneIndex;
  Cursor _rotationCursor;
  Cursor _positionCursor;
  JointPlan _plan;
  std::map<std::string, int32_t> _visemes;
  std::set<std::string> _refused;
  int32_t _frame = 0;
  int32_t _nextBoneId = 0;
  int32_t _nextVisemeId = 0;
  Packet _rotations;
  Packet _positions;
  Packet _parameters;
  Throttle _actorRotation;
  Throttle _actorPosition;
  int _errors = 0;
  char _text[512];
};

class AVATERA_API RigcastClient {
 public:
  // Over POSIX sockets unless a socket is given (tests and benchmarks).
  explicit RigcastClient(std::unique_ptr<RigcastSocket> socket = nullptr);
  virtual ~RigcastClient();
  RigcastClient(const RigcastClient&) = delete;
  RigcastClient& operator=(const RigcastClient&) = delete;

  bool OpenConnection(const std::string& host);
  bool CloseConnection();
  bool IsOpen() const { return _socket->isOpen(); }

  // The name's record, announced to the renderer; a name created again gets its record back.
  // Null when the connection is not open or the name or type would be refused.
  RigcastCharacter* CreateActor(const std::string& name, const std::string& type, bool flag);
  void UpdateActor(const std::string& name);
  void UpdateAllActors();
  bool DeleteActor(RigcastCharacter* character);
  int GetActorCount() const { return static_cast<int>(_records.size()); }

  void SetCameraPosition(float x, float y, float z);
  void SetCameraRotation(float w, float x, float y, float z);
  // One type-4 packet; the text is cut at 255 bytes.
  void SendScript(const std::string& text);
  void PlaySoundDynamic(const std::string& sound, const std::string& name);
  void StopSoundDynamic(const std::string& sound);
  void SpeakText(int number, const std::string& first, const std::string& second);
  void CreatePawn(const std::string& name, double x, double y, double z);

  // The renderer's commands received since the last call, in order, into lines (emptied
  // first). At most one read of 1024 bytes per call. A command whose end has not come yet
  // waits for the next read and is given whole when a call reads nothing more; one that grows
  // beyond kMaxPendingBytes is dropped with a log line.
  void ReceiveCommands(std::vector<std::string>& lines);
  std::vector<std::string> ReceiveCommands();

  RigcastSocket& socket() { return *_socket; }
  // Whether the text may be inserted in a command; logs a refusal once per text.
  bool acceptField(const std::string& text);

  static constexpr size_t kReceiveBytes = 1024;
  static constexpr size_t kMaxPendingBytes = 64 * 1024;

 private:
  void sendOwnCommand(const char* text, size_t size);

  std::unique_ptr<RigcastSocket> _socket;
  std::map<std::string, int32_t> _names;
  std::map<int32_t, std::unique_ptr<RigcastCharacter>> _records;
  std::set<std::string> _refusals;
  std::string _pending;
  bool _droppingPending = false;
  char _receive[kReceiveBytes];
};

}  // namespace rigcast

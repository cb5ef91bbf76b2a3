/*
 * Streams animated characters to a renderer: joint and parameter values go out as binary
 * datagrams, while names, ids and actor commands go as text with '|' between fields and ';' at the
 * end. The client owns the socket and one record per actor id. A record fills its own packets and
 * sends them through the client's socket, but only while that is open and at the generation seen
 * when the record was made. A joint's name is announced with an id before its values stream, and a
 * throttle thins out unchanged values. Within a frame the order is start, append, send.
 */
#include "net/rigcast_client.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"
#include "gm/kcom_utils.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_pos.h"
#include "skeleton/sk_joint_quat.h"

namespace rigcast {
namespace {

constexpr int32_t kRotationType = 16;
constexpr int32_t kPositionType = 17;
constexpr int32_t kParameterType = 18;
constexpr int32_t kScriptType = 4;
// Tested before an entry is added, not after, so a packet may pass this limit by less than or
// exactly one entry.
constexpr size_t kFlushBytes = 1024;
constexpr size_t kScriptField = 256;
constexpr int kMaxRepeats = 3;
// Joint kinds: skeleton joints stream rotations and positions, parameter joints one value.
constexpr int kSkeletonJoint = 0;
constexpr int kParameterJoint = 2;

int defaultRandom() { return std::rand(); }
// Never null: setRigcastRandomSource puts the default back when it is given a null source.
RandomSource g_random = &defaultRandom;

// Shifts instead of a copy of the word, so the bytes come out the same on any host and at may be
// unaligned: 16 becomes 10 00 00 00 in hexadecimal.
void putLittleEndian(uint8_t* at, uint32_t word) {
  at[0] = static_cast<uint8_t>(word);
  at[1] = static_cast<uint8_t>(word >> 8);
  at[2] = static_cast<uint8_t>(word >> 16);
  at[3] = static_cast<uint8_t>(word >> 24);
}

// Copies the bits unchanged; memcpy does this without breaking the aliasing rules, as a pointer
// cast would.
uint32_t floatWord(float value) {
  uint32_t word;
  std::memcpy(&word, &value, sizeof(word));
  return word;
}

// '|' parts the fields of a text command and ';' ends it, so a name holding either would change
// how the command splits.
bool holdsSeparator(const std::string& text) {
  return text.find_first_of("|;") != std::string::npos;
}

// Whether a value is to be sent now; new values restart the repeats.
// Inlined with a fixed count: it runs for every joint of every frame.
template <int count>
inline __attribute__((always_inline)) bool throttleAllows(RigcastCharacter::Throttle& throttle,
                                                          const float* values, double time) {
  // Exact comparison: the smallest change counts as new, 0.0 and -0.0 count as equal, and a NaN
  // differs from itself, so it is sent on every call.
  bool changed = false;
  for (int i = 0; i < count; ++i) changed |= throttle.last[i] != values[i];
  if (changed) {
    for (int i = 0; i < count; ++i) throttle.last[i] = values[i];
    throttle.repeats = 0;
    throttle.nextSend = time;
    throttle.delayPending = true;
    return true;
  }
  // With a change at time 100, that call sends and so do the next three unchanged ones (repeats 1
  // to 3). The fourth sets nextSend to between 109 and 110 and holds back. The first call after
  // that time sends again and moves nextSend another 9 to 10 seconds on. The count stops at
  // INT32_MAX instead of overflowing.
  if (throttle.repeats < INT32_MAX) ++throttle.repeats;
  if (throttle.repeats <= kMaxRepeats) return true;
  // Done once per change: nextSend still holds the time of the change here, so the wait is
  // measured from that moment and not from the last repeat.
  if (throttle.delayPending) {
    throttle.nextSend += rigcastResendDelay();
    throttle.delayPending = false;
  }
  if (throttle.nextSend < time) {
    throttle.nextSend = time + rigcastResendDelay();
    return true;
  }
  return false;
}

// Joint names are short: a plain loop beats a call to memcmp.
inline bool sameName(const std::string& a, const std::string& b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  for (size_t i = 0; i < n; ++i)
    if (p[i] != q[i]) return false;
  return true;
}

// Adds 1 with wrap-around, without signed overflow.
int32_t nextId(int32_t id) { return static_cast<int32_t>(static_cast<uint32_t>(id) + 1u); }

}  // namespace

// Unsigned arithmetic lets the hash wrap without undefined behaviour. The cast through signed char
// makes bytes above 127 count as negative on every platform, so a name gives the same hash
// everywhere. "a" gives 5381 * 33 + 97 = 177670, and an empty text gives 5381.
int32_t rigcastNameHash(const std::string& text) {
  uint32_t hash = 5381;
  for (char c : text)
    hash = hash * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  return static_cast<int32_t>(hash);
}

// Gives 9.0 to 10.0 seconds, both ends included, for a source that returns no negative numbers.
// The spread keeps joints that stopped moving together from all being sent again in the same
// frame.
double rigcastResendDelay() { return 9.0 + double(g_random() % 32768) / 32767.0; }

RandomSource setRigcastRandomSource(RandomSource source) {
  RandomSource previous = g_random;
  g_random = source ? source : &defaultRandom;
  return previous;
}

// --- RigcastCharacter ---

RigcastCharacter::RigcastCharacter(RigcastClient& client, const std::string& name,
                                   const std::string& type, int32_t id)
    : _client(client),
      _name(name),
      _type(type),
      _id(id),
      _generation(client.socket().generation()) {
  // Sizes in bytes. Rotation and position headers hold type, frame, actor id and count, four
  // words; the parameter header has no frame, so three. A rotation entry is a bone id and four
  // floats (20), a position entry a bone id and three floats (16), a parameter entry three
  // integers and a float (16).
  const struct {
    Packet* packet;
    int32_t type;
    size_t header;
    size_t entry;
  } layouts[] = {{&_rotations, kRotationType, 16, 20},
                 {&_positions, kPositionType, 16, 16},
                 {&_parameters, kParameterType, 12, 16}};
  for (const auto& layout : layouts) {
    layout.packet->header = layout.header;
    layout.packet->entrySize = layout.entry;
    // A packet is sent once it passes kFlushBytes, so one more entry is all the room it needs;
    // a small buffer keeps a crowd's packets in the cache.
    layout.packet->bytes.assign(kFlushBytes + layout.entry, 0);
    // The type word is written only here; startPacket begins at offset 4 and leaves it standing
    // for every later packet.
    putWord(*layout.packet, 0, static_cast<uint32_t>(layout.type));
    startPacket(*layout.packet);
  }
  // The starting rotation is the identity (w = 1), so a first identity rotation is not taken for a
  // change.
  _actorRotation.last[0] = 1.0f;
}

RigcastCharacter::~RigcastCharacter() = default;

void RigcastCharacter::putWord(Packet& packet, size_t offset, uint32_t word) {
  putLittleEndian(packet.bytes.data() + offset, word);
}

// Empties the packet and renews its header without clearing old entries, since only the counted
// ones are sent. The 16-byte header carries the frame number, so it has to be written anew for
// each frame.
void RigcastCharacter::startPacket(Packet& packet) {
  packet.count = 0;
  if (packet.header == 16) {
    putWord(packet, 4, static_cast<uint32_t>(_frame));
    putWord(packet, 8, static_cast<uint32_t>(_id));
    putWord(packet, 12, 0);
  } else {
    putWord(packet, 4, static_cast<uint32_t>(_id));
    putWord(packet, 8, 0);
  }
}

void RigcastCharacter::countError() {
  std::printf("socket error: %d\n", _client.socket().lastError());
  ++_errors;
}

// An empty packet is not sent and is no error. The count is known only now, so it goes into the
// last header word here: offset 12 for rotations and positions, 8 for parameters.
void RigcastCharacter::sendPacket(Packet& packet) {
  if (packet.count == 0) return;
  putWord(packet, packet.header - 4, static_cast<uint32_t>(packet.count));
  RigcastSocket& socket = _client.socket();
  // A record made under another generation of the socket does not send on the present one; the
  // attempt is counted as an error instead.
  const bool sameConnection = socket.isOpen() && socket.generation() == _generation;
  if (!sameConnection || !socket.sendDatagram(packet.bytes.data(), packet.size())) countError();
}

// Follows the same rule as sendPacket: a closed socket, another generation and a failed send each
// count one error.
bool RigcastCharacter::sendCommand(const char* text, size_t size) {
  RigcastSocket& socket = _client.socket();
  if (socket.isOpen() && socket.generation() == _generation && socket.sendText(text, size))
    return true;
  countError();
  return false;
}

// Also takes the cursor back to its first slot. A flush in mid-frame calls startPacket alone,
// because the cursor must keep its place among the frame's joints.
void RigcastCharacter::StartBoneRotations() {
  startPacket(_rotations);
  _rotationCursor.next = 0;
}

void RigcastCharacter::StartBonePositions() {
  startPacket(_positions);
  _positionCursor.next = 0;
}

// Resetting the count is enough here: type and actor id stay the same for the record's life, and
// sendPacket writes the count.
void RigcastCharacter::StartGeneralParams() { _parameters.count = 0; }

void RigcastCharacter::SendBoneRotations() { sendPacket(_rotations); }

void RigcastCharacter::SendBonePositions() { sendPacket(_positions); }

void RigcastCharacter::SendGeneralParams() { sendPacket(_parameters); }

// Inlined into the appends: a frame in the same order as the last one stays on this path.
inline __attribute__((always_inline)) RigcastCharacter::Bone* RigcastCharacter::boneFor(
    Cursor& cursor, const std::string& joint) {
  // The slot is the joint's place in the frame's call order and remembers the bone found there
  // last time. It moves on for refused and new joints too, so those after them keep their slots. A
  // slot whose name no longer fits is looked up in the map and corrected.
  const size_t slot = cursor.next++;
  size_t index = slot < cursor.slots.size() ? cursor.slots[slot] : kNoBone;
  if (__builtin_expect(index == kNoBone || !sameName(_bones[index].name, joint), 0)) {
    auto found = _boneIndex.find(joint);
    if (found == _boneIndex.end()) return announceBone(joint);
    index = found->second;
    if (slot >= cursor.slots.size()) cursor.slots.resize(slot + 1, kNoBone);
    cursor.slots[slot] = index;
  }
  Bone& bone = _bones[index];
  // A bone announced in this frame yields nothing, so the position pass holds its values back just
  // as the rotation pass did.
  return bone.announcedFrame == _frame ? nullptr : &bone;
}

RigcastCharacter::Bone* RigcastCharacter::announceBone(const std::string& joint) {
  // Looked up before acceptField, so a refused joint costs one search per call and is not examined
  // again.
  if (_refused.count(joint)) return nullptr;
  if (!_client.acceptField(joint)) {
    _refused.insert(joint);
    return nullptr;
  }
  const int32_t id = _nextBoneId;
  _nextBoneId = nextId(_nextBoneId);
  // The bone is recorded whatever becomes of this command, so a name is announced from here once
  // and keeps its id.
  SendBoneId(joint, id);
  _boneIndex.emplace(joint, _bones.size());
  _bones.emplace_back();
  Bone& bone = _bones.back();
  bone.name = joint;
  bone.id = id;
  bone.announcedFrame = _frame;
  // Announced only: its values follow from the next frame.
  return nullptr;
}

// After the bone is found: the throttle, then the entry. Inlined into both frame paths.
inline __attribute__((always_inline)) void RigcastCharacter::appendRotation(
    Bone& bone, float w, float x, float y, float z, double time) {
  // The throttle is asked before anything is written, so a value held back takes no room in the
  // packet.
  const float values[4] = {w, x, y, z};
  if (!throttleAllows<4>(bone.rotation, values, time)) return;
  // There is no bounds check here: the caller must have flushed a packet above kFlushBytes first.
  // The count goes up last because the write position is taken from the packet's size before this
  // entry.
  uint8_t* at = _rotations.bytes.data() + _rotations.size();
  putLittleEndian(at, static_cast<uint32_t>(bone.id));
  for (int i = 0; i < 4; ++i) putLittleEndian(at + 4 + 4 * i, floatWord(values[i]));
  ++_rotations.count;
}

inline __attribute__((always_inline)) void RigcastCharacter::appendPosition(Bone& bone, float x,
                                                                            float y, float z,
                                                                            double time) {
  const float values[3] = {x, y, z};
  // Positions have a throttle of their own, so a bone that turns in place sends rotations while
  // its position falls back to the slow repeats.
  if (!throttleAllows<3>(bone.position, values, time)) return;
  uint8_t* at = _positions.bytes.data() + _positions.size();
  putLittleEndian(at, static_cast<uint32_t>(bone.id));
  for (int i = 0; i < 3; ++i) putLittleEndian(at + 4 + 4 * i, floatWord(values[i]));
  ++_positions.count;
}

void RigcastCharacter::AppendBoneRotation(const std::string& joint, float w, float x, float y,
                                          float z, double time) {
  // With 50 entries the packet has 16 + 50 * 20 = 1016 bytes and takes one more, giving 1036; the
  // next call then sends it and starts afresh. The packet in hand at the end of the frame waits
  // for SendBoneRotations.
  if (_rotations.size() > kFlushBytes) {
    sendPacket(_rotations);
    startPacket(_rotations);
  }
  if (Bone* bone = boneFor(_rotationCursor, joint)) appendRotation(*bone, w, x, y, z, time);
}

void RigcastCharacter::AppendBonePosition(const std::string& joint, float x, float y, float z,
                                          double time) {
  // Here 63 entries make 16 + 63 * 16 = 1024 bytes, which is not above the limit, so a 64th is
  // added and fills the buffer to its last byte. Testing after the append or with a larger entry
  // would need more room.
  if (_positions.size() > kFlushBytes) {
    sendPacket(_positions);
    startPacket(_positions);
  }
  if (Bone* bone = boneFor(_positionCursor, joint)) appendPosition(*bone, x, y, z, time);
}

// The plan holds if count, kinds and the names of skeleton joints are the same in the same order.
// Names of other joints are not compared, as the plan uses only their kind. No joint pointers are
// kept, so the joints may be other objects from one frame to the next.
bool RigcastCharacter::planMatches(const std::vector<SkJoint*>& joints) const {
  if (joints.size() != _plan.kinds.size()) return false;
  for (size_t i = 0; i < joints.size(); ++i) {
    const SkJoint* joint = joints[i];
    if (joint->kind() != _plan.kinds[i]) return false;
    if (_plan.kinds[i] == kSkeletonJoint && !sameName(joint->name(), _plan.names[i])) return false;
  }
  return true;
}

void RigcastCharacter::rebuildPlan(const std::vector<SkJoint*>& joints) {
  _plan.kinds.resize(joints.size());
  _plan.names.resize(joints.size());
  // kNoBone stays for joints that are not skeleton joints and for refused names; the planned frame
  // skips both by this one test.
  _plan.bones.assign(joints.size(), kNoBone);
  for (size_t i = 0; i < joints.size(); ++i) {
    const SkJoint* joint = joints[i];
    _plan.kinds[i] = joint->kind();
    if (_plan.kinds[i] != kSkeletonJoint) continue;
    _plan.names[i] = joint->name();
    // The frame by name announced every name it did not refuse.
    auto found = _boneIndex.find(joint->name());
    if (found != _boneIndex.end()) _plan.bones[i] = found->second;
  }
}

// Runs over the joints twice because rotations and positions fill separate packets with separate
// cursors. Parameter joints are gathered in the first pass only, or they would be listed twice.
// The caller clears the list beforehand.
void RigcastCharacter::sendJointsByName(const std::vector<SkJoint*>& joints, double time,
                                        std::vector<SkJoint*>& parameters) {
  StartBoneRotations();
  for (SkJoint* joint : joints) {
    if (joint->kind() == kSkeletonJoint) {
      const GmQuat& q = joint->quat()->value();
      AppendBoneRotation(joint->name(), q.w, q.x, q.y, q.z, time);
    } else if (joint->kind() == kParameterJoint) {
      parameters.push_back(joint);
    }
  }
  SendBoneRotations();
  StartBonePositions();
  for (SkJoint* joint : joints) {
    if (joint->kind() != kSkeletonJoint) continue;
    const SkJointPos* position = joint->pos();
    AppendBonePosition(joint->name(), position->value(0), position->value(1), position->value(2),
                       time);
  }
  SendBonePositions();
}

// Takes the slow path by name when the joint list differs from the planned one, then plans it for
// the next call. With an unchanged list, the later calls go through bone indices without looking
// up any name. Parameter joints are handed back in parameters, in list order, for the caller to
// send.
void RigcastCharacter::SendSkeletonJoints(const std::vector<SkJoint*>& joints, double time,
                                          std::vector<SkJoint*>& parameters) {
  parameters.clear();
  if (!planMatches(joints)) {
    sendJointsByName(joints, time, parameters);
    rebuildPlan(joints);
    return;
  }
  // Nothing is announced in such a frame, so every planned bone streams; the flush before an
  // entry sends what the calls by name would have sent at the same place.
  const size_t* bones = _plan.bones.data();
  const int* kinds = _plan.kinds.data();
  StartBoneRotations();
  for (size_t i = 0; i < joints.size(); ++i) {
    // Must come before the test below, since parameter joints have no bone and would be skipped by
    // it.
    if (kinds[i] == kParameterJoint) parameters.push_back(joints[i]);
    if (bones[i] == kNoBone) continue;
    if (_rotations.size() > kFlushBytes) {
      sendPacket(_rotations);
      startPacket(_rotations);
    }
    const GmQuat& q = joints[i]->quat()->value();
    appendRotation(_bones[bones[i]], q.w, q.x, q.y, q.z, time);
  }
  SendBoneRotations();
  StartBonePositions();
  for (size_t i = 0; i < joints.size(); ++i) {
    if (bones[i] == kNoBone) continue;
    if (_positions.size() > kFlushBytes) {
      sendPacket(_positions);
      startPacket(_positions);
    }
    const SkJointPos* position = joints[i]->pos();
    appendPosition(_bones[bones[i]], position->value(0), position->value(1), position->value(2),
                   time);
  }
  SendBonePositions();
}

// Not throttled: every call adds an entry. The entry's order differs from the argument order, with
// value coming last, after third.
void RigcastCharacter::AppendGeneralParam(int32_t index, int32_t second, float value, int32_t third,
                                          double /*time*/) {
  if (_parameters.size() > kFlushBytes) {
    sendPacket(_parameters);
    _parameters.count = 0;
  }
  uint8_t* at = _parameters.bytes.data() + _parameters.size();
  putLittleEndian(at, static_cast<uint32_t>(index));
  putLittleEndian(at + 4, static_cast<uint32_t>(second));
  putLittleEndian(at + 8, static_cast<uint32_t>(third));
  putLittleEndian(at + 12, floatWord(value));
  ++_parameters.count;
}

// Goes as a text command and not in a packet, so it needs no start or send call; the throttle
// alone decides whether a call sends.
void RigcastCharacter::SetActorPos(float x, float y, float z, double time) {
  const float values[3] = {x, y, z};
  if (!throttleAllows<3>(_actorPosition, values, time)) return;
  const int n = gm_snprintf(_text, sizeof(_text), "SetActorPos|%d|%f|%f|%f;", _id, x, y, z);
  // A text that failed to format or did not fit is passed with size 0, so no command cut off
  // before its ';' goes out.
  sendCommand(_text, n > 0 && size_t(n) < sizeof(_text) ? size_t(n) : 0);
}

// The components go out in the order w, x, y, z, as in the bone rotations.
void RigcastCharacter::SetActorRot(float w, float x, float y, float z, double time) {
  const float values[4] = {w, x, y, z};
  if (!throttleAllows<4>(_actorRotation, values, time)) return;
  const int n = gm_snprintf(_text, sizeof(_text), "SetActorRot|%d|%f|%f|%f|%f;", _id, w, x, y, z);
  sendCommand(_text, n > 0 && size_t(n) < sizeof(_text) ? size_t(n) : 0);
}

// Not throttled. The first use of a name sends its id and then the weight in the same call, unlike
// bones, whose values wait a frame: both are text commands sent in this order.
void RigcastCharacter::SetActorViseme(const std::string& viseme, float weight, float second) {
  auto found = _visemes.find(viseme);
  if (found == _visemes.end()) {
    // The refused names are shared with the bones, which are held to the same test. A known one
    // ends the condition before acceptField is called.
    if (_refused.count(viseme) || !_client.acceptField(viseme)) {
      _refused.insert(viseme);
      return;
    }
    const int32_t id = _nextVisemeId;
    _nextVisemeId = nextId(_nextVisemeId);
    SendVisemeId(viseme, id);
    found = _visemes.emplace(viseme, id).first;
  }
  const int n = gm_snprintf(_text, sizeof(_text), "SetActorViseme|%d|%d|%f|%f;", _id, found->second,
                            weight, second);
  sendCommand(_text, n > 0 && size_t(n) < sizeof(_text) ? size_t(n) : 0);
}

// Nothing is remembered, so each call sends the mapping again. The text is built as a string
// because a name has no length limit, unlike the number-only commands in _text.
void RigcastCharacter::SetParamNameMap(const std::string& name, int32_t index) {
  if (!_client.acceptField(name)) return;
  const std::string text = kcom::Format("SetParamNameMap|%d|%s|%d;", _id, name.c_str(), index);
  sendCommand(text.data(), text.size());
}

// Only sends the pair. A direct call does not enter the bone in the tables, so the appends still
// announce that name under an id of their own.
void RigcastCharacter::SendBoneId(const std::string& name, int32_t id) {
  if (!_client.acceptField(name)) return;
  const std::string text = kcom::Format("SetBoneId|%d|%s|%d;", _id, name.c_str(), id);
  sendCommand(text.data(), text.size());
}

void RigcastCharacter::SendVisemeId(const std::string& name, int32_t id) {
  if (!_client.acceptField(name)) return;
  const std::string text = kcom::Format("SetVisemeId|%d|%s|%d;", _id, name.c_str(), id);
  sendCommand(text.data(), text.size());
}

// --- RigcastClient ---

RigcastClient::RigcastClient(std::unique_ptr<RigcastSocket> socket)
    : _socket(socket ? std::move(socket) : createPosixRigcastSocket()) {}

RigcastClient::~RigcastClient() { CloseConnection(); }

bool RigcastClient::OpenConnection(const std::string& host) {
  if (host.empty()) return false;
  // Half a command from an earlier connection must not be joined to the first bytes of this one.
  // An empty host returns before this and leaves the current connection as it is.
  _pending.clear();
  _droppingPending = false;
  return _socket->open(host, kUdpPort, kTcpPort);
}

bool RigcastClient::CloseConnection() {
  _socket->close();
  return true;
}

bool RigcastClient::acceptField(const std::string& text) {
  if (!holdsSeparator(text)) return true;
  // insert reports whether the text is new, so each refused text is logged once in the client's
  // life, however often it is tried.
  if (_refusals.insert(text).second)
    LOG("Rigcast: '%s' holds '|' or ';' and is not sent to the renderer.", text.c_str());
  return false;
}

// Commands are dropped without a word while the connection is closed; a failed send is printed but
// not reported to the caller.
void RigcastClient::sendOwnCommand(const char* text, size_t size) {
  if (!IsOpen()) return;
  if (!_socket->sendText(text, size)) std::printf("socket error: %d\n", _socket->lastError());
}

// Returns null when closed or when a text is refused. The client owns the record, and the pointer
// is valid until DeleteActor or the end of the client.
RigcastCharacter* RigcastClient::CreateActor(const std::string& name, const std::string& type,
                                             bool /*flag*/) {
  if (!IsOpen()) return nullptr;
  if (!acceptField(name) || !acceptField(type)) return nullptr;
  auto named = _names.find(name);
  if (named == _names.end()) {
    const int32_t hash = rigcastNameHash(name + " " + type);
    // |INT_MIN| does not exist in 32 bits: it stays INT_MIN, as wrap-around gives it.
    int32_t id = hash < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(hash)) : hash;
    // The search starts over after each step, since the next id may belong to an entry already
    // passed. With 8 and 7 taken, in that order, 7 moves to 8, the new pass finds 8 taken, and 9
    // is kept.
    for (bool taken = true; taken;) {
      taken = false;
      for (const auto& entry : _names)
        if (entry.second == id) {
          taken = true;
          id = nextId(id);
          break;
        }
    }
    named = _names.emplace(name, id).first;
  }
  const int32_t id = named->second;
  std::printf("Calling 'CreateActor %d %s %s %d'\n", id, type.c_str(), name.c_str(), 1);
  const std::string text =
      kcom::Format("CreateActor|%d|%s|%s|%d;", id, type.c_str(), name.c_str(), 1);
  sendOwnCommand(text.data(), text.size());
  // A name created twice keeps its one record: replacing it would free a record its pawn
  // still holds.
  std::unique_ptr<RigcastCharacter>& record = _records[id];
  if (!record) record = std::make_unique<RigcastCharacter>(*this, name, type, id);
  return record.get();
}

// An unknown name is ignored. Name and type need no separator test here, because CreateActor let
// them in only after one.
void RigcastClient::UpdateActor(const std::string& name) {
  auto named = _names.find(name);
  if (named == _names.end()) return;
  auto record = _records.find(named->second);
  if (record == _records.end()) return;
  const std::string text = kcom::Format("UpdateActor|%d|%s|%s|%d;", record->first,
                                        record->second->getType().c_str(), name.c_str(), 1);
  sendOwnCommand(text.data(), text.size());
}

void RigcastClient::UpdateAllActors() {
  for (const auto& entry : _names) UpdateActor(entry.first);
}

// Forgets the actor even when the connection is closed and no command can go out. character must
// still be alive on entry, as its id and name are read, and is freed by this call when it is the
// stored record.
bool RigcastClient::DeleteActor(RigcastCharacter* character) {
  if (!character) return true;
  const int32_t id = character->getId();
  if (IsOpen()) {
    std::printf("Calling 'DeleteActor %d'\n", id);
    const std::string text = kcom::Format("DeleteActor|%d;", id);
    sendOwnCommand(text.data(), text.size());
  }
  // Comes before the record is erased, because the name belongs to the character that goes with
  // it.
  _names.erase(character->getName());
  auto record = _records.find(id);
  if (record != _records.end() && record->second.get() == character) _records.erase(record);
  return true;
}

void RigcastClient::SetCameraPosition(float x, float y, float z) {
  char text[256];
  // The camera is addressed as actor -1. Camera calls are not throttled, and a text that does not
  // fit is not sent at all.
  const int n = gm_snprintf(text, sizeof(text), "SetActorPos|%d|%f|%f|%f;", -1, x, y, z);
  if (n > 0 && size_t(n) < sizeof(text)) sendOwnCommand(text, size_t(n));
}

void RigcastClient::SetCameraRotation(float w, float x, float y, float z) {
  char text[256];
  const int n = gm_snprintf(text, sizeof(text), "SetActorRot|%d|%f|%f|%f|%f;", -1, w, x, y, z);
  if (n > 0 && size_t(n) < sizeof(text)) sendOwnCommand(text, size_t(n));
}

void RigcastClient::SendScript(const std::string& text) {
  if (!IsOpen()) return;
  uint8_t packet[4 + kScriptField] = {};
  putLittleEndian(packet, static_cast<uint32_t>(kScriptType));
  // The datagram has a fixed size of 4 + 256 = 260 bytes. At most 255 bytes of text are copied
  // into the zeroed field, so it always ends in a zero; a longer text is cut there.
  std::memcpy(packet + 4, text.data(), std::min(text.size(), kScriptField - 1));
  if (!_socket->sendDatagram(packet, sizeof(packet)))
    std::printf("socket error: %d\n", _socket->lastError());
}

void RigcastClient::PlaySoundDynamic(const std::string& sound, const std::string& name) {
  // One refused text stops the whole command; nothing is escaped or shortened to make it fit.
  if (!acceptField(sound) || !acceptField(name)) return;
  const std::string text = kcom::Format("PlaySoundDynamic|%s|%s;", sound.c_str(), name.c_str());
  sendOwnCommand(text.data(), text.size());
}

void RigcastClient::StopSoundDynamic(const std::string& sound) {
  if (!acceptField(sound)) return;
  const std::string text = kcom::Format("StopSoundDynamic|%s;", sound.c_str());
  sendOwnCommand(text.data(), text.size());
}

void RigcastClient::SpeakText(int number, const std::string& first, const std::string& second) {
  if (!acceptField(first) || !acceptField(second)) return;
  const std::string text =
      kcom::Format("SpeakText|%d|%s|%s;", number, first.c_str(), second.c_str());
  sendOwnCommand(text.data(), text.size());
}

void RigcastClient::CreatePawn(const std::string& name, double x, double y, double z) {
  if (!acceptField(name)) return;
  const std::string text = kcom::Format("CreatePawn|%s|%f|%f|%f;", name.c_str(), x, y, z);
  sendOwnCommand(text.data(), text.size());
}

// Makes one receive call and splits what came at '\r'. If "mo" comes first and "ve\rst" next, the
// second call yields "move" and keeps "st" for later. lines is emptied even when the connection is
// closed, and empty commands are not reported.
void RigcastClient::ReceiveCommands(std::vector<std::string>& lines) {
  lines.clear();
  if (!IsOpen()) return;
  const long got = _socket->receive(_receive, sizeof(_receive));
  if (got <= 0) {
    // Nothing more came: a command still waiting for its end is taken as it is.
    if (!_pending.empty() && !_droppingPending) lines.push_back(_pending);
    _pending.clear();
    _droppingPending = false;
    return;
  }
  for (long i = 0; i < got; ++i) {
    const char c = _receive[i];
    if (c != '\r') {
      if (_droppingPending) continue;
      // A command of exactly kMaxPendingBytes is still kept; one byte more discards it. The flag
      // then swallows the rest up to its '\r', so the tail is not mistaken for a command.
      if (_pending.size() >= kMaxPendingBytes) {
        LOG("Rigcast: a renderer command longer than %zu bytes is dropped.", kMaxPendingBytes);
        _pending.clear();
        _droppingPending = true;
        continue;
      }
      _pending.push_back(c);
      continue;
    }
    if (!_pending.empty() && !_droppingPending) lines.push_back(_pending);
    _pending.clear();
    _droppingPending = false;
  }
}

std::vector<std::string> RigcastClient::ReceiveCommands() {
  std::vector<std::string> lines;
  ReceiveCommands(lines);
  return lines;
}

}  // namespace rigcast

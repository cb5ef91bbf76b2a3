/*
 * Streams a scene to remote viewers as text over TCP and answers their control messages from the
 * bus. Init finds a port and builds the full id by which ProcessParlos recognises messages meant
 * for this engine. A "start_update" message sets the interval, and from then on Update builds one
 * text per due interval, appends it to the backlog of each viewer, sends what the sockets take,
 * then accepts and reads. The scene description goes another way: "send_init" makes buildInit
 * produce a list of messages that are sent over the bus, not the sockets. Viewers, interval, full
 * id and camera values are plain members shared by these paths without a lock.
 */
#include "net/av_debugger_server.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "gm/gm_number_text.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "gm/kcom_clock.h"
#include "gm/kcom_log.h"
#include "gm/qarn_math.h"
#include "net/parlo_qxu.h"
#include "scene/av_character.h"
#include "scene/av_pawn.h"
#include "scene/av_pawn_collision.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_pos.h"
#include "skeleton/sk_joint_quat.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/av_animation_blend_manager.h"
#include "synthesis/av_animation_transition.h"
#include "controllers/av_face_definition.h"

namespace {

// printf into the end of out, numbers in the "C" form whatever the locale.
void appendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a stack buffer first and goes to the string directly only when the text is longer.
// A formatting error adds nothing.
void appendFormat(std::string& out, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first formatting pass uses up args, so the second pass for long text needs its own copy,
  // taken before that.
  va_copy(again, args);
  const int n = gm_vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  // A result of exactly 512 does not fit, because the terminating zero needs a byte too; 511 is
  // the longest text taken from the buffer.
  if (static_cast<size_t>(n) < sizeof buffer) {
    out.append(buffer, static_cast<size_t>(n));
  } else {
    const size_t at = out.size();
    // One extra byte makes room for the formatter's terminating zero, and the second resize cuts
    // it off again.
    out.resize(at + static_cast<size_t>(n) + 1);
    gm_vsnprintf(&out[at], static_cast<size_t>(n) + 1, format, again);
    out.resize(at + static_cast<size_t>(n));
  }
  va_end(again);
}

// "%.3f" without a formatter: the stream writes seven of these per joint and frame. Values out
// of the plain range go through the formatter.
void appendFixed3(std::string& out, double value) {
  // Below 1e15 the value times 1000 stays under 1e18, which a long long holds. Larger values,
  // infinities and NaN would not convert, so they take the slow path.
  if (!std::isfinite(value) || std::fabs(value) >= 1e15) {
    appendFormat(out, "%.3f", value);
    return;
  }
  // Works on whole thousandths: 1.5 becomes 1500, which is written from the right as 0, 0, 5, the
  // point and 1, giving "1.500".
  const long long scaled = std::llround(value * 1000.0);
  unsigned long long magnitude =
      scaled < 0 ? 0ull - static_cast<unsigned long long>(scaled) : static_cast<unsigned long long>(scaled);
  char buffer[32];
  char* p = buffer + sizeof buffer;
  for (int digit = 0; digit < 3; ++digit) {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  *--p = '.';
  // Runs at least once, so 0.25 gets its leading zero and comes out as "0.250".
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  // A small negative value that rounds to zero keeps its sign as printf does: -0.0004 gives
  // "-0.000".
  if (scaled < 0 || (scaled == 0 && std::signbit(value))) *--p = '-';
  out.append(p, static_cast<size_t>(buffer + sizeof buffer - p));
}

// The first count tokens of text, split at blanks, tabs and newlines; reads no further.
std::vector<std::string> leadingTokens(const std::string& text, size_t count) {
  // May return fewer than count tokens, or none for blank text, so callers must check the size
  // before they index.
  std::vector<std::string> tokens;
  size_t i = 0;
  while (tokens.size() < count) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    if (i >= text.size()) break;
    const size_t start = i;
    while (i < text.size() && !(text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}

// A variable that is set but empty counts as unset, which keeps the loopback default.
const char* listenAddress() {
  const char* address = std::getenv("AVATERA_DEBUGGER_ADDRESS");
  return address && *address ? address : "127.0.0.1";
}

}  // namespace

AvDebuggerServer::AvDebuggerServer() {
  // The start must be taken before timerSeconds is called, since that measures from it.
  _startTicks = kcom::GetClock().SteadyTicks();
  _lastUpdateTime = timerSeconds();
}

AvDebuggerServer::~AvDebuggerServer() {
  closeViewers();
  if (_listener > 0) SocketClose(_listener);
}

// Seconds since construction. A clock that reports no tick rate gives a constant 0, with which no
// update ever comes due.
double AvDebuggerServer::timerSeconds() const {
  kcom::Clock& clock = kcom::GetClock();
  const int64_t perSecond = clock.TicksPerSecond();
  if (perSecond <= 0) return 0;
  return double(clock.SteadyTicks() - _startTicks) / double(perSecond);
}

void AvDebuggerServer::Init() {
  if (!SocketStartup()) LOG("SocketStartup() failed for Debugger Server\n");
  _hostName = SocketGetHostName();
  // On a repeated Init the old listener goes first, so that the search does not run into a port
  // held by this very server.
  if (_listener > 0) {
    SocketClose(_listener);
    _listener = 0;
  }
  const char* address = listenAddress();
  if (std::strcmp(address, "0.0.0.0") == 0) {
    LOG("WARNING: the debugger listens on every interface: any host that reaches this one can "
        "read the scene stream");
  }
  AvSocket listener = 0;
  int port = 0;
  // Tries 15104 up to 15203 and keeps the first port that both binds and listens.
  for (int p = kFirstPort; p < kFirstPort + kPortCount; ++p) {
    listener = SocketOpenTcp();
    if (!listener) {
      // Failing to create a socket ends the whole search, unlike a busy port, because another port
      // number would not help.
      LOG("SocketOpenTcp() failed for Debugger Server. \n");
      SocketShutdown();
      return;
    }
    // The port is ours only once the socket listens: with address reuse, another engine can
    // bind the same port until one of them listens, and the later listen fails. A port in use
    // is the search's normal course (the engine log has it), so it prints nothing on the
    // host's standard output.
    if (SocketBind(listener, p, address, true) && SocketListen(listener, 10)) {
      port = p;
      break;
    }
    SocketClose(listener);
    listener = 0;
    LOG("SocketBind() failed for Debugger Server. Trying next port up.\n");
  }
  if (!port) {
    std::printf("SocketBind() failed for Debugger Server\n");
    SocketShutdown();
    return;
  }
  _listener = listener;
  _port = port;
  // Starts the counter at its limit so that the first Update asks for a waiting viewer at once.
  _updatesSinceAcceptCheck = kAcceptEveryUpdates;
  _fullId.clear();
  appendFormat(_fullId, "%s:%d:%s", _hostName.c_str(), _port, _id.c_str());
  SocketSetBlocking(_listener, false);
}

// Can be called before or after Init, since both rebuild the full id from the same members. Before
// Init the host is empty and the port 0, so "x" gives ":0:x" until Init runs. After a change,
// control messages that carry the old full id no longer match.
void AvDebuggerServer::SetID(const std::string& id) {
  _id = id;
  _fullId.clear();
  appendFormat(_fullId, "%s:%d:%s", _hostName.c_str(), _port, _id.c_str());
}

void AvDebuggerServer::setCameraValues(const double values[14]) {
  for (int i = 0; i < 14; ++i) _camera[i] = values[i];
}

void AvDebuggerServer::send(const std::string& text) { qxu_notify1(text.c_str()); }

// ---- the stream ----------------------------------------------------------------------------

const std::string& AvDebuggerServer::buildUpdate() {
  // The text is built in a member, so its memory is reused from one update to the next. The
  // returned reference holds only until the next call, which overwrites it.
  _update.clear();
  const char* id = _fullId.c_str();
  if (_scene) {
    for (const std::string& name : _scene->getCharacterNames()) {
      AvCharacter* character = _scene->getCharacter(name);
      AvSkeleton* skeleton = character ? character->getSkeleton() : nullptr;
      // A character without a skeleton has no joints to report and is left out of the update
      // altogether.
      if (!skeleton) continue;
      const std::vector<SkJoint*>& joints = skeleton->joints();
      appendFormat(_update, "avmdebugger %s update", id);
      appendFormat(_update, " character %s bones %d\n", name.c_str(), int(joints.size()));
      for (SkJoint* joint : joints) {
        const SkJointPos* pos = joint->pos();
        // A joint without a rotation channel still gets its four numbers, from a default
        // quaternion, so each joint line has the same number of fields.
        const GmQuat q = joint->quat() ? joint->quat()->value() : GmQuat();
        _update += "  ";
        _update += joint->name();
        _update += " pos";
        for (int axis = 0; axis < 3; ++axis) {
          _update += ' ';
          appendFixed3(_update, pos->value(axis));
        }
        _update += " rot";
        for (float v : {q.x, q.y, q.z, q.w}) {
          _update += ' ';
          appendFixed3(_update, v);
        }
        _update += '\n';
      }
      // The semicolon closes a record. Records span several lines, so a reader has to split the
      // stream at this mark and not at newlines.
      _update += ';';
    }
  }
  // Reads the stored camera array by position: 0 to 2 eye, 3 to 5 point looked at, 6 to 9
  // rotation, 10 to 13 lens values. The records put the rotation ahead of the point looked at, so
  // the indexes do not run in order here.
  const double* c = _camera;
  appendFormat(_update, "avmdebugger %s update camera\n", id);
  appendFormat(_update, "pos %.3f %.3f %.3f\n", c[0], c[1], c[2]);
  appendFormat(_update, "rot %.3f %.3f %.3f %.3f\n", c[6], c[7], c[8], c[9]);
  appendFormat(_update, "persp %.3f %.3f %.3f %.3f\n", c[10], c[11], c[12], c[13]);
  appendFormat(_update, "lookat %.3f %.3f %.3f\n", c[3], c[4], c[5]);
  _update += ';';
  if (_scene) {
    AvPawnCollision* collision = _scene->getPawnCollision();
    for (const std::string& name : _scene->getPawnNames()) {
      AvPawn* pawn = _scene->getPawn(name);
      if (!pawn) continue;
      const GmVec p = pawn->getPosition();
      const GmVec hpr = pawn->getHPR();
      const qarn::quat_t q(qarn::euler_t(hpr.y, hpr.x, hpr.z));
      appendFormat(_update, "avmdebugger %s update pawn %s", id, name.c_str());
      appendFormat(_update, " pos %.3f %.3f %.3f rot %.3f %.3f %.3f %.3f", p.x, p.y, p.z, q.x,
                   q.y, q.z, q.w);
      // A pawn's collision shape is looked up under the pawn's name plus "_BV", so "box1" asks for
      // "box1_BV". Without a collision object or such a shape the type is given as "sphere".
      AvGeomObject* geometry = collision ? collision->getGeometry(name + "_BV") : nullptr;
      const std::string type = geometry ? collision->getGeometryType(geometry) : "sphere";
      // The collision seam gives no sizes yet: every geometry reports the default size.
      appendFormat(_update, " geom %s size %.3f", type.c_str(), 10.0);
      _update += ';';
    }
  }
  return _update;
}

// Closes the socket and erases the entry, which moves the later viewers down by one. A loop over
// the list must therefore look at the same index again after a drop. A null reason drops without a
// log line.
void AvDebuggerServer::dropViewer(size_t index, const char* why) {
  if (why) LOG("AvDebuggerServer: viewer dropped: %s", why);
  SocketClose(_viewers[index].socket);
  _viewers.erase(_viewers.begin() + static_cast<long>(index));
}

// Closes every connection, not just one; the destructor and the "disconnect" message both use it.
void AvDebuggerServer::closeViewers() {
  for (const Viewer& viewer : _viewers) SocketClose(viewer.socket);
  _viewers.clear();
}

// Sends from the first unsent byte until all is gone or the socket takes no more. It only reports
// a failure; the drop is left to Update, because that changes the list being walked.
bool AvDebuggerServer::flush(Viewer& viewer) {
  while (viewer.sent < viewer.backlog.size()) {
    const long n = SocketSendSome(viewer.socket, viewer.backlog.data() + viewer.sent,
                                  viewer.backlog.size() - viewer.sent);
    if (n < 0) return false;
    // Zero means the socket takes nothing right now; the rest stays in the backlog for the next
    // Update.
    if (n == 0) break;
    viewer.sent += static_cast<size_t>(n);
  }
  // Only a fully sent backlog is reset here. After a partial send the sent bytes stay in front,
  // and Update trims them later.
  if (viewer.sent == viewer.backlog.size()) {
    viewer.backlog.clear();
    viewer.sent = 0;
  }
  return true;
}

void AvDebuggerServer::Update() {
  // Send stage.
  const double now = timerSeconds();
  // The next due time counts from this update and not from the one missed, so a long pause yields
  // one update instead of a burst. With interval 0.5 and the last update at 9.6, a call at 10.2
  // sends, and the next is due after 10.7.
  if (_updateInterval > 0 && now > _lastUpdateTime + _updateInterval && _scene) {
    _lastUpdateTime = now;
    const std::string& text = buildUpdate();
    for (Viewer& viewer : _viewers) {
      // What a slow viewer did not take waits for it, whole, so the ";" framing holds.
      if (viewer.sent > 0 && viewer.sent * 2 > viewer.backlog.size()) {
        // Trimming only once more than half is sent avoids moving the remaining bytes on every
        // update. With 600 of 1000 bytes sent, the last 400 move to the front and sent returns to
        // 0.
        viewer.backlog.erase(0, viewer.sent);
        viewer.sent = 0;
      }
      viewer.backlog += text;
    }
  }
  // Runs on every call, even when no new text was due, so that leftovers keep moving. The index
  // advances only when the viewer is kept.
  for (size_t i = 0; i < _viewers.size();) {
    if (!flush(_viewers[i])) {
      dropViewer(i, "the connection failed");
    } else if (_viewers[i].backlog.size() - _viewers[i].sent > kMaxBacklog) {
      // The limit is measured after the flush and on unsent bytes only: more than 4194304 of them
      // end the connection.
      dropViewer(i, "it does not keep up with the stream");
    } else {
      ++i;
    }
  }

  // Accept stage.
  if (_listener > 0 && (++_updatesSinceAcceptCheck >= kAcceptEveryUpdates ||
                        std::fabs(now - _lastAcceptCheck) >= kAcceptInterval)) {
    _updatesSinceAcceptCheck = 0;
    _lastAcceptCheck = now;
    // Asks first whether a connection is waiting, so the accept is made only when there is one to
    // take.
    if (SocketIsReadable(_listener)) {
      const AvSocket viewer = SocketAccept(_listener);
      if (viewer > 0) {
        // The new socket must not block, or a slow viewer would hold up the host's frame inside
        // flush.
        SocketSetBlocking(viewer, false);
        // The backlog starts empty and updates are appended whole, so the first bytes a new viewer
        // gets are the start of a record.
        _viewers.push_back({viewer, std::string(), 0});
        // Another may be waiting behind it.
        _updatesSinceAcceptCheck = kAcceptEveryUpdates;
      }
    }
  }

  // Read stage: viewers send nothing the server acts on; a closed or failed one goes.
  char buffer[1000];
  for (size_t i = 0; i < _viewers.size();) {
    bool gone = false;
    size_t read = 0;
    // The limit is tested before each read, so the last one may pass it a little: with full reads
    // of 1000 bytes, 65000 is still below 65536 and a 66th read makes 66000. Whatever remains
    // waits for the next call.
    while (read < kMaxReadPerFrame && SocketIsReadable(_viewers[i].socket)) {
      std::memset(buffer, 0, sizeof buffer);
      const int n = SocketReceive(_viewers[i].socket, buffer, sizeof buffer);
      // A socket that is readable but yields no bytes has been closed by the other side; a
      // negative result is a failure. Both end the viewer.
      if (n <= 0) {
        gone = true;
        break;
      }
      read += static_cast<size_t>(n);
    }
    if (gone) {
      // A viewer leaving is normal, so it goes without a reason and without a log line.
      dropViewer(i, nullptr);
    } else {
      ++i;
    }
  }
}

// ---- control messages ----------------------------------------------------------------------

void AvDebuggerServer::ProcessParlos(const char* kind, const char* args) {
  const std::string message = std::string(kind ? kind : "") + " " + (args ? args : "");
  // Four words are enough for the longest control message, "avmdebugger", the full id,
  // "start_update" and the interval, so long messages of other kinds are not split to their end.
  const std::vector<std::string> tokens = leadingTokens(message, 4);
  if (tokens.size() < 2 || tokens[0] != "avmdebugger") return;
  if (!_fullId.empty() && tokens[1] == _fullId) {
    if (tokens.size() < 3) return;
    const std::string& word = tokens[2];
    if (word == "connect") {
      send("avmdebugger " + _fullId + " connect_success");
    } else if (word == "disconnect") {
      // Ends the stream for all viewers, whoever sent the message; a new "start_update" is needed
      // before anything is streamed again.
      closeViewers();
      _updateInterval = 0;
    } else if (word == "send_init") {
      if (_scene) {
        for (const std::string& m : buildInit()) send(m);
      }
    } else if (word == "start_update") {
      // Without an interval the current one stays in force. A parsed value of zero or less stops
      // the stream, because Update wants it above zero.
      if (tokens.size() > 3) {
        double interval = 0;
        if (gm_parse_number(tokens[3].c_str(), interval)) {
          _updateInterval = interval;
        } else {
          LOG("AvDebuggerServer: start_update with a bad interval '%s' ignored",
              tokens[3].substr(0, 64).c_str());
        }
      }
    } else if (word == "end_update") {
      _updateInterval = 0;
    }
  } else if (tokens[1] == "queryids") {
    // This query carries no full id, since the sender is only now asking for it; the word stands
    // where the id would be.
    LOG("AvDebuggerServer::ProcessParlos() - queryids");
    send("avmdebugger " + _fullId + " id");
  }
}

// Writes the joint and everything below it as nested braces, parents before children, each level
// two blanks further in: a root at 4 has its children at 6. A null joint writes nothing.
void AvDebuggerServer::writeJointHierarchy(SkJoint* joint, std::string& text, int indent) {
  if (!joint) return;
  // An explicit stack: a skeleton read from a file can be as deep as the file is long.
  struct Step {
    // child is -1 until the joint's opening line is written, and after that the index of the next
    // child to visit.
    SkJoint* joint;
    int indent;
    int child;
  };
  std::vector<Step> stack{{joint, indent, -1}};
  while (!stack.empty()) {
    Step& step = stack.back();
    if (step.child < 0) {
      const GmVec& offset = step.joint->offset();
      GmQuat prerot;
      if (step.joint->quat()) prerot = step.joint->quat()->prerot();
      text.append(static_cast<size_t>(step.indent), ' ');
      appendFormat(text, "{ %s pos %f %f %f prerot %f %f %f %f\n", step.joint->name().c_str(),
                   offset.x, offset.y, offset.z, prerot.x, prerot.y, prerot.z, prerot.w);
      step.child = 0;
    }
    if (step.child < step.joint->num_children()) {
      SkJoint* child = step.joint->child(step.child++);
      // push_back may move the stack's storage and leave step dangling. The indent is therefore
      // read, and the child index advanced, before the push, and the loop starts over to fetch
      // step again.
      const int childIndent = step.indent + 2;
      stack.push_back({child, childIndent, -1});
      continue;
    }
    // Reached only when all children are done, so the closing brace lines up with its own opening
    // line.
    text.append(static_cast<size_t>(step.indent), ' ');
    text += "}\n";
    stack.pop_back();
  }
}

// The order matters to a reader: the scene comes first, then skeletons ahead of the characters
// that name them, and face definitions ahead of the links to them. Without a scene the list is
// empty.
std::vector<std::string> AvDebuggerServer::buildInit() {
  std::vector<std::string> messages;
  if (!_scene) return messages;
  const char* id = _fullId.c_str();
  std::string m;
  appendFormat(m, "avmdebugger %s init scene\n", id);
  m += _scene->save(true);
  messages.push_back(std::move(m));

  AvAssetManager* assets = _scene->getAssetManager();
  for (const std::string& name : _scene->getSkeletonNames()) {
    AvSkeleton* skeleton = assets ? assets->getSkeleton(name) : nullptr;
    if (!skeleton) {
      LOG("Cannot find skeleton %s.", name.c_str());
      continue;
    }
    // m was moved from or still holds the previous message; clearing it gives a known empty string
    // in both cases.
    m.clear();
    appendFormat(m, "avmdebugger %s init skeleton %s ", id, skeleton->getName().c_str());
    m += skeleton->saveToString();
    messages.push_back(m);
  }

  for (const std::string& name : _scene->getCharacterNames()) {
    AvCharacter* character = _scene->getCharacter(name);
    AvSkeleton* skeleton = character ? character->getSkeleton() : nullptr;
    if (!skeleton) continue;
    m.clear();
    appendFormat(m, "avmdebugger %s init", id);
    appendFormat(m, " character %s bones %d\n", name.c_str(), int(skeleton->joints().size()));
    // The first joint in the list is taken as the root. A skeleton without joints passes null,
    // which leaves the message with its "bones 0" line alone.
    writeJointHierarchy(skeleton->joints().empty() ? nullptr : skeleton->joints()[0], m, 4);
    messages.push_back(m);
    m.clear();
    appendFormat(m, "avmdebugger %s init", id);
    appendFormat(m, " character-skeleton %s %s\n", name.c_str(), skeleton->getName().c_str());
    messages.push_back(m);
    m.clear();
    appendFormat(m, "avmdebugger %s init", id);
    appendFormat(m, " renderer right_handed %d\n", _rightHanded ? 1 : 0);
    messages.push_back(m);
  }

  for (const std::string& name : _scene->getPawnNames()) {
    AvPawn* pawn = _scene->getPawn(name);
    if (!pawn) continue;
    const GmVec p = pawn->getPosition();
    const GmQuat q = pawn->getOrientation();
    m.clear();
    appendFormat(m, "avmdebugger %s init pawn %s", id, name.c_str());
    appendFormat(m, " pos %.3f %.3f %.3f rot %.3f %.3f %.3f %.3f geom %s size %.3f", p.x, p.y,
                 p.z, q.x, q.y, q.z, q.w, "sphere", 10.0);
    messages.push_back(m);
  }

  for (const std::string& name : _scene->getFaceDefinitionNames()) {
    AvFaceDefinition* face = _scene->getFaceDefinition(name);
    if (!face) continue;
    m.clear();
    appendFormat(m, "avmdebugger %s init face_definition %s", id, name.c_str());
    m += face->saveToString();
    messages.push_back(m);
  }
  // A second pass over the characters, made after the definitions are in the list, so that each
  // link follows them.
  for (const std::string& name : _scene->getCharacterNames()) {
    AvCharacter* character = _scene->getCharacter(name);
    AvFaceDefinition* face = character ? character->getFaceDefinition() : nullptr;
    if (!face) continue;
    m.clear();
    appendFormat(m, "avmdebugger %s init", id);
    appendFormat(m, " character-face_definition %s %s\n", name.c_str(), face->getName().c_str());
    messages.push_back(m);
  }

  if (AvAnimationBlendManager* blends = _scene->getBlendManager()) {
    for (const std::string& name : blends->getBlendNames()) {
      // The manager hands out a more general type; entries that are not an AvAnimationBlend are
      // passed over.
      auto* blend = dynamic_cast<AvAnimationBlend*>(blends->getBlend(name));
      if (!blend) continue;
      m.clear();
      appendFormat(m, "avmdebugger %s init blend %s", id, name.c_str());
      m += blend->saveToString();
      messages.push_back(m);
    }
    for (int i = 0; i < blends->getNumTransitions(); ++i) {
      AvAnimationTransition* transition = blends->getTransitionByIndex(i);
      if (!transition) continue;
      m.clear();
      appendFormat(m, "avmdebugger %s init transition ", id);
      m += transition->saveToString();
      messages.push_back(m);
    }
  }
  return messages;
}

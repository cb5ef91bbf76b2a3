#include "commands/av_command_manager.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "commands/av_character_commands.h"
#include "commands/av_controller_commands.h"
#include "commands/av_event_commands.h"
#include "commands/av_face_commands.h"
#include "commands/av_joint_map_commands.h"
#include "commands/av_message_commands.h"
#include "commands/av_motion_commands.h"
#include "commands/av_motion_info_commands.h"
#include "commands/av_panim_command.h"
#include "commands/av_pawn_commands.h"
#include "commands/av_receiver_command.h"
#include "commands/av_scene_setting_commands.h"
#include "commands/av_scripting_commands.h"
#include "commands/av_sequence_commands.h"
#include "commands/av_set_character_command.h"
#include "commands/gm_arg_buffer.h"
#include "commands/gm_cmd_seq.h"
#include "gm/int_attribute.h"
#include "gm/kcom_log.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"

namespace {

// How deep sequences started by sequences may nest within one frame-loop pass.
constexpr int kMaxPassGeneration = 100;
// How deep commands may run commands ("avm avm ... echo x"): each level is a level of
// recursion, and a line of nested words must not overflow the stack.
constexpr int kMaxCommandNesting = 100;

struct ProviderEntry {
  std::string name;
  AvCommandManager::CommandProvider provider;
};

// Filled as the layers are installed (avatera_layers.h).
std::vector<ProviderEntry>& commandProviders() {
  static std::vector<ProviderEntry> providers;
  return providers;
}

AvCommandManager* dispatchingManager(AvCommandManager* manager) {
  if (manager) return manager;
  AvScene* scene = AvScene::peekScene();
  return scene ? scene->getCommandManager() : nullptr;
}

// The "set", "print" and "test" dispatchers: 0 for an empty name; the sub-handler's result
// unless it is 1; a name that is unknown or not handled is logged after the prefix and gives 0.
int dispatchSubCommand(gmArgBuffer& args, AvCommandManager* manager,
                       CommandFunc (AvCommandManager::*lookup)(const char*) const,
                       const char* unknownPrefix) {
  const char* name = args.read_token();
  if (!*name) return 0;
  AvCommandManager* target = dispatchingManager(manager);
  CommandFunc handler = target ? (target->*lookup)(name) : nullptr;
  const int result = handler ? handler(args, target) : 1;
  if (result != 1) return result;
  LOG("%s'%s'\n> ", unknownPrefix, name);
  return 0;
}

int setCommand(gmArgBuffer& args, AvCommandManager* manager) {
  return dispatchSubCommand(args, manager, &AvCommandManager::lookup_set_cmd,
                            "AVM ERR: Unknown Variable, Cannot set: ");
}

int printCommand(gmArgBuffer& args, AvCommandManager* manager) {
  return dispatchSubCommand(args, manager, &AvCommandManager::lookup_print_cmd,
                            "AVM ERR: Print command NOT FOUND: ");
}

int testCommand(gmArgBuffer& args, AvCommandManager* manager) {
  return dispatchSubCommand(args, manager, &AvCommandManager::lookup_test_cmd,
                            "AVM ERR: Test command NOT FOUND: ");
}

AvAssetManager* sceneAssetManager() {
  AvScene* scene = AvScene::getScene();
  return scene ? scene->getAssetManager() : nullptr;
}

// Opens the .seq file of a name on the "script" paths; null (nothing logged) when none opens.
FILE* openSequenceFile(const char* name) {
  AvAssetManager* assets = sceneAssetManager();
  if (!assets) return nullptr;
  std::string fullName;
  return assets->open_sequence_file(name, fullName);
}

// A file name as one token of a command line.
std::string asToken(const std::string& word) {
  if (word.find_first_of(" \t\r\n") == std::string::npos) return word;
  return "\"" + word + "\"";
}

}  // namespace

void AvCommandManager::installInScene(AvScene& scene) {
  AvCommandManager* manager = new AvCommandManager();
  scene.setCommandManager(manager, manager);
}

void AvCommandManager::uninstallFromScene(AvScene& scene) {
  AvCommandManager* manager = scene.getCommandManager();
  scene.setCommandManager(nullptr, nullptr);
  delete manager;
}

AvCommandManager::AvCommandManager() {
  registerCallbacks();
  for (const ProviderEntry& entry : commandProviders()) entry.provider(*this);
}

AvCommandManager::~AvCommandManager() {
  _activeSequences.setRetirementList(nullptr);
  _pendingSequences.setRetirementList(nullptr);
  for (gmCmdSeq* sequence : _retiredSequences) delete sequence;
  _retiredSequences.clear();
}

bool AvCommandManager::registerCommandProvider(const std::string& name, CommandProvider provider) {
  if (!provider) return false;
  for (const ProviderEntry& entry : commandProviders()) {
    if (entry.name == name) return false;
  }
  commandProviders().push_back({name, provider});
  return true;
}

void AvCommandManager::registerCallbacks() {
  // The subsystems above this layer add theirs through command providers.
  insert("av", avCommand);
  insert("avm", avmCommand);
  insert("help", helpCommand);
  insert("reset", resetCommand);
  insert("echo", echoCommand);
  insert("path", pathCommand);
  insert("seq", sequenceCommand);
  insert("seq-chain", sequenceChainCommand);
  insert("send", sendCommand);
  insert("set", setCommand);
  insert("print", printCommand);
  insert("test", testCommand);
  insert("tip", retiredFailingCommand);
  insert("dvx", dvxCommand);
  insert("vrExpress", vrExpressCommand);
  insert("RemoteSpeechCmd", remoteSpeechCommand);
  insert("pythonscript", pythonScriptCommand);
  insert("python", pythonCommand);
  insert("p", pythonCommand);
  insert("mediapath", mediaPathCommand);
  insert("receiver", receiverCommand);
  insert("xmlcachedir", retiredCommand);
  insert("xmlcache", retiredFailingCommand);
  registerSceneSettingCommands(*this);
  registerEventCommands(*this);
  registerJointMapCommands(*this);
  registerMotionInfoCommands(*this);
  registerMotionCommands(*this);
  registerPawnCommands(*this);
  registerCharacterCommands(*this);
  registerSetCharacterCommand(*this);
  registerControllerCommands(*this);
  registerFaceCommands(*this);
  registerPanimCommand(*this);
  registerMessageCommands(*this);
}

int AvCommandManager::insert(const char* name, CommandFunc handler, const char* /*description*/) {
  return _cmdMap.insert(name, handler);
}

int AvCommandManager::insert_set_cmd(const char* name, CommandFunc handler) {
  return _setCmdMap.insert(name, handler);
}

int AvCommandManager::insert_print_cmd(const char* name, CommandFunc handler) {
  return _printCmdMap.insert(name, handler);
}

int AvCommandManager::insert_test_cmd(const char* name, CommandFunc handler) {
  return _testCmdMap.insert(name, handler);
}

AvCommandManager::CommandFunc AvCommandManager::lookup(const char* name) const {
  return _cmdMap.lookup(name);
}

AvCommandManager::CommandFunc AvCommandManager::lookup_set_cmd(const char* name) const {
  return _setCmdMap.lookup(name);
}

AvCommandManager::CommandFunc AvCommandManager::lookup_print_cmd(const char* name) const {
  return _printCmdMap.lookup(name);
}

AvCommandManager::CommandFunc AvCommandManager::lookup_test_cmd(const char* name) const {
  return _testCmdMap.lookup(name);
}

int AvCommandManager::execute(const char* line) {
  if (!line) return -1;
  gmArgBuffer args(line);
  const char* name = args.read_token();
  if (!*name) return 0;
  return executeDepthCounted(name, args);
}

int AvCommandManager::execute(const char* name, const char* args) {
  if (!name) return -1;
  if (!*name) return 0;
  gmArgBuffer buffer(args);
  return executeDepthCounted(name, buffer);
}

int AvCommandManager::execute(const char* name, gmArgBuffer& args) {
  if (!name) return -1;
  if (!*name) return 0;
  return executeDepthCounted(name, args);
}

int AvCommandManager::executeDepthCounted(const char* name, gmArgBuffer& args) {
  CommandFunc handler = lookup(name);
  if (!handler) return 1;
  if (_callDepth >= kMaxCommandNesting) {
    LOG("ERROR: AvCommandManager::execute: commands nested deeper than %d levels; '%s' is not run.",
        kMaxCommandNesting, name);
    return -1;
  }
  _callDepth++;
  int result;
  {
    // A handler that removes a character (its own, or all) goes on with valid objects; they
    // are deleted when the outermost step of the scene ends.
    AvScene::Step step(AvScene::peekScene());
    result = handler(args, this);
  }
  _callDepth--;
  // A reset requested by the handler (or by anything it ran) may destroy this manager.
  if (_callDepth == 0 && _passDepth == 0) performPendingReset(this);
  return result;
}

void AvCommandManager::requestReset() {
  _resetPending = true;
  if (_callDepth == 0 && _passDepth == 0) performPendingReset(this);
}

bool AvCommandManager::performPendingReset(AvCommandManager* manager) {
  if (!manager || !manager->_resetPending) return false;
  if (manager->_callDepth > 0 || manager->_passDepth > 0) return false;
  manager->_resetPending = false;
  // The scene owns the manager in practice: nothing of it may be touched from here on.
  AvScene::destroyScene();
  // The new scene is made at once, so that its extensions run before anything else does:
  // the hosts are reconnected and the interpreter's start-up globals rebound.
  AvScene::getScene();
  return true;
}

bool AvCommandManager::finishHostCall() {
  _callDepth--;
  return performPendingReset(this);
}

AvCommandManager::HostCall::HostCall(AvCommandManager* manager) : _manager(manager) {
  if (_manager) _manager->_callDepth++;
}

AvCommandManager::HostCall::~HostCall() {
  if (_manager) _manager->_callDepth--;
}

double AvCommandManager::sceneTime() const {
  if (_passDepth > 0) return _passTime;
  AvScene* scene = AvScene::peekScene();
  return scene ? scene->getSimulationTime() : 0.0;
}

double AvCommandManager::sceneTimeOf(const AvCommandManager* manager) {
  if (manager) return manager->sceneTime();
  AvScene* scene = AvScene::peekScene();
  return scene ? scene->getSimulationTime() : 0.0;
}

int AvCommandManager::nextQueuedIndex() {
  AvScene* scene = AvScene::peekScene();
  IntAttribute* counter =
      scene ? dynamic_cast<IntAttribute*>(scene->getAttribute("queuedCommandsIndex")) : nullptr;
  if (!counter) {
    const int n = _ownQueuedIndex;
    if (_ownQueuedIndex < INT_MAX) _ownQueuedIndex++;
    return n;
  }
  const int n = counter->getValue();
  long long next = static_cast<long long>(n) + 1;
  if (next < counter->getMin()) next = counter->getMin();
  if (next > counter->getMax()) next = counter->getMax();
  counter->setValue(static_cast<int>(next));
  return n;
}

int AvCommandManager::execute_seq(gmCmdSeq* seq, const char* name) {
  if (!seq || !name) {
    LOG("ERROR: rvcCBHandle::execute_seq(..): NULL sequence or name.");
    return -1;
  }
  if (!_activeSequences.addSequence(name, seq)) {
    LOG("ERROR: rvcCBHandle::execute_seq(..): Failed to insert gmCmdSeq \"%s\"into active_seq_map.",
        name);
    return -1;
  }
  return 0;
}

int AvCommandManager::execute_seq(gmCmdSeq* seq) {
  const std::string name = "execute_seq-" + std::to_string(nextQueuedIndex());
  return execute_seq(seq, name.c_str());
}

int AvCommandManager::execute_later(const char* command, float delay) {
  if (!command) {
    LOG("ERROR: rvcCBHandle::execute_later(..): NULL command.");
    return -1;
  }
  gmCmdSeq* seq = new gmCmdSeq();
  seq->insert(static_cast<float>(sceneTime()) + delay, command);
  const std::string name = "execute_later-" + std::to_string(nextQueuedIndex());
  const int result = execute_seq(seq, name.c_str());
  if (result != 0) delete seq;
  return result;
}

int AvCommandManager::execute_seq_chain(const std::vector<std::string>& files,
                                        const char* errorPrefix) {
  if (files.empty()) return 0;
  FILE* fp = openSequenceFile(files[0].c_str());
  if (!fp) {
    if (errorPrefix) {
      LOG("%s Cannot find sequence \"%s\". Aborting seq-chain.", errorPrefix, files[0].c_str());
    }
    return -1;
  }
  gmCmdSeq* seq = new gmCmdSeq();
  const int parsed = seq->read_file(fp);
  std::fclose(fp);
  if (parsed != 0) {
    if (errorPrefix) LOG("%s Unable to parse sequence\"%s\".", errorPrefix, files[0].c_str());
    delete seq;
    return -1;
  }

  if (files.size() > 1) {
    std::string chained = "seq-chain";
    for (size_t i = 1; i < files.size(); i++) {
      FILE* next = openSequenceFile(files[i].c_str());
      if (!next) {
        if (errorPrefix) {
          LOG("%s Cannot find sequence \"%s\". Aborting seq-chain.", errorPrefix, files[i].c_str());
        }
        delete seq;
        return -1;
      }
      std::fclose(next);
      chained += " " + asToken(files[i]);
    }
    seq->insert(seq->last_time(), chained.c_str());
  }

  // The offset stays 0: a chained file's times are scene times.
  if (execute_seq(seq, files[0].c_str()) != 0) {
    delete seq;
    return -1;
  }
  return 0;
}

gmCmdSeq* AvCommandManager::lookup_seq(const char* name) {
  if (!name) return nullptr;
  abortSequence(name);
  if (gmCmdSeq* pending = _pendingSequences.getSequence(name)) {
    _pendingSequences.removeSequence(name, false);
    return pending;
  }
  FILE* fp = openSequenceFile(name);
  if (!fp) {
    LOG("ERROR: rvcCBHandle::lookup_seq(..): '%s' NOT FOUND\n", name);
    return nullptr;
  }
  gmCmdSeq* seq = new gmCmdSeq();
  const int parsed = seq->read_file(fp);
  std::fclose(fp);
  if (parsed == -1) {
    LOG("ERROR: rvcCBHandle::lookup_seq(..): '%s' PARSE FAILED\n", name);
    delete seq;
    return nullptr;
  }
  return seq;
}

int AvCommandManager::begin_sequence(const char* name) {
  if (!name) return -1;
  const std::string sequenceName = name;  // the caller's text may live in a buffer we outlast
  gmCmdSeq* source = lookup_seq(sequenceName.c_str());
  // Nothing started is a failure the caller must hear of; lookup_seq has logged why.
  if (!source) return -1;
  gmCmdSeq* dest = new gmCmdSeq();
  std::vector<std::string> inlineChain{sequenceName};
  preprocessInto(dest, source, inlineChain);
  dest->offset(static_cast<float>(sceneTime()));
  if (!_activeSequences.addSequence(sequenceName, dest)) {
    LOG("begin_sequence ERR: insert active: '%s' FAILED\n", sequenceName.c_str());
    delete dest;
    return -1;
  }
  return 0;
}

int AvCommandManager::abortSequence(const char* name) {
  if (!name) return -1;
  return _activeSequences.removeSequence(name, true) ? 0 : -1;
}

int AvCommandManager::deleteSequence(const char* name) {
  const int aborted = abortSequence(name);
  if (name && _pendingSequences.removeSequence(name, true)) return 0;
  return aborted;
}

void AvCommandManager::preprocess_sequence(gmCmdSeq* dest, gmCmdSeq* source) {
  std::vector<std::string> inlineChain;
  preprocessInto(dest, source, inlineChain);
}

void AvCommandManager::preprocessInto(gmCmdSeq* dest, gmCmdSeq* source,
                                      std::vector<std::string>& inlineChain) {
  if (!source) return;
  if (!dest) {
    delete source;
    return;
  }
  while (gmCmdSeq::event_t* event = source->pop()) {
    const float time = event->time + source->offset();
    gmArgBuffer args(event->cmd);
    const char* word = args.read_token();
    bool stop = false;
    if (std::strcmp(word, "mediapath") == 0) {
      mediaPathCommand(args, this);
    } else if (std::strcmp(word, "path") == 0) {
      pathCommand(args, this);
    } else if (std::strcmp(word, "seq") == 0) {
      const std::string inlineName = args.read_token();
      if (std::strcmp(args.read_token(), "inline") != 0) {
        dest->insert(time, event->cmd);
      } else {
        bool cyclic = false;
        for (const std::string& outer : inlineChain) cyclic = cyclic || outer == inlineName;
        gmCmdSeq* inlined = nullptr;
        if (cyclic) {
          LOG("rvc_preprocess_sequence ERR: inline seq '%s' includes itself\n", inlineName.c_str());
          stop = true;
        } else if (!(inlined = lookup_seq(inlineName.c_str()))) {
          LOG("rvc_preprocess_sequence ERR: inline seq '%s' NOT FOUND\n", inlineName.c_str());
          stop = true;
        } else {
          inlined->offset(time);
          inlineChain.push_back(inlineName);
          preprocessInto(dest, inlined, inlineChain);
          inlineChain.pop_back();
        }
      }
    } else {
      dest->insert(time, event->cmd);
    }
    gmCmdSeq::free_event(event);
    if (stop) break;
  }
  delete source;
}

void AvCommandManager::runDueSequences(double time) {
  const bool outermost = _passDepth == 0;
  if (outermost) {
    _activeSequences.setRetirementList(&_retiredSequences);
    _pendingSequences.setRetirementList(&_retiredSequences);
  }
  _passDepth++;
  const double outerTime = _passTime;
  _passTime = time;

  // Sequences are served in slot order, sequences added during the pass included; a removed
  // one is only retired until the outermost pass ends, so no new sequence can take its address
  // meanwhile. Each has a generation: 0 for those listed when the pass began, g + 1 for one
  // that appeared while a generation-g sequence was served. Deeper ones wait for the next pass,
  // so that commands which keep starting due sequences (a file restarting itself at time 0, a
  // command deferring itself without delay) cannot hold the frame forever. When nothing is due
  // the pass is one look at each sequence's first event and allocates nothing.
  SequenceManager& active = _activeSequences;
  active.beginWalk();
  const int outerGeneration = active.additionGeneration();
  bool deferredDeepSequences = false;
  std::vector<int> emptied;
  for (int slot = 0; slot < active.slotCount(); slot++) {
    gmCmdSeq* seq = active.sequenceAt(slot);
    if (!seq) continue;
    const int generation = active.generationAt(slot);
    if (generation > kMaxPassGeneration) {
      if (!deferredDeepSequences) {
        LOG("update ERR: commands kept starting due sequences; '%s' and later ones wait for the "
            "next frame\n",
            active.nameAt(slot).c_str());
      }
      deferredDeepSequences = true;
      continue;
    }
    // A command may abort, restart or clear the sequence it belongs to: it is left alone once
    // its slot no longer holds it.
    bool listed = true;
    active.setAdditionGeneration(generation + 1);
    for (;;) {
      const gmCmdSeq::event_t* first = seq->first();
      const float now = static_cast<float>(time) - seq->offset();
      if (!first || first->time > now) break;
      gmCmdSeq::event_t* event = seq->pop();
      const bool known = hasCommand(avCommandName(event->cmd).c_str());
      const int result = execute(event->cmd);
      if (result == 1)
        LOG("update ERR: %s", avUnhandledCommandLine(known, event->cmd).c_str());
      else if (result != 0)
        LOG("update ERR: execute FAILED: '%s'\n", event->cmd);
      gmCmdSeq::free_event(event);
      if (active.sequenceAt(slot) != seq) {
        listed = false;
        break;
      }
    }
    active.setAdditionGeneration(outerGeneration);
    if (listed && seq->empty()) emptied.push_back(slot);
  }

  // Ran out during the pass, and not refilled by a later command.
  for (int slot : emptied) {
    if (gmCmdSeq* seq = active.sequenceAt(slot); seq && seq->empty()) active.removeAt(slot, true);
  }
  active.endWalk();

  _passTime = outerTime;
  _passDepth--;
  if (outermost) {
    _activeSequences.setRetirementList(nullptr);
    _pendingSequences.setRetirementList(nullptr);
    std::vector<gmCmdSeq*> retired;
    retired.swap(_retiredSequences);
    for (gmCmdSeq* sequence : retired) delete sequence;
  }
}

#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "commands/gm_cmd_map.h"
#include "commands/sequence_manager.h"
#include "gm/av_object.h"
#include "scene/av_command_processor.h"

class AvScene;
class gmArgBuffer;
class gmCmdSeq;

// The interpreter of the classic text commands: four tables from command name to handler (top
// level, "set", "print", "test"), and the pending and active lists of named command sequences
// that the frame loop plays. Names are compared byte for byte.
//
// Handler results: 0 success, -1 failure, 1 not found / not handled.
class AVATERA_API AvCommandManager : public AvObject, public AvCommandProcessor {
 public:
  using CommandFunc = int (*)(gmArgBuffer& args, AvCommandManager* manager);
  // Adds the commands of a subsystem to a new manager.
  using CommandProvider = void (*)(AvCommandManager& manager);

  AvCommandManager();
  AvCommandManager(const AvCommandManager&) = delete;
  AvCommandManager& operator=(const AvCommandManager&) = delete;
  ~AvCommandManager() override;

  // Subsystems above the interpreter register their commands here when their layer is
  // installed (avatera_layers.h); every manager constructed afterwards runs the providers in
  // registration order after its own commands. False for a null provider or a name already
  // registered.
  static bool registerCommandProvider(const std::string& name, CommandProvider provider);

  // The scene extension of the command slot: a new manager, then deleting it.
  static void installInScene(AvScene& scene);
  static void uninstallFromScene(AvScene& scene);

  // 0 added, -1 refused (null name or handler, or the name is taken: the first handler stays).
  // The description is accepted for hosts' sake and not kept.
  int insert(const char* name, CommandFunc handler, const char* description = nullptr);
  int insert_set_cmd(const char* name, CommandFunc handler);
  int insert_print_cmd(const char* name, CommandFunc handler);
  int insert_test_cmd(const char* name, CommandFunc handler);
  // Null when unknown.
  CommandFunc lookup(const char* name) const;
  CommandFunc lookup_set_cmd(const char* name) const;
  CommandFunc lookup_print_cmd(const char* name) const;
  CommandFunc lookup_test_cmd(const char* name) const;

  // Runs one line: -1 for null, 0 for an empty or blank line, 1 for an unknown first word, else
  // the handler's result.
  int execute(const char* line) override;
  // Runs the named command on the argument text: -1 for a null name, 0 for an empty one, 1 for
  // an unknown one.
  int execute(const char* name, const char* args);
  int execute(const char* name, gmArgBuffer& args);

  // The active list takes the sequence; -1 (and the caller keeps it) when the name is taken.
  int execute_seq(gmCmdSeq* seq, const char* name);
  // Named "execute_seq-<n>" from the scene's "queuedCommandsIndex".
  int execute_seq(gmCmdSeq* seq);
  // One event at the scene time plus the delay, in a sequence named "execute_later-<n>".
  int execute_later(const char* command, float delay);
  int execute_later(const char* command) { return execute_later(command, 0.0f); }
  // Plays .seq files one after another: the first now (its times read as scene times), each
  // next one from a "seq-chain" event at the time of the previous file's last event. 0 when
  // started; -1 when a file is missing or unreadable, or the first file's name is taken by an
  // active sequence. Messages carry the prefix and are logged only when it is not null.
  int execute_seq_chain(const std::vector<std::string>& files, const char* errorPrefix);
  // The sequence to start under a name (an active one of that name is stopped first): the
  // pending one, else one read from the .seq file of that name; null when neither exists. The
  // caller owns the result.
  gmCmdSeq* lookup_seq(const char* name);
  // Starts the named sequence now: 0 when started, -1 when there is nothing of that name to
  // start or the active list refused it.
  int begin_sequence(const char* name);
  // -1 when no active sequence has the name, else 0 (a pending one stays).
  int abortSequence(const char* name);
  // Also drops the pending sequence: 0 when one was deleted, else abortSequence's result.
  int deleteSequence(const char* name);
  // Moves the events of source into dest with their times counted from the source's offset,
  // running "path" and "mediapath" lines now and expanding "seq <name> inline" lines; the
  // source is deleted. A sequence that inlines itself, directly or through others, is refused.
  void preprocess_sequence(gmCmdSeq* dest, gmCmdSeq* source);

  SequenceManager* getPendingSequences() { return &_pendingSequences; }
  SequenceManager* getActiveSequences() { return &_activeSequences; }

  // The scene's interface.
  int executeLater(const char* command, float delaySeconds) override {
    return execute_later(command, delaySeconds);
  }
  bool hasCommand(const char* name) const override { return name && lookup(name); }
  // Plays every due event of every active sequence at the time given, in the order the
  // sequences were added (sequences added during the pass included), and drops the sequences
  // that ran out of events. Sequences removed by the commands it runs are freed when it ends.
  void runDueSequences(double time) override;
  void beginHostCall() override { _callDepth++; }
  bool finishHostCall() override;
  void clearActiveSequences() override { _activeSequences.clear(); }
  void clearPendingSequences() override { _pendingSequences.clear(); }

  // The scene time that sequences are stamped with: the pass's time while a pass runs, else
  // the scene's clock (0 without a scene).
  double sceneTime() const;
  // The same for a handler that may be called without a manager: the scene's clock then.
  static double sceneTimeOf(const AvCommandManager* manager);

  // "reset" destroys the scene and this manager with it, so it never runs under a caller
  // still inside them: it waits for the end of the outermost command call or host call.
  void requestReset();
  bool isResetPending() const { return _resetPending; }
  // Marks a host entry point that runs commands (a message poll, the frame loop): a reset
  // requested meanwhile is left pending for the caller, who performs it with
  // performPendingReset once it is outside the scene.
  class HostCall {
   public:
    explicit HostCall(AvCommandManager* manager);
    HostCall(const HostCall&) = delete;
    HostCall& operator=(const HostCall&) = delete;
    ~HostCall();

   private:
    AvCommandManager* _manager;
  };
  // Destroys the scene when a reset is pending; true when it did (this manager is gone then
  // if the scene owned it).
  static bool performPendingReset(AvCommandManager* manager);

 private:
  void registerCallbacks();
  int executeDepthCounted(const char* name, gmArgBuffer& args);
  int nextQueuedIndex();
  void preprocessInto(gmCmdSeq* dest, gmCmdSeq* source, std::vector<std::string>& inlineChain);

  SequenceManager _pendingSequences;
  SequenceManager _activeSequences;
  gmCmdMap<AvCommandManager> _cmdMap;
  gmCmdMap<AvCommandManager> _setCmdMap;
  gmCmdMap<AvCommandManager> _printCmdMap;
  gmCmdMap<AvCommandManager> _testCmdMap;

  // Without a scene attribute (no scene, or one that lacks it) anonymous sequences are
  // numbered from here.
  int _ownQueuedIndex = 1;
  int _callDepth = 0;
  int _passDepth = 0;
  double _passTime = 0.0;
  bool _resetPending = false;
  std::vector<gmCmdSeq*> _retiredSequences;
};

// The type of every command handler.
using CommandFunc = AvCommandManager::CommandFunc;

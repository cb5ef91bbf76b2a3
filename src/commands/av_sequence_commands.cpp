/*
 * Builds and runs timed command sequences and sets the folders that files are looked up in.
 * sequenceCommand collects commands under a name among the manager's pending sequences until
 * "begin" asks the manager to start that name; chains of sequence files go straight to the
 * manager. pathCommand adds folders to the asset manager's lists, and mediaPathCommand sets the
 * scene's media path, below which pathCommand also looks for a folder.
 */
#include "commands/av_sequence_commands.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "commands/gm_cmd_seq.h"
#include "gm/kcom_log.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/gm_path_list.h"

int sequenceCommand(gmArgBuffer& args, AvCommandManager* manager) {
  if (!manager) return -1;
  const std::string name = args.read_token();
  const std::string action = args.read_token();

  if (action.empty() || action == "begin") return manager->begin_sequence(name.c_str());

  if (action == "at") {
    SequenceManager* pending = manager->getPendingSequences();
    // The first "at" for a name creates its sequence, and later ones add to the same one.
    gmCmdSeq* seq = pending->getSequence(name);
    if (!seq) {
      seq = new gmCmdSeq();
      // Once added, the sequence belongs to the pending list. If adding fails it is still ours and
      // is deleted here.
      if (!pending->addSequence(name, seq)) {
        LOG("rvc_sequence_func ERR: insert pending '%s' FAILED\n", name.c_str());
        delete seq;
        return -1;
      }
    }
    const float time = args.read_float();
    // A command queued at a time that is no number would run at once.
    if (args.bad_number()) return -1;
    // The time must be read first, since the remainder starts after it. "seq greet at 2.5 echo hi"
    // stores "echo hi" at 2.5, as unsplit text.
    return seq->insert(time, args.read_remainder_raw());
  }

  if (action == "print") {
    gmCmdSeq* seq = manager->getPendingSequences()->getSequence(name);
    if (!seq) {
      LOG("rvc_sequence_func ERR: print: '%s' NOT FOUND\n", name.c_str());
      return -1;
    }
    seq->print(stdout);
    return 0;
  }

  if (action == "abort" || action == "delete") {
    const int result = manager->abortSequence(name.c_str());
    // Only -1 is logged as not found; whatever abortSequence returns is passed on.
    if (result == -1) LOG("rvc_sequence_func ERR: abort|delete: '%s' NOT FOUND\n", name.c_str());
    return result;
  }

  // 1 marks an unknown action, apart from the -1 of one that failed.
  return 1;
}

int sequenceChainCommand(gmArgBuffer& args, AvCommandManager* manager) {
  std::vector<std::string> files;
  // An empty token ends the list. Each name is copied into a string before the next read.
  for (const char* file = args.read_token(); *file; file = args.read_token()) files.push_back(file);
  if (files.empty()) {
    LOG("ERROR: seq-chain expected one or more .seq filenames.");
    return -1;
  }
  if (!manager) return -1;
  return manager->execute_seq_chain(files, "ERROR: seq-chian: ");
}

int pathCommand(gmArgBuffer& args, AvCommandManager* manager) {
  if (!manager) return -1;
  const std::string kind = args.read_token();
  const std::string directory = args.read_token();
  AvScene* scene = AvScene::getScene();
  AvAssetManager* assets = scene ? scene->getAssetManager() : nullptr;
  if (!assets) {
    LOG("rvc_filepath_func ERR: no asset manager\n");
    return -1;
  }
  // A folder that is not there finds nothing later, without a word: say it now. It is kept all
  // the same, since a later "mediapath" may give a relative one its place.
  std::error_code ignored;
  // The folder is tried as given, then below the media path. The error_code overload does not
  // throw, so a folder that cannot be examined counts as missing.
  const bool exists = std::filesystem::is_directory(directory, ignored) ||
                      std::filesystem::is_directory(gm_path_join_media(directory), ignored);
  // Limited to the known kinds, so that an unknown one logs just its own message further down.
  if (!exists && (kind == "seq" || kind == "script" || kind == "me" || kind == "ME" ||
                  kind == "motion" || kind == "audio" || kind == "mesh")) {
    LOG("rvc_filepath_func ERR: folder '%s' does not exist (nor below the media path '%s'); "
        "nothing will be found there until it does",
        directory.c_str(), scene->getMediaPath().c_str());
  }
  if (kind == "seq" || kind == "script") {
    assets->addAssetPath("script", directory);
  } else if (kind == "me" || kind == "ME" || kind == "motion") {
    assets->addAssetPath("motion", directory);
  } else if (kind == "audio") {
    // Only ever one audio path.
    assets->removeAllAssetPaths("audio");
    assets->addAssetPath("audio", directory);
  } else if (kind == "mesh") {
    assets->addAssetPath("mesh", directory);
  } else {
    LOG("rvc_filepath_func ERR: token '%s' NOT FOUND\n", kind.c_str());
    return -1;
  }
  // By now the path has been added in either case: -1 here reports a missing folder, not an
  // unchanged list.
  return exists ? 0 : -1;
}

int mediaPathCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const int count = args.calc_num_tokens();
  if (count > 1) {
    LOG("Use: mediapath <path>");
    return -1;
  }
  AvScene* scene = AvScene::getScene();
  if (!scene) return -1;
  if (count == 0) {
    LOG("mediapath is '%s'", scene->getMediaPath().c_str());
    return 0;
  }
  const std::string path = args.read_token();
  // The bare word "help" asks for the usage and is not set as a path.
  if (path == "help") {
    LOG("Use: mediapath <path>");
  } else {
    scene->setMediaPath(path);
  }
  return 0;
}

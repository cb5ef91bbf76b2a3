#include "speech/av_sound_commands.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "gm/kcom_log.h"
#include "gm/kcom_utils.h"
#include "scene/av_scene.h"
#include "scene/av_skeleton_streamer.h"
#include "speech/audio_player.h"

namespace {

namespace fs = std::filesystem;

// Relative cache folders are taken from where the process started, whatever a later change
// of folder does.
const fs::path& initialFolder() {
  static const fs::path folder = [] {
    std::error_code error;
    fs::path current = fs::current_path(error);
    return error ? fs::path("/") : current;
  }();
  return folder;
}

struct SoundRequest {
  std::string file;
  std::string name;
};

// 1 with fewer than two words, -1 on an unclosed quote, else 0 with the request filled.
int parseSoundRequest(gmArgBuffer& args, const char* command, SoundRequest& request,
                      bool nameOptional = false) {
  const std::string line = args.read_remainder_raw();
  const std::vector<std::string> words = kcom::Tokenize(line, " ");
  // A speech's own stop names no character when it has no stream entry ("StopSound "<file>" "):
  // a quoted file alone is enough for a stop, which never uses the name.
  const bool quotedAlone = nameOptional && words.size() == 1 && words[0].size() > 1 &&
                           words[0][0] == '"';
  if (words.size() < 2 && !quotedAlone) return 1;
  request.file = words[0];
  request.name = words.size() > 1 ? words[1] : std::string();
  if (request.file.size() > 1 && request.file[0] == '"') {
    const size_t open = line.find('"');
    const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos) {
      LOG("Error parsing %s message ''", command);
      return -1;
    }
    request.file = line.substr(open + 1, close - open - 1);
    request.name = close + 2 < line.size() ? line.substr(close + 2) : std::string();
  }
  return 0;
}

bool internalAudioOn() {
  AvScene* scene = AvScene::peekScene();
  return scene && scene->getBoolAttribute("internalAudio");
}

AvSkeletonStreamer* sceneStreamer() {
  AvScene* scene = AvScene::peekScene();
  return scene ? scene->getSkeletonStreamer() : nullptr;
}

}  // namespace

std::string resolveSoundFile(const std::string& file) {
  if (file.size() > 1 && (file[0] == '\\' || file[0] == '/' || file[1] == ':')) return file;
  std::error_code error;
  // A voice folder given relative to where the host runs names files that exist from here.
  if (file.size() > 1 && fs::is_regular_file(file, error)) return file;

  AvScene* scene = AvScene::peekScene();
  std::string folder = scene ? scene->getStringAttribute("speechRelaySoundCacheDir") : "";
  if (folder.empty()) folder = "../../../../..";
  std::replace(folder.begin(), folder.end(), '\\', '/');
  fs::path absolute = fs::path(folder);
  if (absolute.is_relative()) absolute = initialFolder() / absolute;
  absolute = absolute.lexically_normal();
  if (!fs::is_directory(absolute, error)) return file;
  std::string joined = absolute.string();
  if (joined.size() > 1 && joined.back() == '/') joined.pop_back();
  return joined + "/" + file;
}

int playSoundCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  SoundRequest request;
  const int parsed = parseSoundRequest(args, "PlaySound", request);
  if (parsed != 0) return parsed;
  const std::string file = resolveSoundFile(request.file);
  if (internalAudioOn()) {
    AUDIO_Play(file.c_str());
  } else if (AvSkeletonStreamer* streamer = sceneStreamer()) {
    streamer->playSoundDynamic(file, request.name);
  }
  return 0;
}

int stopSoundCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  SoundRequest request;
  const int parsed = parseSoundRequest(args, "StopSound", request, true);
  if (parsed != 0) return parsed;
  const std::string file = resolveSoundFile(request.file);
  if (internalAudioOn()) {
    AUDIO_Stop(file.c_str());
  } else if (AvSkeletonStreamer* streamer = sceneStreamer()) {
    streamer->stopSoundDynamic(file);
  }
  return 0;
}

void avAddSoundCommands(AvCommandManager& manager) {
  manager.insert("PlaySound", playSoundCommand);
  manager.insert("StopSound", stopSoundCommand);
}

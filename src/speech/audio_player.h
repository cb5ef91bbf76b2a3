#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "avatera_export.h"
#include "scene/av_audio_player_control.h"

// The engine's own sound player over OpenAL: one device and context, a pool of at most 256
// sources made at open, and one OpenAL buffer per loaded sound, decoded by libsndfile (WAV,
// AIFF, FLAC, Ogg: whatever it reads) as 16-bit mono or stereo.
//
// Sounds are owned by the player; a pool entry points at the sound that holds its source. A
// sound lives until a stop names it, the player closes, or, once it has finished, another sound
// needs its source: the pool thus bounds how many sounds are kept. Called on the host's thread.
class AVATERA_API AudioPlayer {
 public:
  class AVATERA_API Sound {
   public:
    Sound(AudioPlayer* player, unsigned int buffer, const std::string& name,
          const std::string& path);

    // Starts the sound on its source, taking one from the pool when it has none; false when
    // the pool has none free or stopped.
    bool play();
    // Binds the buffer and the sound's settings to the source (0: detaches the sound).
    void attachSource(unsigned int source);

    const std::string& getName() const { return _name; }
    const std::string& getPath() const { return _path; }
    unsigned int getBuffer() const { return _buffer; }
    unsigned int getSource() const { return _source; }

   private:
    AudioPlayer* _player;
    unsigned int _buffer;
    std::string _name;
    std::string _path;
    bool _looping = false;
    float _position[3] = {0.0f, 0.0f, 0.0f};
    unsigned int _source = 0;
  };

  AudioPlayer() = default;
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // Opens the default device, makes its context current and fills the pool; false, with a log
  // line, when the device, the context or making it current fails (nothing is left open).
  bool open();
  // Deletes every source, buffer and sound, then the context and the device.
  void close();
  bool isOpen() const { return _device != nullptr; }

  // Decodes the file into a new sound; null, with a log line, when it cannot be read or holds
  // no 16-bit mono or stereo samples. Sounds longer than ten minutes are cut there.
  Sound* loadSound(const std::string& path, const std::string& name);
  // A source for the sound: it keeps the one it has; else the first free entry, then the first
  // whose sound has stopped (that sound is freed).
  bool acquireSource(Sound* sound);
  // Stops and frees every sound of that name.
  void stopSound(const std::string& name);
  // Frees one sound (stopping it first); nothing when it is not this player's.
  void releaseSound(Sound* sound);

  size_t getNumSources() const { return _pool.size(); }
  size_t getNumSounds() const { return _sounds.size(); }
  const std::vector<std::unique_ptr<Sound>>& getSounds() const { return _sounds; }
  // The sound owning the pool entry, or null.
  Sound* getSourceOwner(size_t entry) const { return _pool[entry].second; }
  unsigned int getSourceName(size_t entry) const { return _pool[entry].first; }

  static constexpr size_t kMaxSources = 256;
  static constexpr double kMaxSeconds = 600.0;

 private:
  void detachFromPool(Sound* sound);
  std::vector<std::unique_ptr<Sound>>::iterator eraseSound(
      std::vector<std::unique_ptr<Sound>>::iterator sound);

  void* _device = nullptr;
  void* _context = nullptr;
  // Source name and the sound that holds it.
  std::vector<std::pair<unsigned int, Sound*>> _pool;
  std::vector<std::unique_ptr<Sound>> _sounds;
};

// The process-wide player behind the exported calls below; null when there is none.
AVATERA_API AudioPlayer* AUDIO_GetPlayer();

extern "C" {
// Creates and opens the process-wide player; false when one exists already (it stays) or the
// device cannot be opened (then none is left).
AVATERA_API bool AUDIO_Init();
// Closes and deletes the player; nothing without one.
AVATERA_API void AUDIO_Close();
// Loads the file as a sound named by the path and plays it; nothing without a player.
AVATERA_API void AUDIO_Play(const char* path);
// Stops and frees every sound started from that path; nothing without a player.
AVATERA_API void AUDIO_Stop(const char* path);
}

// The process-wide player as the scene switches it with "internalAudio".
class AVATERA_API AvInternalAudioPlayer : public AvAudioPlayerControl {
 public:
  bool open() override;
  void close() override;
  static AvInternalAudioPlayer& instance();
};

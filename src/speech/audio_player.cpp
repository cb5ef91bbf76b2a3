/*
 * Plays mono and stereo sound files through OpenAL, decoding each one whole into a buffer with
 * libsndfile. The player owns the sounds and a fixed pool of sources created on opening; a sound
 * borrows a source when it first plays and keeps it until it is released. When no source is free,
 * one whose sound has stopped is taken over and that sound is deleted, so a sound pointer may not
 * outlive its playback. The free functions at the end drive one global player, which must be
 * initialised before anything can be heard and closed to release the device.
 */
#include "speech/audio_player.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "gm/kcom_log.h"

namespace {

// Owned here, and non-null only between a successful AUDIO_Init and AUDIO_Close; the functions
// below do nothing or return false without it.
AudioPlayer* g_player = nullptr;

// The device and context failures go to standard output too: a host without the engine's log
// still sees why it is silent.
void reportOpenFailure(const char* message) {
  std::printf("%s\n", message);
  std::fflush(stdout);
  LOG("ERROR: AudioPlayer: %s.", message);
}

// False also for a path that cannot be examined, so a missing file goes on to sf_open, which
// reports the reason.
bool isDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

AudioPlayer::Sound::Sound(AudioPlayer* player, unsigned int buffer, const std::string& name,
                          const std::string& path)
    : _player(player), _buffer(buffer), _name(name), _path(path) {}

// A sound already playing is left to run on rather than restarted. One that has stopped but still
// holds its source starts again from the beginning. False means that no source could be had.
bool AudioPlayer::Sound::play() {
  if (_source != 0) {
    ALint state = AL_INITIAL;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return true;
  }
  if (_source == 0 && !_player->acquireSource(this)) return false;
  alSourcePlay(_source);
  return true;
}

// Zero only forgets the source; detachFromPool has by then stopped and unbound it. Looping and
// position are set on every attachment because a reused source still carries the previous sound's
// values.
void AudioPlayer::Sound::attachSource(unsigned int source) {
  _source = source;
  if (source == 0) return;
  alSourcei(source, AL_BUFFER, static_cast<ALint>(_buffer));
  alSourcei(source, AL_LOOPING, _looping ? AL_TRUE : AL_FALSE);
  alSourcefv(source, AL_POSITION, _position);
  // With OpenAL's default distance model, a mono sound 4 units away gets gain 1 / (1 + 1 * (4 -
  // 1)) = 0.25.
  alSourcef(source, AL_REFERENCE_DISTANCE, 1.0f);
  alSourcef(source, AL_ROLLOFF_FACTOR, 1.0f);
}

AudioPlayer::~AudioPlayer() { close(); }

bool AudioPlayer::open() {
  if (_device) return true;
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) {
    reportOpenFailure("Failed to Initialize Open AL");
    return false;
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context) {
    reportOpenFailure("Failed to initialize Open AL");
    alcCloseDevice(device);
    return false;
  }
  // Clears any older error, so that the check below reports only on making the context current.
  alcGetError(device);
  alcMakeContextCurrent(context);
  if (alcGetError(device) != ALC_NO_ERROR) {
    reportOpenFailure("Failed to Make Context Current");
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    return false;
  }
  _device = device;
  _context = context;
  alGetError();
  alcGetError(device);

  const ALfloat origin[3] = {0.0f, 0.0f, 0.0f};
  // The first three numbers are the viewing direction, along -Z, and the last three the up vector,
  // +Y.
  const ALfloat orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
  alListenerfv(AL_POSITION, origin);
  alListenerfv(AL_VELOCITY, origin);
  alListenerfv(AL_ORIENTATION, orientation);
  alListenerf(AL_GAIN, 1.0f);

  alGetError();
  while (_pool.size() < kMaxSources) {
    ALuint source = 0;
    alGenSources(1, &source);
    // The device's limit shows as an error on the first source too many.
    if (alGetError() != AL_NO_ERROR) break;
    _pool.emplace_back(source, nullptr);
  }
  return true;
}

// Sources go before buffers, since a bound buffer cannot be deleted, and both go while the context
// still exists. Every Sound pointer handed out is invalid afterwards. A second call returns at
// once.
void AudioPlayer::close() {
  if (!_device) return;
  for (auto& entry : _pool) {
    alSourceStop(entry.first);
    alSourcei(entry.first, AL_BUFFER, 0);
    alDeleteSources(1, &entry.first);
  }
  _pool.clear();
  for (auto& sound : _sounds) {
    ALuint buffer = sound->getBuffer();
    alDeleteBuffers(1, &buffer);
  }
  _sounds.clear();
  alGetError();
  auto* context = static_cast<ALCcontext*>(_context);
  auto* device = static_cast<ALCdevice*>(_device);
  if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
  _context = nullptr;
  _device = nullptr;
}

// The player keeps ownership of the result, which is null on failure. Nothing is shared between
// calls: loading one path twice makes two sounds with separate buffers.
AudioPlayer::Sound* AudioPlayer::loadSound(const std::string& path, const std::string& name) {
  if (!_device) return nullptr;
  // libsndfile opens a folder and then fails on reading; say what it is.
  if (isDirectory(path)) {
    LOG("ERROR: AudioPlayer: '%s' is a folder, not a sound file.", path.c_str());
    return nullptr;
  }
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    LOG("ERROR: AudioPlayer: cannot read sound file '%s': %s", path.c_str(), sf_strerror(nullptr));
    return nullptr;
  }
  ALenum format = 0;
  if (info.channels == 1) format = AL_FORMAT_MONO16;
  if (info.channels == 2) format = AL_FORMAT_STEREO16;
  if (format == 0 || info.samplerate <= 0) {
    LOG("ERROR: AudioPlayer: '%s' has %d channels at %d Hz; only mono and stereo play.",
        path.c_str(), info.channels, info.samplerate);
    sf_close(file);
    return nullptr;
  }
  sf_count_t frames = info.frames;
  const sf_count_t limit = static_cast<sf_count_t>(kMaxSeconds * info.samplerate);
  if (frames > limit) {
    LOG("WARNING: AudioPlayer: '%s' is longer than %g seconds; only those play.", path.c_str(),
        kMaxSeconds);
    frames = limit;
  }
  std::vector<short> samples;
  sf_count_t read = 0;
  if (frames > 0) {
    samples.resize(static_cast<size_t>(frames) * info.channels);
    read = sf_readf_short(file, samples.data(), frames);
  }
  sf_close(file);
  if (read <= 0) {
    LOG("ERROR: AudioPlayer: '%s' holds no samples.", path.c_str());
    return nullptr;
  }
  // Counts the frames actually read, which may be fewer than the header promised. One second of
  // 44100 Hz stereo is 44100 * 2 * 2 = 176400 bytes. The check below is needed because
  // alBufferData takes the size as a signed ALsizei.
  const size_t bytes = static_cast<size_t>(read) * info.channels * sizeof(short);
  if (bytes > static_cast<size_t>(std::numeric_limits<ALsizei>::max())) {
    LOG("ERROR: AudioPlayer: '%s' is too large to play.", path.c_str());
    return nullptr;
  }

  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  if (alGetError() != AL_NO_ERROR) {
    LOG("ERROR: AudioPlayer: no buffer for '%s'.", path.c_str());
    return nullptr;
  }
  alBufferData(buffer, format, samples.data(), static_cast<ALsizei>(bytes), info.samplerate);
  if (alGetError() != AL_NO_ERROR) {
    LOG("ERROR: AudioPlayer: OpenAL refused the samples of '%s'.", path.c_str());
    alDeleteBuffers(1, &buffer);
    alGetError();
    return nullptr;
  }
  _sounds.push_back(std::make_unique<Sound>(this, buffer, name, path));
  return _sounds.back().get();
}

// Unused sources are tried first, so finished sounds stay loaded while there is room. Only then is
// a source in the AL_STOPPED state reclaimed; one that is paused, or attached but not yet started,
// keeps its owner. False when neither kind is found.
bool AudioPlayer::acquireSource(Sound* sound) {
  if (!sound) return false;
  if (sound->getSource() != 0) return true;
  for (auto& entry : _pool) {
    if (entry.second) continue;
    entry.second = sound;
    sound->attachSource(entry.first);
    return true;
  }
  for (auto& entry : _pool) {
    ALint state = AL_INITIAL;
    alGetSourcei(entry.first, AL_SOURCE_STATE, &state);
    if (state != AL_STOPPED) continue;
    Sound* finished = entry.second;
    // The finished sound would never play again: freeing it keeps memory bounded by the pool.
    entry.second = nullptr;
    releaseSound(finished);
    entry.second = sound;
    sound->attachSource(entry.first);
    return true;
  }
  return false;
}

void AudioPlayer::detachFromPool(Sound* sound) {
  const unsigned int source = sound->getSource();
  if (source != 0) {
    alSourceStop(source);
    // A buffer still bound to a source cannot be deleted.
    alSourcei(source, AL_BUFFER, 0);
  }
  for (auto& entry : _pool)
    if (entry.second == sound) entry.second = nullptr;
  sound->attachSource(0);
}

// Detaches before deleting the buffer, and returns the iterator after the erased sound so that
// stopSound can go on with its loop.
std::vector<std::unique_ptr<AudioPlayer::Sound>>::iterator AudioPlayer::eraseSound(
    std::vector<std::unique_ptr<Sound>>::iterator sound) {
  detachFromPool(sound->get());
  ALuint buffer = (*sound)->getBuffer();
  alDeleteBuffers(1, &buffer);
  alGetError();
  return _sounds.erase(sound);
}

// The pointer is only compared, not followed, until it is found in the list, so null or an already
// released sound is ignored.
void AudioPlayer::releaseSound(Sound* sound) {
  auto found = std::find_if(_sounds.begin(), _sounds.end(),
                            [sound](const std::unique_ptr<Sound>& s) { return s.get() == sound; });
  if (found != _sounds.end()) eraseSound(found);
}

// Removes every sound of that name, playing or not: after two plays of one path, a single call
// ends both.
void AudioPlayer::stopSound(const std::string& name) {
  for (auto it = _sounds.begin(); it != _sounds.end();)
    it = (*it)->getName() == name ? eraseSound(it) : it + 1;
}

AudioPlayer* AUDIO_GetPlayer() { return g_player; }

// False also when a player is already open; that player is left as it is.
bool AUDIO_Init() {
  if (g_player) return false;
  auto player = std::make_unique<AudioPlayer>();
  // A player that failed to open would make every later call say false: keep none.
  if (!player->open()) return false;
  g_player = player.release();
  return true;
}

void AUDIO_Close() {
  if (!g_player) return;
  g_player->close();
  delete g_player;
  g_player = nullptr;
}

// The path serves as the sound's name too, so AUDIO_Stop must be given the same string. A sound
// that gets no source is released at once, as otherwise its buffer would stay until stopped by
// name or closed.
void AUDIO_Play(const char* path) {
  if (!g_player || !path) return;
  AudioPlayer::Sound* sound = g_player->loadSound(path, path);
  if (!sound) return;
  if (!sound->play()) {
    LOG("WARNING: AudioPlayer: all %zu sources are playing; '%s' is not played.",
        g_player->getNumSources(), path);
    g_player->releaseSound(sound);
  }
}

void AUDIO_Stop(const char* path) {
  if (!g_player || !path) return;
  g_player->stopSound(path);
}

// Works on the same global player as the AUDIO_ functions, so it returns false if AUDIO_Init has
// already succeeded, and close ends playback for both.
bool AvInternalAudioPlayer::open() { return AUDIO_Init(); }

void AvInternalAudioPlayer::close() { AUDIO_Close(); }

AvInternalAudioPlayer& AvInternalAudioPlayer::instance() {
  static AvInternalAudioPlayer player;
  return player;
}

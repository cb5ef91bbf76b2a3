/*
 * Carries out "set" lines for one character: it finds the character by name, reads the attribute
 * and either chooses a voice or leaves the rest to set_pawn_attribute. set_voice and
 * set_voice_backup share setVoicePair and differ only in the slot they fill. The words come from
 * one buffer in line order, so each function expects those before its own part to have been read.
 * A new voice is set only after its kind, code and back-end have been found.
 */
#include "commands/av_set_character_command.h"

#include <string>

#include "commands/av_command_manager.h"
#include "commands/av_pawn_commands.h"
#include "commands/gm_arg_buffer.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "scene/av_speech_backends.h"

namespace {

// Selects which of the character's two voice pairs is written; the other stays untouched.
enum class VoiceSlot { Main, Backup };

struct VoiceKind {
  const char* word;
  // Logged when the code word is missing.
  const char* missingCode;
};

// Input matches these words in any case, but the back-end is looked up by the spelling here:
// "Remote" asks for "remote". A new row therefore also needs a back-end under that name.
const VoiceKind kVoiceKinds[] = {
    {"remote", "ERROR: Expected remote voice id."},
    {"local", "ERROR: Expected local voice id."},
    {"audiofile", "ERROR: Expected audiofile voice path."},
    {"text", "ERROR: Expected id."},
};

void setPair(AvCharacter& character, VoiceSlot slot, SpeechInterface* backend,
             const std::string& code) {
  if (slot == VoiceSlot::Main)
    character.setVoicePair(backend, code);
  else
    character.setVoiceBackupPair(backend, code);
}

int setVoicePair(AvCharacter& character, VoiceSlot slot, gmArgBuffer& args) {
  const std::string word = args.read_token();
  // A missing kind clears this slot with a null back-end and an empty code, whereas a kind without
  // a code is an error.
  if (word.empty()) {
    setPair(character, slot, nullptr, "");
    LOG("Unset %s's voice.", character.getName().c_str());
    return 0;
  }
  const VoiceKind* kind = nullptr;
  for (const VoiceKind& k : kVoiceKinds)
    if (gmArgEqualsIgnoringCase(word, k.word)) kind = &k;
  if (!kind) {
    LOG("ERROR: Unknown speech implementation \"%s\".", word.c_str());
    return -1;
  }
  const std::string code = args.read_token();
  if (code.empty()) {
    LOG("%s", kind->missingCode);
    return -1;
  }
  AvSpeechBackends* backends = AvScene::getScene()->getSpeechBackends();
  SpeechInterface* backend = backends ? backends->getSpeechBackend(kind->word) : nullptr;
  // A voice without its back-end would stay silent with nobody told why.
  if (!backend) {
    LOG("ERROR: No %s speech back-end: %s's voice is left as it was.", kind->word,
        character.getName().c_str());
    return -1;
  }
  // The local back-end's synthesiser relay speaks in the voice last set.
  if (std::string(kind->word) == "local") {
    LOG("set local voice");
    // Runs for either slot, so a local backup voice changes the relay's voice too. The backends
    // pointer cannot be null here, as the back-end came from it.
    backends->setLocalRelayVoice(code);
  }
  setPair(character, slot, backend, code);
  return 0;
}

}  // namespace

int set_voice(AvCharacter& character, gmArgBuffer& args) {
  return setVoicePair(character, VoiceSlot::Main, args);
}

int set_voice_backup(AvCharacter& character, gmArgBuffer& args) {
  return setVoicePair(character, VoiceSlot::Backup, args);
}

int set_character_cmd_func(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string name = args.read_token();
  if (name.empty()) {
    LOG("ERROR: AvmCharacter::set_cmd_func(..): Missing character id.");
    return -1;
  }
  AvCharacter* character = AvScene::getScene()->getCharacter(name);
  if (!character) {
    LOG("ERROR: AvmCharacter::set_cmd_func(..): Unknown character \"%s\" to set.", name.c_str());
    return -1;
  }
  const std::string attribute = args.read_token();
  if (attribute.empty()) {
    LOG("ERROR: AvmCharacter::set_cmd_func(..): Missing attribute to set.");
    return -1;
  }
  if (attribute == "voice" || attribute == "voice_code" || attribute == "voice-code")
    return set_voice(*character, args);
  if (attribute == "voicebackup") return set_voice_backup(*character, args);
  // The attribute word is already used up, so it is passed along with the rest of the line.
  return set_pawn_attribute(*character, attribute, args);
}

void registerSetCharacterCommand(AvCommandManager& manager) {
  // Both words lead to the same handler, so "set char" and "set character" behave alike.
  manager.insert_set_cmd("character", set_character_cmd_func);
  manager.insert_set_cmd("char", set_character_cmd_func);
}

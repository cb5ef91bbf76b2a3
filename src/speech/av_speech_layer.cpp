/*
 * Connects the speech code to the scene, the scene writer and the command manager by handing each
 * of them function pointers, so they can reach it without naming its classes.
 */
#include "speech/av_speech_layer.h"

#include "commands/av_command_manager.h"
#include "scene/av_scene.h"
#include "scene/av_scene_writer.h"
#include "speech/av_diphone_manager.h"
#include "speech/av_sound_commands.h"
#include "speech/av_speech_manager.h"
#include "speech/remote_speech.h"
#include "speech/text_speech.h"

void avSpeechInstallLayer() {
  // Each slot gets its install and uninstall functions as a pair, since what one allocates the
  // other deletes.
  AvScene::registerExtension("diphones", AvSceneSlot::DiphoneManager,
                             &AvDiphoneManager::installInScene,
                             &AvDiphoneManager::uninstallFromScene);
  AvScene::registerExtension("speech", AvSceneSlot::SpeechManager,
                             &AvSpeechManager::installInScene,
                             &AvSpeechManager::uninstallFromScene);
  AvSceneWriter::setSectionWriter(AvSceneWriter::Section::LipSyncing, &avWriteDiphoneSets);
  // Each provider adds its own group of commands to the manager it is given.
  AvCommandManager::registerCommandProvider("sound", &avAddSoundCommands);
  AvCommandManager::registerCommandProvider("remote speech", &avAddRemoteSpeechCommands);
  AvCommandManager::registerCommandProvider("text speech", &avAddTextSpeechCommands);
}

/*
 * Writes the calls made on a skeleton streamer as lines of text, in call order, so that a test can
 * compare them. Entries are not real objects: each pointer encodes a position in the list of actor
 * names, which is how later calls find the name to log. A test sets the flags and error counts to
 * steer what the streamer answers.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "scene/av_skeleton_streamer.h"

// Streams entries by name; the error count of each is set by the test.
class FakeStreamer : public AvSkeletonStreamer {
 public:
  bool isEnabled() override { return enabled; }
  bool isOpen() override { return open; }
  // The name is logged and stored; the first actor gets the entry of position 0. Creating a name
  // twice gives two entries that share one error count.
  AvStreamEntry* createActor(const std::string& name, const std::string&, bool) override {
    calls.push_back("create " + name);
    actors.push_back(name);
    return entry(actors.size() - 1);
  }
  // The name stays in the list, since removing it would shift the positions that other entries
  // stand for.
  void deleteActor(AvStreamEntry* e) override { calls.push_back("delete " + actors[index(e)]); }
  int getNumActors() override { return 0; }
  void close() override {
    calls.push_back("close");
    open = false;
  }
  void updateAllActors() override { calls.push_back("update all"); }
  void announcePawn(const std::string& name, float, float, float) override {
    calls.push_back("announce " + name);
  }
  // A name with no count set gets 0, which this lookup also inserts into the map.
  int getErrorCount(AvStreamEntry* e) override { return errors[actors[index(e)]]; }
  void sendSkeleton(AvStreamEntry* e, SkSkeleton*) override {
    calls.push_back("send " + actors[index(e)]);
  }
  void setActorPos(AvStreamEntry* e, float x, float, float, double) override {
    // Only x is logged, cut towards zero: 12.9 becomes 12.
    calls.push_back("pos " + actors[index(e)] + " " + std::to_string(int(x)));
  }
  // Rotations leave no line, so a comparison of the calls does not see them.
  void setActorRot(AvStreamEntry*, float, float, float, float, double) override {}
  void setActorViseme(AvStreamEntry* e, const std::string& viseme, float weight,
                      float) override {
    // The weight has six decimals, so 0.5 is logged as 0.500000.
    calls.push_back("viseme " + actors[index(e)] + " " + viseme + " " + std::to_string(weight));
  }
  void setActorParamName(AvStreamEntry* e, const std::string& name, int index) override {
    // The parameter hides the function of the same name, hence this->.
    calls.push_back("param " + actors[this->index(e)] + " " + name + " " + std::to_string(index));
  }

  void playSoundDynamic(const std::string& file, const std::string& name) override {
    calls.push_back("play " + file + "|" + name);
  }
  void stopSoundDynamic(const std::string& file) override { calls.push_back("stop " + file); }
  void sendScript(const std::string& text) override { calls.push_back("script " + text); }
  void speakText(int number, const std::string& first, const std::string& second) override {
    calls.push_back("speak " + std::to_string(number) + "|" + first + "|" + second);
  }
  // The texts given to speakText, "<number>|<first>|<second>", in order.
  std::vector<std::string> spokenTexts() const {
    std::vector<std::string> texts;
    for (const std::string& call : calls)
      if (call.compare(0, 6, "speak ") == 0) texts.push_back(call.substr(6));
    return texts;
  }
  void setCameraPosition(float x, float y, float z) override {
    // Holds three values after a position and four, w first, after a rotation; the later call
    // replaces the earlier.
    camera = {x, y, z};
    calls.push_back("camera position");
  }
  void setCameraRotation(float w, float x, float y, float z) override {
    camera = {w, x, y, z};
    calls.push_back("camera rotation");
  }

  // The added 1 keeps position 0 from becoming a null pointer. The result must never be
  // dereferenced, and index() takes only pointers made here.
  static AvStreamEntry* entry(size_t i) { return reinterpret_cast<AvStreamEntry*>(i + 1); }
  static size_t index(AvStreamEntry* e) { return reinterpret_cast<size_t>(e) - 1; }

  bool enabled = true;
  bool open = true;
  std::vector<std::string> actors;
  std::vector<std::string> calls;
  std::map<std::string, int> errors;
  std::vector<float> camera;
};

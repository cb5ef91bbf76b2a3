/*
 * Gives lip-sync tests a new scene and a list of viseme records that code under test may rewrite
 * in place, because whatever the list holds at the end is deleted.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/av_scene.h"
#include "speech/viseme_data.h"

// A fresh process scene per test, and phoneme lists that delete what they still hold.
class DiphoneLipSyncTest : public ::testing::Test {
 protected:
  struct Phoneme {
    const char* id;
    float time;
  };

  void SetUp() override {
    AvScene::destroyScene();
    scene = AvScene::getScene();
  }
  void TearDown() override {
    clear();
    AvScene::destroyScene();
  }

  // The result refers to the member itself, so another call deletes the earlier records and
  // refills the same list.
  std::vector<VisemeData*>& phonemes(const std::vector<Phoneme>& list) {
    clear();
    for (const Phoneme& p : list) records.push_back(new VisemeData(p.id, 1.0f, p.time));
    return records;
  }
  void clear() {
    for (VisemeData* record : records) delete record;
    records.clear();
  }
  const VisemeData* curveOf(const std::string& viseme) const {
    for (const VisemeData* record : records)
      if (record->id == viseme) return record;
    return nullptr;
  }

  AvScene* scene = nullptr;
  std::vector<VisemeData*> records;
};

#pragma once

#include "skeleton/av_asset.h"

// A user object called at the points of each simulation step, usually written in the
// interpreter. Enabled from construction; disabling it stops its early and late hooks only.
class AvScript : public AvAsset {
 public:
  AvScript() = default;

  void notify(AvSubject* /*subject*/) override {}
  virtual void setEnable(bool enable) { _enable = enable; }
  virtual bool isEnable() { return _enable; }

 private:
  bool _enable = true;
};

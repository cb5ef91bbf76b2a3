#pragma once

#include <string>
#include <vector>

#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_channel_writer.h"
#include "controllers/me_frame_data.h"
#include "controllers/me_test_support.h"
#include "gm/gm_linear_curve.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_skeleton.h"

// For trees whose test installs scene services of its own.
struct MeNoClockScope {};

// A tree root over a skeleton, by default the three-joint test skeleton (root XPos YPos ZPos
// Quat, spine Quat, head YRot), with the clock scope given (held for the tree's lifetime).
// Controllers are added at the end of the root's list.
template <class ClockScope>
class MeCtTreeOf {
 public:
  MeCtTreeOf() : MeCtTreeOf(me_test_skeleton()) {}
  // Over a skeleton of the test's own, which the root takes.
  explicit MeCtTreeOf(SkSkeleton* s) : skeleton(s), root(MeControllerTreeRoot::create()) {
    root->ref();
    root->addSkeleton("test", skeleton);
  }
  ~MeCtTreeOf() { root->unref(); }

  template <class T>
  T* add(T* controller) {
    root->addController(controller, MeControllerTreeRoot::kAppend);
    return controller;
  }

  void evaluate(double time) { root->evaluate(time); }

  // The buffer floats of a context channel, after the channel map is up to date.
  float* value(const std::string& joint, SkChannel::Type type) {
    const int channel = root->channels().search(joint, type);
    const int b = root->getFrameData().buffer_index(channel);
    return b < 0 ? nullptr : root->getFrameData().buffer().data() + b;
  }

  ClockScope clock_scope;
  SkSkeleton* skeleton;
  MeControllerTreeRoot* root;
};

// With a settable simulation clock.
using MeCtTestTree = MeCtTreeOf<MeTestClockScope>;

inline SkChannelArray me_ct_channels(
    const std::vector<std::pair<std::string, SkChannel::Type>>& list) {
  SkChannelArray channels;
  for (const auto& c : list) channels.add(c.first, c.second);
  return channels;
}

// A channel writer over the channels that writes the values from now on.
inline MeCtChannelWriter* me_ct_writer(const SkChannelArray& channels,
                                       const std::vector<float>& values,
                                       const std::string& name = "") {
  auto* writer = new MeCtChannelWriter;
  writer->setName(name);
  writer->init(nullptr, channels);
  GmBuffer<float> data(int(values.size()));
  for (size_t i = 0; i < values.size(); i++) data[int(i)] = values[i];
  writer->set_data(data);
  return writer;
}

// The (param, value) keys of a curve in order.
inline std::vector<std::pair<double, double>> me_ct_keys(const gmLinearCurve& curve) {
  std::vector<std::pair<double, double>> keys;
  for (const gmLinearCurve::Key* k = curve.get_head(); k; k = k->next)
    keys.emplace_back(k->param, k->value);
  return keys;
}

#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "controllers/av_controller.h"
#include "gm/perlin_noise.h"

class SkSkeleton;

// Adds a small, slowly varying offset to the rotations of chosen joints: each joint's own
// gradient noise, read at the position within the current period, is added to the x, y and z
// of its quaternion. It declares no channels; it changes what the controllers before it wrote.
// Allocated on a cache line, so that what an evaluation reads past the base (below) never
// straddles a line.
class AVATERA_API MeCtNoiseController : public AvController {
 public:
  // Joint names are checked against the skeleton as it is now.
  MeCtNoiseController(AvmPawn* pawn, const SkSkeleton* skeleton);
  ~MeCtNoiseController() override;

  // Starts over with a fresh generator for each name that is a joint (others are skipped). A
  // positive scale or frequency replaces the current one; 0 or less keeps it.
  void set_joint_noise(const std::vector<std::string>& joints, float scale, float frequency);
  void set_noise_on(bool on) {
    _noise_on = on;
    refresh_idle_answer();
  }
  bool is_noise_on() const { return _noise_on; }
  float get_scale() const { return _scale; }
  float get_frequency() const { return _frequency; }
  float get_period() const { return _period; }
  AvmPawn* get_pawn() const { return _pawn; }
  // The noisy joints in the order they are evaluated.
  std::vector<std::string> get_noisy_joints() const;

  void controller_map_updated() override;
  bool controller_evaluate(double time, MeFrameData& frame) override;
  double controller_duration() override { return 0.0; }
  const std::string& controller_type() const override;

 private:
  struct JointNoise {
    PerlinNoise noise;
    // The context channel of the joint's rotation, -1 when it has none.
    int channel = -1;
  };

  // Finds each noisy joint's rotation channel in the context.
  void map_joints();
  // Switched off or without generators, an evaluation changes nothing: the frame loop need not
  // call it.
  void refresh_idle_answer();

  // Whether the skeleton had a joint of that name when the controller was made.
  bool had_joint(const std::string& name) const;

  // What an evaluation reads first: the switch, the period and where the generators begin.
  bool _noise_on = true;
  float _period = 1.0f / 0.03f;
  // Evaluated in name order.
  std::map<std::string, JointNoise> _generators;
  float _scale = 0.02f;
  float _frequency = 0.03f;
  AvmPawn* _pawn;
  // The names of the skeleton's joints at construction, one after the other, and where each
  // ends: a set of them took a tree node and a string per joint, for a look-up made only by
  // set_joint_noise.
  std::string _skeleton_joints;
  std::vector<std::uint32_t> _joint_name_ends;
};

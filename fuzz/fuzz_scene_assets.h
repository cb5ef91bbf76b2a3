#pragma once

// Assets the scene targets can always find, whatever folder the fuzzer runs in: a person-sized
// skeleton with the joints the gaze, eyelids, reaching and the face expect, and a motion over
// it, loaded from memory into the scene's asset manager. They are named as the command seeds
// name them ("walker.sk", "wave").

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"

namespace fuzz_assets {

// The left elbow is a swing-twist joint with limits, as .sk files declare them; every other
// rotation is a quaternion.
inline const char kSkeleton[] = R"(set_name walker
skeleton
root base
{ offset 0 95 0
  channel XPos 0 free
  channel YPos 0 free
  channel ZPos 0 free
  channel Quat
  joint spine1 { offset 0 10 0 channel Quat
   joint spine2 { offset 0 10 0 channel Quat
    joint spine3 { offset 0 10 0 channel Quat
     joint spine4 { offset 0 15 0 channel Quat
      joint spine5 { offset 0 5 0 channel Quat
       joint skullbase { offset 0 5 0 channel Quat
        joint eyeball_left { offset 3.2 8 9 channel Quat }
        joint eyeball_right { offset -3.2 8 9 channel Quat }
        joint face_top_parent { offset 0 12 0 channel Quat }
       }
       joint l_sternoclavicular { offset 2 0 0 channel Quat
        joint l_shoulder { offset 14 0 0 channel Quat
         joint l_elbow { offset 28 0 0 channel Swing lim 60 30 channel Twist 0 lim -45 45
          joint l_forearm { offset 12 0 0 channel Quat
           joint l_wrist { offset 13 0 0 channel Quat
            joint l_middle1 { offset 8 0 0 channel Quat }
           }
          }
         }
        }
       }
       joint r_sternoclavicular { offset -2 0 0 channel Quat
        joint r_shoulder { offset -14 0 0 channel Quat
         joint r_elbow { offset -28 0 0 channel Quat
          joint r_forearm { offset -12 0 0 channel Quat
           joint r_wrist { offset -13 0 0 channel Quat
            joint r_middle1 { offset -8 0 0 channel Quat }
           }
          }
         }
        }
       }
      }
     }
    }
   }
  }
  joint l_hip { offset 9 -5 0 channel Quat
   joint l_knee { offset 0 -42 0 channel Quat
    joint l_ankle { offset 0 -42 0 channel Quat
     joint l_forefoot { offset 0 -5 12 channel Quat }
    }
   }
  }
  joint r_hip { offset -9 -5 0 channel Quat
   joint r_knee { offset 0 -42 0 channel Quat
    joint r_ankle { offset 0 -42 0 channel Quat
     joint r_forefoot { offset 0 -5 12 channel Quat }
    }
   }
  }
}
end
)";

inline const char kMotion[] = R"(SkMotion
name "wave"
channels 7
base XPos
base YPos
base ZPos
base Quat
spine1 Quat
r_shoulder Quat
r_elbow Quat
frames 4
kt 0 fr 0 0 0  0 0 0  0 0 0  0 0 -1.2  0 0 0
kt 0.25 fr 1 0 2  0 0.1 0  0 0.05 0  0 0.3 -1.2  0 -0.4 0
kt 0.5 fr 2 0 4  0 0.2 0  0.1 0 0  0 0.6 -1  0 -0.8 0
kt 0.75 fr 3 0 6  0 0.1 0  0 0 0  0 0 -1.2  0 0 0
ready time: 0.2
strokeStart time: 0.3
emphasis time: 0.35
stroke time: 0.4
relax time: 0.6
)";

// Loads into the scene's asset manager whichever of the two it lacks (commands may remove
// assets); false when one no longer loads.
inline bool addTo(AvScene& scene) {
  AvAssetManager* assets = scene.getAssetManager();
  if (!assets) return false;
  const auto has = [](const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  if (!has(assets->getSkeletonNames(), "walker.sk") &&
      assets->load_skeleton(kSkeleton, int(std::strlen(kSkeleton)), "walker.sk") != 0)
    return false;
  if (!has(assets->getMotionNames(), "wave") &&
      assets->load_motion(kMotion, int(std::strlen(kMotion)), "wave") != 0)
    return false;
  return true;
}

}  // namespace fuzz_assets

#pragma once

#include <array>
#include <memory>
#include <string>

#include <xercesc/util/XercesDefs.hpp>

#include "avatera_export.h"

class AvScene;

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace BML {

class BehaviorSyncPoints;
class BmlRequest;
class GazeRequest;

namespace Gaze {

// What one gaze element says of one key (0 lower back, 1 chest, 2 neck, 3 eyes); degrees.
struct AVATERA_API KeyData {
  float pitch = 0.0f;
  // Negative: not given, the key's built-in limit stands.
  float pitch_min = -1.0f;
  float pitch_max = -1.0f;
  float heading = 0.0f;
  float roll = 0.0f;
  // Spread the bias linearly from this key to the next key that has data.
  bool interpolate_bias = true;
  float blend = 1.0f;
};

// One record per key index, made on demand; the parse that made them releases them.
using KeyDataSet = std::array<std::unique_ptr<KeyData>, 4>;

// The key elements directly inside the gaze element ("avm:neck"), then those of its
// "description" of type "VNQ.AVM" with the highest level ("neck"), which override them. True
// when any key's data was read.
AVATERA_API bool parse_children(const XERCES_CPP_NAMESPACE::DOMElement* element,
                                KeyDataSet& keys);
// The attributes "pitch", "heading", "roll", "blend", "pitch-min", "pitch-max" (each only when
// present) and "interpolate-bias" (true when it begins with 't' or 'T').
AVATERA_API void parse_key_data(const XERCES_CPP_NAMESPACE::DOMElement* element, KeyData& data);

}  // namespace Gaze

// "gaze": turns the character's eyes, head and spine toward a joint or a point through a gaze
// controller, found again by "avm:handle" or made for the keys of "avm:joint-range", at the
// speeds and smoothing it gives or the process defaults. Null, logged, without a gaze scheduler
// or anything to look at. The required flag is not used.
AVATERA_API std::shared_ptr<GazeRequest> parse_bml_gaze(
    const XERCES_CPP_NAMESPACE::DOMElement* element, const std::string& uniqueId,
    const BehaviorSyncPoints& syncPoints, bool required,
    const std::shared_ptr<BmlRequest>& request, AvScene* scene);

}  // namespace BML

#pragma once

#include "avatera_export.h"

// The process-wide defaults every newly parsed gaze starts from: joint speeds in degrees per
// second and speed smoothing from 0 to 1. One set for the whole process.
namespace BML {
namespace Gaze {

// Both speeds must be above 0: else logged, -1, nothing changed.
AVATERA_API int set_default_speed(float head, float eyes);
// Each value within [0, 1]: else logged, -1, nothing changed.
AVATERA_API int set_default_smoothing(float lumbar, float cervical, float eyes);
AVATERA_API bool validate_speed(float head, float eyes);
AVATERA_API bool validate_smoothing(float lumbar, float cervical, float eyes);
// Written to standard output.
AVATERA_API void print_default_speed();
AVATERA_API void print_default_smoothing();

AVATERA_API float default_head_speed();
AVATERA_API float default_eyeball_speed();
AVATERA_API float default_lumbar_smoothing();
AVATERA_API float default_cervical_smoothing();
AVATERA_API float default_eyeball_smoothing();

}  // namespace Gaze
}  // namespace BML

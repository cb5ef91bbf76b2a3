/*
 * Holds the fallback speeds and smoothing for gaze parsing, together with the checks on them. The
 * setters validate all their values before storing any, so a refused call leaves the old set
 * whole. The gaze parser reads the values each time it runs, so a change reaches gazes parsed
 * afterwards.
 */
#include "bml/bml_gaze_defaults.h"

#include <iostream>
#include <sstream>

#include "gm/gm_number_text.h"

#include "gm/kcom_log.h"

namespace BML {
namespace Gaze {

namespace {

// Written only by the two setters after validation, so the getters return speeds above 0 and
// smoothing from 0 to 1.
float g_headSpeed = 5000.0f;
float g_eyeballSpeed = 5000.0f;
float g_lumbarSmoothing = 0.6f;
float g_cervicalSmoothing = 0.5f;
float g_eyeballSmoothing = 0.0f;

}  // namespace

bool validate_speed(float head, float eyes) {
  // Asks for "above 0" rather than refusing "0 or less", so a NaN fails too.
  if (head > 0.0f && eyes > 0.0f) return true;
  LOG("ERROR: Gaze joint speed cannot be <= 0.");
  return false;
}

bool validate_smoothing(float lumbar, float cervical, float eyes) {
  if (lumbar < 0.0f || cervical < 0.0f || eyes < 0.0f) {
    LOG("ERROR: Gaze speed smoothing cannot be < 0.\n");
    return false;
  }
  // A NaN is neither below 0 nor above 1, and no smoothing either.
  if (!(lumbar <= 1.0f && cervical <= 1.0f && eyes <= 1.0f)) {
    LOG("ERROR: Gaze speed smoothing cannot be > 1.");
    return false;
  }
  return true;
}

int set_default_speed(float head, float eyes) {
  if (!validate_speed(head, eyes)) return -1;
  g_headSpeed = head;
  g_eyeballSpeed = eyes;
  return 0;
}

int set_default_smoothing(float lumbar, float cervical, float eyes) {
  if (!validate_smoothing(lumbar, cervical, eyes)) return -1;
  g_lumbarSmoothing = lumbar;
  g_cervicalSmoothing = cervical;
  g_eyeballSmoothing = eyes;
  return 0;
}

void print_default_speed() {
  // Built in a stream of its own, so the number formatting set here does not alter std::cout.
  std::ostringstream text;
  gm_classic_numbers(text);
  text << "BML Processor default gaze joint speed (degrees per second):\n"
       << "\thead = " << g_headSpeed << "\n"
       << "\teyeballs = " << g_eyeballSpeed << "\n";
  std::cout << text.str() << std::flush;
}

void print_default_smoothing() {
  std::ostringstream text;
  gm_classic_numbers(text);
  text << "BML Processor default gaze speed smoothing (0 to 1):\n"
       << "\tlumbar   = " << g_lumbarSmoothing << "\n"
       << "\tcervical = " << g_cervicalSmoothing << "\n"
       << "\teyeballs = " << g_eyeballSmoothing << "\n";
  std::cout << text.str() << std::flush;
}

float default_head_speed() { return g_headSpeed; }
float default_eyeball_speed() { return g_eyeballSpeed; }
float default_lumbar_smoothing() { return g_lumbarSmoothing; }
float default_cervical_smoothing() { return g_cervicalSmoothing; }
float default_eyeball_smoothing() { return g_eyeballSmoothing; }

}  // namespace Gaze
}  // namespace BML

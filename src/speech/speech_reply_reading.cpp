/*
 * Reads attribute text and numbers out of reply documents and looks up the scene's command manager
 * and clock afresh on each call, keeping no pointer between calls.
 */
#include "speech/speech_reply_reading.h"

#include <cmath>

#include <xercesc/dom/DOMElement.hpp>

#include "gm/gm_number_text.h"
#include "gm/xml_utils.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"

float speechDecimal(const std::string& text, float fallback) {
  if (text.empty()) return fallback;
  const double value = gm_atof(text.c_str());
  // The bound sits just under the largest float, about 3.4e38, so the narrowing cannot overflow: a
  // value of 1e39 gives 0, not infinity.
  return std::isfinite(value) && std::fabs(value) <= 3.0e38 ? float(value) : 0.0f;
}

std::string speechAttribute(const XERCES_CPP_NAMESPACE::DOMElement* element, const XMLCh* name) {
  const XMLCh* value = element->getAttribute(name);
  // Replies carry hundreds of ASCII names and numbers: those skip the transcoder, which costs
  // more than the rest of the reading.
  std::string ascii;
  for (const XMLCh* c = value; c && *c; ++c) {
    // One character from 128 up discards the copy so far and transcodes the whole value.
    if (*c >= 128) return xml_utils::xml_translate_string(value);
    ascii += char(*c);
  }
  return ascii;
}

AvCommandManager* speechCommandManager() {
  AvScene* scene = AvScene::getScene();
  return scene ? scene->getCommandManager() : nullptr;
}

double speechSceneTime() {
  AvScene* scene = AvScene::getScene();
  AvSimulationManager* clock = scene ? scene->getSimulationManager() : nullptr;
  return clock ? clock->getTime() : 0.0;
}

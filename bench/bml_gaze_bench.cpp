// One "gaze" element with four key elements and a description, read by the gaze tag parser
// into a new gaze controller, as a block of a character on the engine's gaze joints would.
#include <benchmark/benchmark.h>

#include <string>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

#include "bench_allocation_counter.h"
#include "controllers/me_ct_gaze_skeleton.h"
#include "bml/behavior_sync_points.h"
#include "bml/bml_gaze.h"
#include "bml/bml_processor.h"
#include "bml/bml_request.h"
#include "bml/gaze_request.h"
#include "gm/xml_utils.h"
#include "scene/av_character.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "skeleton/av_skeleton.h"

namespace {

// The target has to match the name of the pawn created below. Neck and eyes appear twice, as
// prefixed key elements and again inside the description, so one element takes the parser through
// both forms.
const char* const kGaze =
    "<gaze target=\"ball\" avm:joint-range=\"BACK EYES\" avm:priority-joint=\"NECK\" "
    "avm:joint-speed=\"100 200 300\" avm:speed-smoothing=\"0.5 0.5 0.2\" direction=\"POLAR 30\" "
    "angle=\"5\">"
    "<avm:back pitch=\"5\"/><avm:chest heading=\"3\"/><avm:neck pitch=\"-4\" pitch-max=\"30\"/>"
    "<avm:eyes blend=\"0.8\"/>"
    "<description type=\"VNQ.AVM\" level=\"1\"><neck heading=\"10\"/><eyes pitch-min=\"20\"/>"
    "</description></gaze>";

// The scene, the request and the DOM tree are made once, before the loop, so the timing covers the
// step from a parsed element to a controller and not the reading of XML text.
void BM_ParseBmlGaze(benchmark::State& state) {
  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  scene->setBoolAttribute("enableConsoleLogging", false);
  AvSkeleton* skeleton = me_ct_gaze_skeleton();
  // Held across initCharacter so that the skeleton outlives the call; unref then gives up this
  // function's share.
  skeleton->ref();
  AvCharacter* gus = scene->createCharacter("gus", "");
  gus->initCharacter(skeleton, nullptr, nullptr, "");
  skeleton->unref();
  scene->createPawn("ball")->setPosition(GmVec(50.0f, 160.0f, 200.0f));
  BML::Processor* processor = BML::Processor::ofScene(scene);
  BML::BmlRequestPtr block = processor->createBmlRequest(
      gus, "gus", BML::Processor::buildRequestKey(gus, "b1"), "b1", nullptr);
  // A null document gives a null element, so the one test below covers both.
  xercesc::DOMDocument* doc = xml_utils::parseMessageXmlText(processor->getXMLParser(), kGaze);
  const xercesc::DOMElement* element = doc ? doc->getDocumentElement() : nullptr;
  if (!element) {
    state.SkipWithError("the gaze element did not parse");
    return;
  }
  // Read once from the same element, then passed to every iteration.
  BML::BehaviorSyncPoints points;
  points.parseStandardSyncPoints(element, "gaze", block);
  std::size_t allocations = 0;
  long elements = 0;
  for (auto _ : state) {
    // A new scope each round, read while the gaze is still held. It counts allocations only, so
    // freeing the gaze afterwards does not lower the figure.
    bench_allocations::Scope counted;
    auto gaze = BML::parse_bml_gaze(element, "gaze", points, false, block, scene);
    benchmark::DoNotOptimize(gaze.get());
    allocations += counted.count();
    ++elements;
  }
  state.SetItemsProcessed(elements);
  state.counters["allocations_per_element"] = double(allocations) / double(elements);
  // The block is let go while its scene still stands. Resetting the pool frees the parsed
  // document, so doc and element must not be used after it. The scene goes last because the parser
  // is reached through the processor obtained from it.
  block.reset();
  processor->getXMLParser()->resetDocumentPool();
  AvScene::destroyScene();
}
BENCHMARK(BM_ParseBmlGaze)->Unit(benchmark::kNanosecond);

}  // namespace

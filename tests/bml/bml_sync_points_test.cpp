/*
 * Checks how the text of a sync reference becomes a point with a parent and an offset, and how a
 * behaviour's list of named points is filled, timed, validated and copied. The fixture builds
 * block m7 with one registered behaviour, g1, so references can reach only the block's start and
 * the points of g1. A resolved point has no time of its own at first; applyParentTimes later adds
 * its offset to the parent's time. Points are held by shared pointers, so many checks compare
 * identity and not just values. The two tests at the end do without the fixture and set up what
 * they need themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/XMLString.hpp>

#include "bml/bml_exception.h"
#include "bml/bml_xml_constants.h"
#include "bml_test_fixture.h"
#include "gm/xml_utils.h"

using BML::toXmlString;

namespace {

class BmlSyncPointsTest : public BmlTest {
 protected:
  void SetUp() override {
    BmlTest::SetUp();
    request = makeRequest(own, "m7");
    // Has to be registered before a test reads a reference to it, since references are looked up
    // among the names known so far.
    g1 = addBehavior(request, "g1");
  }

  // Declared ahead of the block and the behaviour because members are destroyed in reverse order:
  // the processor goes after both have been released.
  TestProcessor own;
  BML::BmlRequestPtr request;
  std::shared_ptr<TestBehavior> g1;
};

TEST_F(BmlSyncPointsTest, ReferencesResolveToTheirParentAndOffset) {
  // Standard points are numbered in the order start, ready, stroke_start, stroke, stroke_end,
  // relax, end, so 3 is the stroke, 5 the relax and 6 the end.
  const BML::SyncPointPtr g1Stroke = g1->getSyncPoints().standard(3);
  struct Case {
    const char* reference;
    BML::SyncPointPtr parent;
    float offset;
  };
  // A name with a sign and a number is an offset from that point, and a number alone counts from
  // the block's start. The plus sign, a leading space and a trailing s make no difference to the
  // number.
  const std::vector<Case> cases = {
      {"g1:stroke", g1Stroke, 0.0f},        {"g1:stroke+0.5", g1Stroke, 0.5f},
      {"g1:stroke-0.5", g1Stroke, -0.5f},   {"1.5", request->bml_start, 1.5f},
      {"+1.5", request->bml_start, 1.5f},   {"bml:start+1.5", request->bml_start, 1.5f},
      {"-1.5", request->bml_start, -1.5f},  {" 2.5s", request->bml_start, 2.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    const BML::SyncPointPtr point = request->getSyncPoint(toXmlString(c.reference));
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->parent(), c.parent);
    EXPECT_FLOAT_EQ(point->offset(), c.offset);
    // Resolving a reference links the point but does not compute a time, not even when the parent
    // is the block's start.
    EXPECT_FALSE(BML::isTimeSet(point->time));
    EXPECT_EQ(point->trigger(), c.parent->trigger());
  }
}

TEST_F(BmlSyncPointsTest, InvalidReferencesAreLoggedAndGiveNoPoint) {
  struct Case {
    const char* reference;
    const char* logs;
  };
  // A text without colon or sign is read as a number, which is why plain "stroke" gets the numeric
  // message. "inf" and "1e99" look like numbers but are refused too: neither fits a finite float,
  // whose largest value is about 3.4e38.
  const std::vector<Case> cases = {
      {"stroke", "ERROR: Invalid SyncPoint numeric notation \"stroke\"."},
      {"ready+0.5", "BML offset refers to unknown ready point.  Ignoring..."},
      // The last sign is the hyphen in the id: the name is "g".
      {"g-1:stroke", "BML offset refers to unknown g point.  Ignoring..."},
      {"g1:stroke+abc", "ERROR: Invalid offset \"+abc\" in notation \"g1:stroke+abc\""},
      // A behaviour later in the document is not yet known.
      {"g2:stroke", "WARNING: Unknown sync for notation \"g2:stroke\""},
      {"inf", "Invalid SyncPoint numeric notation"},
      {"1e99", "Invalid SyncPoint numeric notation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    // Needed for each case: the line logged for "stroke" contains the very text that "inf" and
    // "1e99" look for.
    log->lines.clear();
    EXPECT_EQ(request->getSyncPoint(toXmlString(c.reference)), nullptr);
    EXPECT_TRUE(logged(c.logs));
  }
}

TEST_F(BmlSyncPointsTest, ElementAttributesBecomeConstrainedOrUnconstrainedPoints) {
  xercesc::XercesDOMParser* parser = processor->getXMLParser();
  xercesc::DOMDocument* doc = xml_utils::parseMessageXmlText(
      parser, "<head id=\"h2\" start=\"g1:stroke+0.5\" stroke=\"stroke\" ready=\"\"/>");
  ASSERT_NE(doc, nullptr);
  BML::BehaviorSyncPoints points;
  log->lines.clear();
  points.parseStandardSyncPoints(doc->getDocumentElement(), "BML_h2", request);
  // This frees the parsed document, so neither doc nor its elements may be used from here on; the
  // checks that follow read only the points.
  parser->resetDocumentPool();

  EXPECT_EQ(points.standard(0)->parent(), g1->getSyncPoints().standard(3));
  EXPECT_TRUE(logged("Invalid SyncPoint reference \"stroke\" in behavior \"BML_h2\" stroke; "
                     "generated unconstrained sync point."));
  // Starts at 1 because the start point has a parent. The rest are free points on the block's
  // start trigger, including the stroke whose reference failed and the ready whose attribute was
  // empty.
  for (int k = 1; k < BML::kStandardSyncPointCount; ++k) {
    SCOPED_TRACE(k);
    ASSERT_NE(points.standard(k), nullptr);
    EXPECT_EQ(points.standard(k)->parent(), nullptr);
    EXPECT_EQ(points.standard(k)->trigger(), request->start_trigger);
  }
  // Only attributes that held text are references.
  EXPECT_EQ(points.references().size(), 2u);
}

TEST_F(BmlSyncPointsTest, RegisteringNamesEveryPointOfABehaviourWithAnId) {
  for (const char* name : {"g1:end", "g1:ready", "g1:relax", "g1:start", "g1:stroke",
                           "g1:stroke_end", "g1:stroke_start", "bml:start"})
    EXPECT_EQ(request->syncPointsByName.count(toXmlString(name)), 1u) << name;
  // Seven standard names of g1 and bml:start make eight, so the block has registered nothing else.
  EXPECT_EQ(request->syncPointsByName.size(), 8u);

  BML::BehaviorSyncPoints points;
  auto again = std::make_shared<TestBehavior>("again", points);
  log->lines.clear();
  // A second behaviour with a used id is turned away whole: it is neither named nor added to the
  // block's behaviours.
  EXPECT_FALSE(request->registerBehavior(toXmlString("g1"), again));
  EXPECT_TRUE(logged("BehaviorRequest id \"g1\" is already in use!"));
  EXPECT_EQ(request->behaviors.size(), 1u);

  // An empty id is no clash. The behaviour joins the block, but its points get no names, so
  // nothing can refer to them.
  addBehavior(request, "");
  EXPECT_EQ(request->behaviors.size(), 2u);
  EXPECT_EQ(request->syncPointsByName.size(), 8u);
}

TEST_F(BmlSyncPointsTest, UniqueIdsNameActorMessageOrdinalTagAndId) {
  EXPECT_EQ(request->buildUniqueId("gesture", "g1", 3), "BML_anna_m7_#3_<gesture>_\"g1\"");
  // Without an id the last part goes, together with the underscore before it.
  EXPECT_EQ(request->buildUniqueId("gesture", "", 3), "BML_anna_m7_#3_<gesture>");
}

TEST_F(BmlSyncPointsTest, ParentTimesPropagateAndWarnWhenUnsetOrAlreadySet) {
  BML::BehaviorSyncPoints points;
  points.parseStandardSyncPoints(nullptr, "b", request);
  // The stroke hangs 0.5 s after the block's start and the relax 1 s after the stroke of g1.
  // Neither parent has a time yet.
  points.sp_stroke->sync = request->start_trigger->addSyncPoint(request->bml_start, 0.5f);
  points.sp_relax->sync = request->start_trigger->addSyncPoint(g1->getSyncPoints().standard(3), 1);

  log->lines.clear();
  points.applyParentTimes("Behavior \"b\"");
  EXPECT_TRUE(logged("WARNING: Behavior \"b\": SyncPoint \"stroke\" parent unset."));
  // An unset parent gives a warning and leaves the child unset, rather than counting the offset
  // from some default.
  EXPECT_FALSE(BML::isTimeSet(points.standardTime(3)));

  request->bml_start->time = 10.0;
  g1->getSyncPoints().standard(3)->time = 11.0;
  // A time placed by hand, to show that the pass warns about it and then overwrites it.
  points.standard(5)->time = 3.0;
  log->lines.clear();
  // Now 10 + 0.5 = 10.5 and 11 + 1 = 12. The empty label also drops the prefix from the warning.
  points.applyParentTimes("");
  EXPECT_DOUBLE_EQ(points.standardTime(3), 10.5);
  EXPECT_DOUBLE_EQ(points.standardTime(5), 12.0);
  EXPECT_TRUE(logged("WARNING: SyncPoint \"relax\" time set before applyParentTimes()."));
}

TEST_F(BmlSyncPointsTest, ValidationFailsOnlyForAListThatDoesNotBeginWithStart) {
  BML::BehaviorSyncPoints points;
  points.parseStandardSyncPoints(nullptr, "b", request);
  // All unset, then out of order: both pass.
  EXPECT_NO_THROW(points.validate());
  points.standard(0)->time = 2.0;
  points.standard(1)->time = 1.0;
  EXPECT_NO_THROW(points.validate());

  // A speech word mark ahead of the start point.
  const auto mark = points.insert(toXmlString("w1"), request->start_trigger->addSyncPoint(),
                                  points.begin());
  // insert returns end() when it refuses, so this confirms that the mark really is in front of
  // start.
  ASSERT_NE(mark, points.end());
  try {
    points.validate();
    ADD_FAILURE() << "no exception";
  } catch (const BML::SchedulingException& e) {
    // With w1 at number 0, start moves to 1 and ready to 2. The times 2 and 1, which passed a
    // moment ago, are now listed as well: the order is reported once the list fails for its first
    // entry.
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("BehaviorSyncPoints validation errors:", 0), 0u) << text;
    EXPECT_NE(text.find("SyncPoint #0 \"w1\" is not sp_start"), std::string::npos) << text;
    EXPECT_NE(text.find("SyncPoint #2 \"ready\" time 1 less than prev->time 2"),
              std::string::npos)
        << text;
    EXPECT_STREQ(e.type(), "BML::SchedulingException");
  }
}

TEST_F(BmlSyncPointsTest, InsertingANameThatHasAPointIsRefused) {
  BML::BehaviorSyncPoints& points = g1->getSyncPoints();
  // This refusal is printed to standard output and not to the log, so capturing must begin before
  // the call.
  testing::internal::CaptureStdout();
  EXPECT_EQ(points.insert(toXmlString("stroke"), request->bml_start, points.end()), points.end());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR: BehaviorSyncPoints::insert(..): SyncPoint already exists.\n");
  // A copy shares the points and finds its standard positions again.
  BML::BehaviorSyncPoints copy = points;
  EXPECT_EQ(copy.standard(3), points.standard(3));
  // The point is shared, but the position is not: it leads to the copy's own entry.
  EXPECT_NE(copy.sp_stroke, points.sp_stroke);
  EXPECT_EQ(copy.get_sync_names(), points.get_sync_names());
}

TEST_F(BmlSyncPointsTest, UnconstrainedPointsAreDistinctAndOutliveTheirSiblings) {
  BML::BehaviorSyncPoints points;
  points.parseStandardSyncPoints(nullptr, "b", request);
  // Holds an owning pointer to each point, so it must be emptied before the test can claim that
  // the siblings are gone.
  std::vector<BML::SyncPointPtr> seen;
  for (int k = 0; k < BML::kStandardSyncPointCount; ++k) {
    const BML::SyncPointPtr sync = points.standard(k);
    ASSERT_NE(sync, nullptr) << k;
    EXPECT_EQ(sync->trigger(), request->start_trigger) << k;
    EXPECT_EQ(sync->parent(), nullptr) << k;
    EXPECT_FALSE(BML::isTimeSet(sync->time)) << k;
    for (const BML::SyncPointPtr& other : seen) EXPECT_NE(sync, other) << k;
    seen.push_back(sync);
  }
  // One point kept alone stays whole after the list and every sibling are gone.
  std::weak_ptr<BML::SyncPoint> watched = points.standard(6);
  BML::SyncPointPtr relax = points.standard(5);
  seen.clear();
  // Replacing the list drops its points and leaves relax as the one pointer the test still owns.
  points = BML::BehaviorSyncPoints();
  relax->time = 4.0;
  relax->setOffset(0.25f);
  EXPECT_EQ(relax->trigger(), request->start_trigger);
  EXPECT_DOUBLE_EQ(relax->time, 4.0);
  // With the last of them, every point of the behaviour is gone.
  relax.reset();
  // The watched pointer refers to the end point without owning it. Its expiry proves that nobody,
  // the trigger included, still keeps that point.
  EXPECT_TRUE(watched.expired());

  // Asked for more than a batch holds, the trigger fills only what it has.
  BML::SyncPointPtr batch[BML::TriggerEvent::kBatchedSyncPoints + 1];
  // The array is one longer than a batch and starts out null. The last slot is still null
  // afterwards, so a caller asking for too many has to check what it got.
  request->start_trigger->addSyncPoints(batch, BML::TriggerEvent::kBatchedSyncPoints + 1);
  EXPECT_NE(batch[BML::TriggerEvent::kBatchedSyncPoints - 1], nullptr);
  EXPECT_EQ(batch[BML::TriggerEvent::kBatchedSyncPoints], nullptr);
}

TEST_F(BmlSyncPointsTest, CopiesKeepTheOrderAndOwnTheirExtraNames) {
  BML::BehaviorSyncPoints points;
  points.parseStandardSyncPoints(nullptr, "b", request);
  const BML::SyncPointPtr w1 = request->start_trigger->addSyncPoint();
  ASSERT_NE(points.insert(toXmlString("w1"), w1, points.sp_stroke_end), points.end());
  // A name may stand in the list without a point. Both marks go in just before stroke_end, so w2
  // lands after w1.
  ASSERT_NE(points.insert(toXmlString("w2"), nullptr, points.sp_stroke_end), points.end());
  const auto namesOf = [](const BML::BehaviorSyncPoints& list) {
    std::vector<std::string> names;
    for (const BML::NamedSyncPoint& entry : list) names.push_back(BML::toNarrow(entry.name));
    return names;
  };
  const std::vector<std::string> order = {"start", "ready", "stroke_start", "stroke", "w1",
                                          "w2",    "stroke_end", "relax", "end"};
  BML::BehaviorSyncPoints copy = points;
  EXPECT_EQ(namesOf(copy), order);
  EXPECT_EQ(copy.size(), order.size());
  EXPECT_EQ(copy.find(toXmlString("w1"))->sync, w1);
  // The copy's entries are its own: filling its empty mark leaves the original's empty.
  const BML::SyncPointPtr w2 = request->start_trigger->addSyncPoint();
  // A name whose point is empty is filled, whereas a name that already has a point is refused.
  const auto filled = copy.insert(toXmlString("w2"), w2, copy.end());
  ASSERT_NE(filled, copy.end());
  EXPECT_EQ(filled->sync, w2);
  EXPECT_EQ(points.find(toXmlString("w2"))->sync, nullptr);
  // Assigned over a list with marks of its own, a plain list leaves only the standard names.
  copy = BML::BehaviorSyncPoints();
  // Assignment replaces the marks instead of merging them, and the list that was copied from keeps
  // its nine names.
  EXPECT_EQ(copy.size(), size_t(BML::kStandardSyncPointCount));
  EXPECT_EQ(copy.find(toXmlString("w1")), copy.end());
  EXPECT_EQ(namesOf(points), order);
}

TEST(BmlSyncPointNames, SpansIdsAndComposedNames) {
  BML::BehaviorSyncPoints points;
  // The trigger belongs to no block: its weak pointer is empty from the start.
  BML::TriggerEventPtr trigger = std::make_shared<BML::TriggerEvent>(u"t", std::weak_ptr<BML::BmlRequest>());
  trigger->setSelf(trigger);
  const double times[] = {1.0, 2.0, 1e7};
  int k = 0;
  // Only the first three of the seven entries get a point, so the span has to be worked out with
  // four entries that have none.
  for (auto it = points.begin(); it != points.end() && k < 3; ++it, ++k) {
    it->sync = trigger->addSyncPoint();
    it->sync->time = times[k];
  }
  // Times from the limit of 1000000 upwards do not stretch the span. 1e7 is beyond it, so the end
  // stays 2 and the span is marked persistent instead.
  BML::BehaviorSpan span = points.getBehaviorSpan(1000000);
  EXPECT_EQ(span.start, 1.0);
  EXPECT_EQ(span.end, 2.0);
  EXPECT_TRUE(span.persistent);

  BML::BehaviorSpan merged;
  // An unset span adds nothing, and the result stays unset.
  merged.unionWith(BML::BehaviorSpan());
  EXPECT_FALSE(BML::isTimeSet(merged.start));
  merged.unionWith(BML::BehaviorSpan{3.0, 4.0, false});
  // Joining 3 to 4 with 1 to 2 gives 1 to 4, gap included, and one persistent part makes the whole
  // persistent.
  merged.unionWith(span);
  EXPECT_EQ(merged.start, 1.0);
  EXPECT_EQ(merged.end, 4.0);
  EXPECT_TRUE(merged.persistent);

  struct IdCase {
    const char16_t* name;
    // As the cases show, an underscore may open an id but not stand inside it, a digit may follow
    // but not lead, and accented letters count as letters.
    bool valid;
  };
  for (const IdCase& c : std::vector<IdCase>{{u"T0", true}, {u"_a", true}, {u"_x1", true},
                                             {u"\u00e9t\u00e91", true}, {u"a_b", false},
                                             {u"9a", false}, {u"", false}, {u"a-b", false}}) {
    EXPECT_EQ(BML::isValidBmlId(c.name), c.valid) << BML::toNarrow(c.name);
  }
  // The standard names are reserved, so a mark cannot take one of them.
  EXPECT_FALSE(BML::isValidSyncPointName(u"stroke"));
  EXPECT_TRUE(BML::isValidSyncPointName(u"w3"));

  EXPECT_EQ(BML::composeSyncPointName(u"g1", u"stroke"), u"g1:stroke");
  // A name that already has a colon is left as it is, and without an id the result is empty.
  EXPECT_EQ(BML::composeSyncPointName(u"g1", u"w:3"), u"w:3");
  EXPECT_EQ(BML::composeSyncPointName(u"", u"stroke"), u"");
}

TEST(BmlNames, ConstantsCompareCaseSensitively) {
  // No fixture does this here, so the test creates the scene itself and destroys it at the end.
  AvScene::getScene();
  BML::initBmlXmlConstants();
  const XMLCh* act = BML::TAG_ACT;
  // A second call changes nothing: the constant keeps its address, so pointers taken earlier stay
  // good.
  BML::initBmlXmlConstants();
  EXPECT_EQ(BML::TAG_ACT, act);
  EXPECT_EQ(BML::toNarrow(BML::TAG_GAZE), "gaze");
  EXPECT_FALSE(xercesc::XMLString::equals(u"Gaze", BML::TAG_GAZE));
  EXPECT_EQ(xercesc::XMLString::compareIString(u"Nod", BML::HEAD_TYPE_NOD), 0);
  EXPECT_EQ(BML::toNarrow(BML::SYNC_BML_START), "bml:start");
  EXPECT_EQ(BML::toNarrow(BML::SPEECH_APPLICATION_SSML_XML), "application/ssml+xml");
  // Two constants with the same text are still separate strings, so they have to be compared by
  // content and not by address.
  EXPECT_NE(BML::LOCO_AVM_ACCEL, BML::HEAD_AVM_ACCEL);
  EXPECT_EQ(BML::toNarrow(BML::LOCO_AVM_ACCEL), BML::toNarrow(BML::HEAD_AVM_ACCEL));
  AvScene::destroyScene();
}

}  // namespace

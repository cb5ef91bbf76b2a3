/*
 * Checks a piecewise linear curve whose keys are sorted by param, from its boundary modes to its
 * ordering, copying and cutting. The curve remembers a cursor between evaluations, so the tests
 * sweep forwards and backwards, and change keys right after an evaluation, to show that no answer
 * depends on earlier calls. Small helpers build a two-key curve, read the keys back along their
 * links and derive expected values from a key list. Keys go through insert or insert_key, and an
 * evaluation afterwards clears the dirty mark that inserting leaves.
 */
#include "gm/gm_linear_curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The slope of 10 over the span 0 to 1 lets expected values be read off as 10 * t: 0.5 gives 5,
// and 2.0 extrapolated gives 20.
gmLinearCurve ramp(int head_mode, int tail_mode) {
  gmLinearCurve c;
  c.head_bound_mode = head_mode;
  c.tail_bound_mode = tail_mode;
  c.insert(0.0, 0.0);
  c.insert(1.0, 10.0);
  return c;
}

}  // namespace

TEST(GmLinearCurveTest, BoundaryModesAtAndPastTheEnds) {
  struct Row {
    int mode;  // used for both ends
    double t;
    double value;
    bool out_of_range;
  };
  using M = gmLinearCurve::BoundMode;
  // Cycling wraps t into the span of length 1 before interpolating: 7.25 becomes 0.25 and gives
  // 2.5, while -0.25 becomes 0.75 and gives 7.5.
  const std::vector<Row> rows = {
      {M::BOUND_CLAMP, 0.5, 5.0, false},         {M::BOUND_CLAMP, 0.0, 0.0, false},
      {M::BOUND_CLAMP, 1.0, 10.0, false},        {M::BOUND_CLAMP, 2.0, 10.0, false},
      {M::BOUND_CLAMP, -1.0, 0.0, false},        {M::BOUND_EXTRAPOLATE, 2.0, 20.0, false},
      {M::BOUND_EXTRAPOLATE, -1.0, -10.0, false}, {M::BOUND_EXTRAPOLATE, 1.0, 10.0, false},
      {M::BOUND_UNDEFINED, 2.0, 0.0, true},      {M::BOUND_UNDEFINED, -1.0, 0.0, true},
      {M::BOUND_UNDEFINED, 1.0, 10.0, false},    {M::BOUND_UNDEFINED, 0.0, 0.0, false},
      {M::BOUND_CYCLE, 1.5, 5.0, false},         {M::BOUND_CYCLE, 2.0, 0.0, false},
      {M::BOUND_CYCLE, 1.0, 0.0, false},         // the tail's param is the next cycle's head
      {M::BOUND_CYCLE, 0.0, 0.0, false},         {M::BOUND_CYCLE, -0.25, 7.5, false},
      {M::BOUND_CYCLE, -1.0, 0.0, false},        {M::BOUND_CYCLE, 7.25, 2.5, false},
  };
  for (const Row& row : rows) {
    gmLinearCurve c = ramp(row.mode, row.mode);
    // Starts as the opposite of the expected result, so evaluate has to write the flag in both
    // cases; leaving it alone would fail the row.
    bool flag = !row.out_of_range;
    EXPECT_NEAR(c.evaluate(row.t, &flag), row.value, 1e-12) << "mode " << row.mode << " t " << row.t;
    EXPECT_EQ(flag, row.out_of_range) << "mode " << row.mode << " t " << row.t;
  }
}

TEST(GmLinearCurveTest, EmptyCurveAndSingleKey) {
  // The mode fields take plain ints, so a counter can run through them. With no keys the value is
  // 0.0 and the flag is raised, whatever the mode.
  for (int mode = 0; mode <= 3; ++mode) {
    gmLinearCurve c;
    c.head_bound_mode = c.tail_bound_mode = mode;
    bool flag = false;
    EXPECT_EQ(c.evaluate(0.5, &flag), 0.0);
    EXPECT_TRUE(flag) << "mode " << mode;
    c.insert(2.0, 4.0);
    for (double t : {1.0, 2.0, 3.0}) {
      // In undefined mode a lone key covers just its own param, so 1.0 and 3.0 would be out of
      // range here.
      if (mode == gmLinearCurve::BOUND_UNDEFINED && t != 2.0) continue;
      // One key gives no slope to extrapolate and no span to cycle through, so these modes fall
      // back to its value like clamping does.
      EXPECT_EQ(c.evaluate(t, &flag), 4.0) << "mode " << mode << " t " << t;
      EXPECT_FALSE(flag);
    }
  }
  gmLinearCurve c;
  EXPECT_EQ(c.get_head_param(), 0.0);
  // -1.0 is the answer when there is no later key with a nonzero value, here because there are no
  // keys.
  EXPECT_EQ(c.get_next_nonzero_param(0.0), -1.0);
}

TEST(GmLinearCurveTest, VerticalStepsUseLimitsWhenExtrapolated) {
  gmLinearCurve c;
  c.head_bound_mode = c.tail_bound_mode = gmLinearCurve::BOUND_EXTRAPOLATE;
  c.insert(0.0, 0.0);
  c.insert(1.0, 0.0);
  c.insert(1.0, 5.0);  // equal params keep insertion order: a step up at 1
  bool flag = true;
  // Just before the step the flat piece from 0 to 1 still applies; at 1.0 itself the last key with
  // that param answers.
  EXPECT_EQ(c.evaluate(0.999, &flag), 0.0);
  EXPECT_FALSE(flag);
  EXPECT_EQ(c.evaluate(1.0, &flag), 5.0);
  // The last two keys share param 1.0, so the tail has no finite slope. The step rises from 0 to
  // 5, and the answer is the high limit with the flag raised, however far t lies past the tail.
  EXPECT_EQ(c.evaluate(2.0, &flag), 1e9);
  EXPECT_TRUE(flag);
  EXPECT_EQ(c.evaluate(50.0, &flag), c.high_limit);

  // The mirror case at the head: the first two keys share param 0.0 and fall from 5 to 0, which
  // selects the negative limit.
  gmLinearCurve down;
  down.head_bound_mode = gmLinearCurve::BOUND_EXTRAPOLATE;
  down.insert(0.0, 5.0);
  down.insert(0.0, 0.0);
  down.insert(1.0, 0.0);
  EXPECT_EQ(down.evaluate(-1.0, &flag), -1e9);
  EXPECT_TRUE(flag);
}

TEST(GmLinearCurveTest, UnknownModeLogsAndGivesZero) {
  // Different numbers for the two ends show in the output which end's mode was read.
  gmLinearCurve c = ramp(7, 9);
  testing::internal::CaptureStdout();
  double before = c.evaluate(-1.0);
  double after = c.evaluate(2.0);
  // Pushes text still held in the stdio buffer out to the captured stream before it is read back.
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(before, 0.0);
  EXPECT_EQ(after, 0.0);
  // One line per evaluation, in call order: -1.0 lies before the head and 2.0 past the tail.
  EXPECT_EQ(out,
            "gmLinearCurve::head_boundary ERR: bound-mode 7 not recognized\n"
            "gmLinearCurve::tail_boundary ERR: bound-mode 9 not recognized\n");
}

TEST(GmLinearCurveTest, SweepsInEitherDirectionAgreeWithFreshEvaluation) {
  gmLinearCurve c;
  const double params[] = {0.0, 0.5, 2.0, 3.0, 3.5};
  const double values[] = {1.0, -1.0, 4.0, 4.0, 0.0};
  for (int i = 4; i >= 0; --i) c.insert(params[i], values[i]);  // out of order on purpose
  std::vector<double> ts;
  // 0.125 is exact in binary, so adding it up does not drift and t lands exactly on the key params
  // as well as between and outside them.
  for (double t = -0.5; t <= 4.0; t += 0.125) ts.push_back(t);
  std::vector<double> fresh;
  for (double t : ts) {
    // The shared curve is not evaluated during this loop, so each copy starts from the same state
    // and its answer owes nothing to a neighbouring t.
    gmLinearCurve copy(c);
    fresh.push_back(copy.evaluate(t));
  }
  for (size_t i = 0; i < ts.size(); ++i) EXPECT_DOUBLE_EQ(c.evaluate(ts[i]), fresh[i]) << ts[i];
  // The condition tests i before lowering it, so the unsigned index runs from the last element
  // down to 0 and stops without wrapping.
  for (size_t i = ts.size(); i-- > 0;) EXPECT_DOUBLE_EQ(c.evaluate(ts[i]), fresh[i]) << ts[i];
  // Halfway between (0.5, -1) and (2.0, 4): -1 + 0.75 / 1.5 * 5 = 1.5.
  EXPECT_DOUBLE_EQ(c.evaluate(1.25), 1.5);
}

TEST(GmLinearCurveTest, FindClearAfterAndNextNonzero) {
  gmLinearCurve c;
  c.insert(0.0, 0.0);
  c.insert(1.0, 0.0);
  c.insert(2.0, 3.0);
  // The key at 1.0 holds zero and is passed over. The search starts strictly after the given
  // param, so from 2.0 nothing is left.
  EXPECT_EQ(c.get_next_nonzero_param(0.0), 2.0);
  EXPECT_EQ(c.get_next_nonzero_param(-5.0), 2.0);
  EXPECT_EQ(c.get_next_nonzero_param(2.0), -1.0);
  // find returns the last key at or before the param, so there is none ahead of the head and 1.5
  // finds the key at 1.0.
  EXPECT_EQ(c.find(-0.1), nullptr);
  ASSERT_NE(c.find(1.5), nullptr);
  EXPECT_EQ(c.find(1.5)->param, 1.0);
  // A null key is refused with 1; a key that was taken gives 0.
  EXPECT_EQ(c.insert_key(nullptr), 1);

  c.evaluate(2.0);  // leaves the cursor on the last key
  // Removes the keys at 1.0 and 2.0, including the one the cursor stands on, so the next
  // evaluation must not start from it.
  c.clear_after(0.5);
  EXPECT_EQ(c.get_num_keys(), 1);
  EXPECT_EQ(c.evaluate(5.0), 0.0);  // clamped to the remaining key
  c.insert(1.0, 8.0);
  EXPECT_EQ(c.evaluate(0.5), 4.0);
  // A cut before the head removes the remaining key too, and the curve then behaves like a new
  // one.
  c.clear_after(-1.0);
  EXPECT_EQ(c.get_num_keys(), 0);
  EXPECT_EQ(c.get_head(), nullptr);
  bool flag = false;
  EXPECT_EQ(c.evaluate(0.0, &flag), 0.0);
  EXPECT_TRUE(flag);
}

TEST(GmLinearCurveTest, CopiesAreIndependent) {
  gmLinearCurve a = ramp(gmLinearCurve::BOUND_EXTRAPOLATE, gmLinearCurve::BOUND_EXTRAPOLATE);
  gmLinearCurve b(a);
  // The third key must stay out of the source: at 2.0 that one still extrapolates to 20, while the
  // copy answers its own key's 0.
  b.insert(2.0, 0.0);
  EXPECT_EQ(a.get_num_keys(), 2);
  EXPECT_EQ(b.get_num_keys(), 3);
  EXPECT_EQ(a.evaluate(2.0), 20.0);
  EXPECT_EQ(b.evaluate(2.0), 0.0);
  a = b;
  // After assignment the span from (1, 10) to (2, 0) exists here too, so 1.5 gives 5.
  EXPECT_EQ(a.evaluate(1.5), 5.0);
  EXPECT_EQ(a.tail_bound_mode, gmLinearCurve::BOUND_EXTRAPOLATE);
}

namespace {

// Holds a key by value, so a list read from a curve stays valid after the curve changes or is
// deleted.
struct KeyPair {
  double param;
  double value;
  bool operator==(const KeyPair& o) const { return param == o.param && value == o.value; }
};

// Lets a failed comparison print the keys as pairs.
std::ostream& operator<<(std::ostream& out, const KeyPair& k) {
  return out << '(' << k.param << ", " << k.value << ')';
}

// The keys as a caller sees them: from the head along `next`, which must end at the tail.
std::vector<KeyPair> walk(const gmLinearCurve& c) {
  std::vector<KeyPair> keys;
  const gmLinearCurve::Key* last = nullptr;
  for (const gmLinearCurve::Key* k = c.get_head(); k; k = k->next) {
    keys.push_back({k->param, k->value});
    last = k;
  }
  // On an empty curve the loop does not run and both sides are null.
  EXPECT_EQ(last, c.get_tail());
  EXPECT_EQ(int(keys.size()), c.get_num_keys());
  return keys;
}

// Clamped evaluation where every key is 2 apart from its neighbours and values are integers:
// midpoints are exact, and a key's own param gives the last key there.
void expect_values(gmLinearCurve& c, const std::vector<KeyPair>& keys, const std::string& what) {
  ASSERT_FALSE(keys.empty());
  // One unit outside either end, where clamping gives the first and the last value.
  std::vector<std::pair<double, double>> checks = {{keys.front().param - 1.0, keys.front().value},
                                                   {keys.back().param + 1.0, keys.back().value}};
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    // Keys at the same param have no span between them, so there is no midpoint to test.
    if (keys[i].param == keys[i + 1].param) continue;
    checks.push_back({keys[i].param + 1.0, (keys[i].value + keys[i + 1].value) / 2.0});
    // Moves on to the last key sharing this param, since that one answers there: after a step up
    // to 100 the expected value is 100.
    size_t last = i + 1;
    while (last + 1 < keys.size() && keys[last + 1].param == keys[i + 1].param) ++last;
    checks.push_back({keys[i + 1].param, keys[last].value});
  }
  // Forward, backward and forward again: the cursor moves both ways over the whole array.
  for (int pass = 0; pass < 3; ++pass) {
    for (size_t j = 0; j < checks.size(); ++j) {
      const auto& check = checks[pass == 1 ? checks.size() - 1 - j : j];
      EXPECT_EQ(c.evaluate(check.first), check.second) << what << " t " << check.first;
    }
  }
}

}  // namespace

TEST(GmLinearCurveTest, KeysStayOrderedAndLinkedAsTheCurveGrows) {
  // Across the keys kept inside the curve and the array it spills to.
  for (int n : {1, 3, 4, 5, 8, 9, 40}) {
    const std::string what = std::to_string(n) + " keys";
    gmLinearCurve c;
    std::vector<KeyPair> expected(size_t(n), KeyPair{0.0, 0.0});
    for (int j = 0; j < n; ++j) {
      // 7 shares no factor with the sizes used, so every index comes up exactly once; for n = 4
      // the order is 0, 3, 2, 1.
      const int i = (j * 7) % n;  // out of order
      const KeyPair key{2.0 * i, double(i * i % 11) - 4.0};
      expected[size_t(i)] = key;
      // Alternates the two ways of adding a key. The one passed by pointer is not freed here,
      // because the curve takes it over.
      if (j % 2 == 0)
        c.insert(key.param, key.value);
      else
        EXPECT_EQ(c.insert_key(new gmLinearCurve::Key(key.param, key.value)), 0);
      // Walkable between inserts, before any evaluation.
      const std::vector<KeyPair> now = walk(c);
      EXPECT_EQ(int(now.size()), j + 1) << what;
      EXPECT_TRUE(std::is_sorted(now.begin(), now.end(), [](const KeyPair& a, const KeyPair& b) {
        return a.param < b.param;
      })) << what;
    }
    // A second key at a param goes after the first: a step up there.
    const double step = 2.0 * (n / 2);
    c.insert(step, 100.0);
    expected.insert(expected.begin() + n / 2 + 1, KeyPair{step, 100.0});
    // Walking the links does not clear the dirty mark; the evaluations that follow do.
    EXPECT_TRUE(c.is_dirty());
    EXPECT_EQ(walk(c), expected) << what;
    expect_values(c, expected, what);
    EXPECT_FALSE(c.is_dirty());

    // Copies own their keys: the source changed or gone leaves them whole.
    auto* source = new gmLinearCurve(c);
    gmLinearCurve copied(*source);
    // Already holds two keys, which the assignment has to replace rather than add to.
    gmLinearCurve assigned = ramp(gmLinearCurve::BOUND_CLAMP, gmLinearCurve::BOUND_CLAMP);
    assigned = *source;
    source->clear_after(-1.0);
    source->insert(-5.0, 9.0);
    *source = ramp(gmLinearCurve::BOUND_CLAMP, gmLinearCurve::BOUND_CLAMP);
    EXPECT_EQ(walk(*source), (std::vector<KeyPair>{{0.0, 0.0}, {1.0, 10.0}})) << what;
    delete source;
    EXPECT_EQ(walk(copied), expected) << what;
    EXPECT_EQ(walk(assigned), expected) << what;
    expect_values(assigned, expected, what + " assigned");

    // Cut after the step, then grown again past where it was.
    copied.evaluate(1e9);  // leaves the cursor on the tail
    // The cut lies between step and step + 2, so both keys at the step survive.
    copied.clear_after(step + 0.5);
    // Indices 0 to n / 2 plus the step's second key remain; for n = 5 that is four entries.
    expected.resize(size_t(n / 2 + 2));
    EXPECT_EQ(walk(copied), expected) << what;
    for (int i = 0; i < 6; ++i) {
      // Starting at step + 2 keeps the spacing of 2 that the midpoint checks depend on.
      const KeyPair key{step + 2.0 * (i + 1), double(i)};
      copied.insert(key.param, key.value);
      expected.push_back(key);
    }
    EXPECT_EQ(walk(copied), expected) << what;
    expect_values(copied, expected, what + " cut and grown");

    copied.clear();
    EXPECT_EQ(copied.get_head(), nullptr);
    EXPECT_EQ(copied.get_tail(), nullptr);
    copied.insert(3.0, 1.0);
    EXPECT_EQ(walk(copied), (std::vector<KeyPair>{{3.0, 1.0}})) << what;
    EXPECT_EQ(copied.evaluate(10.0), 1.0);
  }
}

// Past its last key a clamped curve answers the tail's value; each change to the keys or the
// tail mode after such an answer must show in the next one.
TEST(GmLinearCurveTest, PastTheTailEachChangeToTheCurveShowsAtOnce) {
  using M = gmLinearCurve::BoundMode;
  struct Row {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(gmLinearCurve& c);
    double t;
    double value;
    bool out_of_range = false;
  };
  // The expected values follow from the ramp's keys (0, 0) and (1, 10). With a key added at (4,
  // 30), t = 2.5 is halfway along the new span and gives 20.
  const std::vector<Row> rows = {
      {"unchanged", [](gmLinearCurve&) {}, 5.0, 10.0},
      {"a later key", [](gmLinearCurve& c) { c.insert(4.0, 30.0); }, 5.0, 30.0},
      {"a later key, between", [](gmLinearCurve& c) { c.insert(4.0, 30.0); }, 2.5, 20.0},
      {"an earlier key", [](gmLinearCurve& c) { c.insert(0.5, 7.0); }, 5.0, 10.0},
      {"the tail cut off", [](gmLinearCurve& c) { c.clear_after(0.5); }, 5.0, 0.0},
      {"cleared", [](gmLinearCurve& c) { c.clear(); }, 5.0, 0.0, true},
      {"cleared and refilled", [](gmLinearCurve& c) { c.clear(); c.insert(2.0, 3.0); }, 5.0, 3.0},
      {"tail value changed through find",
       [](gmLinearCurve& c) { c.find(9.0)->value = 40.0; }, 5.0, 40.0},
      {"tail extrapolated", [](gmLinearCurve& c) { c.tail_bound_mode = M::BOUND_EXTRAPOLATE; },
       2.0, 20.0},
      {"tail cycles", [](gmLinearCurve& c) { c.tail_bound_mode = M::BOUND_CYCLE; }, 1.5, 5.0},
      {"assigned another", [](gmLinearCurve& c) { c = ramp(M::BOUND_CLAMP, M::BOUND_CLAMP);
                                                 c.insert(3.0, -2.0); }, 5.0, -2.0},
      // A key that is not a number goes first and stops every search: the head answers.
      {"a key that is not a number", [](gmLinearCurve& c) { c.insert(std::nan(""), 50.0); },
       5.0, 50.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gmLinearCurve c = ramp(M::BOUND_CLAMP, M::BOUND_CLAMP);
    // Two answers past the tail come first, so anything the curve remembers from them is in place
    // when the change is made.
    ASSERT_EQ(c.evaluate(3.0), 10.0);
    ASSERT_EQ(c.evaluate(6.0), 10.0);
    row.change(c);
    bool out_of_range = !row.out_of_range;
    EXPECT_EQ(c.evaluate(row.t, &out_of_range), row.value);
    EXPECT_EQ(out_of_range, row.out_of_range);
    // Asking again shows that the answer also holds on a repeated call, and that the flag argument
    // can be left out.
    EXPECT_EQ(c.evaluate(row.t), row.value);
    // A copy answers the same.
    gmLinearCurve copy(c);
    EXPECT_EQ(copy.evaluate(row.t), row.value);
  }
}

// The scene actions that need no OpenGL.
#include "render/gm_sa.h"

#include <gtest/gtest.h>

#include "gm/gm_lines.h"
#include "gm/gm_sn.h"
#include "gm/gm_sn_shape.h"
#include "gm/gm_sphere.h"

namespace {

// Starts from the identity, so only the offset passed to setl4 differs from it.
GmMat translation(float x, float y, float z) {
  GmMat m;
  m.identity();
  m.setl4(x, y, z, 1);
  return m;
}

// An editor that returns a fixed answer, counts its calls and keeps the ray start it was given, so
// a test can tell who was asked and in which frame.
struct Handler : GmSnEditor {
  explicit Handler(int answer) : answer(answer) {}
  int handle_event(const GmEvent& e) override {
    seen = e.ray_a;
    calls++;
    return answer;
  }
  int answer;
  int calls = 0;
  GmVec seen;
};

}  // namespace

TEST(GmSaTest, BoundingBoxFollowsMatricesAndSeparators) {
  GmSnGroup root;
  root.add(new GmSnMatrix(translation(10, 0, 0)));
  root.add(new GmSnShape<GmSphere>);
  GmSaBBox bbox;
  bbox.apply(&root);
  // The sphere spans -1 to 1 on each axis, and the matrix before it moves it by 10 on x, giving 9
  // to 11.
  EXPECT_EQ(bbox.get().a, GmVec(9, -1, -1));
  EXPECT_EQ(bbox.get().b, GmVec(11, 1, 1));
  root.visible(false);
  // The same action is applied again, so it must begin from an empty box instead of growing the
  // previous one.
  bbox.apply(&root);
  EXPECT_TRUE(bbox.get().empty());

  // A separator keeps its matrices from the nodes after it; a plain group does not.
  for (bool separator : {true, false}) {
    GmSnGroup top;
    auto* inner = new GmSnGroup;
    inner->separator(separator);
    inner->add(new GmSnMatrix(translation(5, 0, 0)));
    top.add(inner);
    top.add(new GmSnShape<GmSphere>);
    bbox.apply(&top);
    // With the separator the sphere stays at the origin and its lowest x is 0 - 1 = -1. Without it
    // the 5 carries over: 5 - 1 = 4.
    EXPECT_EQ(bbox.get().a.x, separator ? -1.0f : 4.0f) << separator;
  }
}

TEST(GmSaTest, EventsStopAtTheFirstEditorThatUsesThem) {
  GmSnGroup root;
  // The three answers differ, so the result identifies the editor that gave it.
  auto* hidden = new Handler(7);
  hidden->visible(false);
  auto* first = new Handler(3);
  // Moves this editor by 1 on x, so the event's point (1, 2, 3) should reach it as (0, 2, 3).
  first->mat() = translation(1, 0, 0);
  auto* second = new Handler(5);
  root.add(hidden);
  root.add(first);
  root.add(second);
  GmEvent e;
  e.ray_a = GmVec(1, 2, 3);
  GmSaEvent action(e);
  action.apply(&root);
  EXPECT_EQ(action.result(), 3);
  EXPECT_EQ(hidden->calls, 0);
  EXPECT_EQ(second->calls, 0);
  EXPECT_EQ(first->seen, GmVec(0, 2, 3));  // in the editor's own frame
}

TEST(GmSaTest, RenderModesAreOverriddenAndRestoredWhereAllowed) {
  GmSnGroup root;
  auto* free_shape = new GmSnShape<GmLines>;
  auto* fixed = new GmSnShape<GmLines>;
  // Starting from 2 rather than the default 0 distinguishes a true restore from a plain reset.
  free_shape->render_mode(2);
  fixed->can_override_render_mode(false);
  root.add(free_shape);
  root.add(fixed);
  GmSaRenderMode over(3);
  over.apply(&root);
  EXPECT_EQ(free_shape->render_mode(), 3);
  EXPECT_EQ(fixed->render_mode(), 0);
  // A separate action built without a mode does the restoring, and it is given nothing from the
  // first one.
  GmSaRenderMode restore;
  restore.apply(&root);
  EXPECT_EQ(free_shape->render_mode(), 2);
}

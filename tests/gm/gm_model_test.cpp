#include "gm/gm_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gm/gm_input.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"
#include "support/scratch_dir.h"

TEST(GmModelTest, KeepsTextThroughLoadSaveAndMerge) {
  GmModel m;
  EXPECT_TRUE(m.empty());
  GmInput empty("", 0);
  EXPECT_FALSE(m.load(empty));
  GmInput in("vertices 3\nfaces 1", 0);
  ASSERT_TRUE(m.load(in));
  EXPECT_FALSE(m.empty());
  GmModel other;
  GmInput in2("faces 2\n", 0);
  ASSERT_TRUE(other.load(in2));
  m.add_model(other);
  GmString s;
  GmOutput out(s);
  m.save(out);
  EXPECT_STREQ(s, "vertices 3\nfaces 1\nfaces 2\n");
}

TEST(GmModelTest, ImportsObjTextAndAccumulatesTransformations) {
  GmModel m;
  EXPECT_FALSE(m.import_obj("/nonexistent/model.obj"));
  EXPECT_FALSE(m.import_obj(nullptr));
  const ScratchDir scratch("gm_model_test");
  const std::string path = scratch.file("model.obj");
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("v 0 0 0\n", f);
  fclose(f);
  ASSERT_TRUE(m.import_obj(path.c_str()));
  EXPECT_EQ(m.text(), "v 0 0 0\n");

  GmMat a, b;
  a.translation(1, 0, 0);
  b.rotz(1.0f);
  m.apply_transformation(a);
  m.apply_transformation(b);
  const GmMat expected = a * b;
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(m.transformation()[i], expected[i]);
}

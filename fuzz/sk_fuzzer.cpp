// The .sk skeleton reader, then the skeleton's matrices and the .sk writer, whose text must
// read back into the same joint tree. Every joint read belongs to the tree, except those the
// older joint-list form leaves without a parent (which the writer, going from the root, drops).
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gm/gm_input.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_skeleton.h"

namespace {

// The joints of the tree, depth first from the root, with a bracket per level.
std::string treeNames(const SkSkeleton& skeleton, size_t* count = nullptr) {
  std::string names;
  if (count) *count = 0;
  std::vector<const SkJoint*> pending = {skeleton.root()};
  while (!pending.empty()) {
    const SkJoint* joint = pending.back();
    pending.pop_back();
    if (!joint) {
      names += "]";
      continue;
    }
    names += "[" + joint->name();
    if (count) ++*count;
    pending.push_back(nullptr);
    for (auto it = joint->children().rbegin(); it != joint->children().rend(); ++it)
      pending.push_back(*it);
  }
  return names;
}

// Loads text into a new skeleton; null when the reader refuses it.
SkSkeleton* loadSkeleton(const char* text) {
  GmInput in(text, 0);
  auto* skeleton = new SkSkeleton;
  skeleton->ref();
  if (skeleton->loadSk(in, 1.0)) return skeleton;
  skeleton->unref();
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzzText(data, size);
  SkSkeleton* skeleton = loadSkeleton(text.c_str());
  if (!skeleton) return 0;
  skeleton->update_global_matrices();
  size_t inTree = 0;
  const std::string tree = treeNames(*skeleton, &inTree);
  if (inTree != skeleton->joints().size() && strcasestr(text.c_str(), "joint_list") == nullptr)
    fuzzFail("joints read outside the tree", tree);
  GmString saved;
  GmOutput out(saved);
  if (skeleton->save(out)) {
    SkSkeleton* again = loadSkeleton(saved);
    if (!again) fuzzFail("the written .sk text does not read back", static_cast<const char*>(saved));
    if (treeNames(*again) != tree)
      fuzzFail("the written .sk text reads back other joints",
               tree + " became " + treeNames(*again) + " through\n" +
                   static_cast<const char*>(saved));
    again->unref();
  }
  skeleton->unref();
  return 0;
}

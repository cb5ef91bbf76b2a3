#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/gm.h"
#include "gm/gm_mat.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"

class SkJoint;

// One joint of an IK tree, copied from a skeleton subtree. The node keeps rotations of its own
// ("columns") so that solving never writes into the skeleton: callers copy rotations in from
// the skeleton or a channel buffer and the results out again.
class AVATERA_API MeCtIKTreeNode {
 public:
  static constexpr int kColumns = 5;
  // The conventional use of the columns.
  enum Column {
    ColumnSolverStart = 0,  // what the Jacobian solver measures its step from
    ColumnReference = 1,    // the incoming pose, which the null-space pass pulls toward
    ColumnInitial = 2,      // the pose when solving began
    ColumnWorking = 3,      // the working rotation and the result
    ColumnSpare = 4,
  };

  MeCtIKTreeNode() = default;
  MeCtIKTreeNode(const MeCtIKTreeNode&) = delete;
  MeCtIKTreeNode& operator=(const MeCtIKTreeNode&) = delete;

  // The joint's fixed rotation in front of a column: leading rotation times pre-rotation
  // (identity without a joint). The post-rotation is not part of an IK tree.
  GmQuat fixedRotation() const;

  int nodeIndex = 0;
  // Position in the scenario's valid-node list; -1 when no constraint chain moves the node.
  int validIndex = -1;
  // Depth below the tree root (0).
  int level = 0;
  std::string name;
  MeCtIKTreeNode* parent = nullptr;
  MeCtIKTreeNode* child = nullptr;    // the first child
  MeCtIKTreeNode* sibling = nullptr;  // the next child of the parent
  // Scratch mark of the CCD solver.
  bool visited = false;
  // The solvers never move a node that is not active.
  bool active = true;
  // The last targets the constraint controller assigned to this node.
  GmVec targetPosition;
  GmQuat targetRotation = GmQuat(GmVec(0.0f, 1.5f, 0.0f));
  // Source of the name, offset and fixed rotations; owned by the skeleton.
  SkJoint* joint = nullptr;
  // Limit angles for callers that want them; the solvers do not consult them.
  float limits[6] = {0.3f * GM_PIF, 0.3f * GM_PIF, 0.3f * GM_PIF,
                     0.3f * GM_PIF, 0.3f * GM_PIF, -0.3f * GM_PIF};
  float spareLimits[3] = {0.0f, 0.0f, 0.0f};
  // World transform, computed by MeCtIKTreeScenario::updateGlobalMat.
  GmMat gmat;
  GmQuat columns[kColumns];

  // What gmat was last computed from, so that updateGlobalMat recomputes only the nodes whose
  // rotation, offset or parent changed: a solver round moves a few chains of a whole body.
  // poseStamp is 0 until the first computation and changes with every one.
  // The inputs are the column's rotation, the joint's base and pre-rotation, and the offset.
  GmQuat poseColumn;
  GmQuat poseBase;
  GmQuat posePrerot;
  GmVec poseOffset;
  unsigned long long poseStamp = 0;
  unsigned long long poseParentStamp = 0;
  // The joint's fixed rotation and offset as MeCtIKTreeScenario::holdJoints read them.
  GmQuat heldFixed;
  GmVec heldOffset;
};

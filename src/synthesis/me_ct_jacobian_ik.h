#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_linear_algebra.h"
#include "gm/gm_mat.h"
#include "gm/gm_vec.h"
#include "synthesis/me_ct_ik_effector_constraint.h"
#include "synthesis/me_ct_ik_interface.h"

class EffectorConstraint;
class MeCtIKTreeNode;

// Damped least-squares IK: one step per call toward every position and rotation constraint,
// over three rotational degrees of freedom of each valid node, followed by a pull of every
// joint toward its reference rotation (column 1) in the null space of the constraints. The
// step is measured from column 0 and added to column 3; callers that copy column 3 back into
// column 0 after each call converge over successive calls (frames).
class AVATERA_API MeCtJacobianIK : public MeCtIKInterface {
 public:
  MeCtJacobianIK();

  // Reads and writes only the scenario's nodes: global matrices, valid nodes and column 3.
  // The matrices brought up to date (from column 0) are the whole tree's; while the scenario
  // holds its joints, only those of the nodes from the root to each effector, which are all
  // the step reads: a caller that reads others walks the tree itself.
  // A singular system (a rotation constraint whose chain cannot turn it, or no damping on a
  // chain that cannot reach) skips the whole step, with a log line when it starts.
  bool update(MeCtIKTreeScenario& scenario) override;

  // Added to the position rows' diagonal of J J^T when solving for the step.
  double damping() const { return _damping; }
  void setDamping(double d) { _damping = d; }
  // The null-space projector's pseudo-inverse is damped by damping x this on the position rows.
  double projectorDampingFactor() const { return _projectorDampingFactor; }
  void setProjectorDampingFactor(double f) { _projectorDampingFactor = f; }
  // A longer position error is shortened to this length (skeleton units) before solving.
  float maxPositionError() const { return _maxPositionError; }
  void setMaxPositionError(float e) { _maxPositionError = e; }
  bool nullSpacePass() const { return _nullSpacePass; }
  void setNullSpacePass(bool on) { _nullSpacePass = on; }

  // The last step's system: rows 3c..3c+2 for the c-th position constraint, then three per
  // rotation constraint (each map in its order, constraints without an effector node left
  // out); columns 3v..3v+2 for the valid node v.
  const GmDenseMatrix& jacobian() const { return _jacobian; }
  const std::vector<double>& error() const { return _error; }
  const std::vector<double>& step() const { return _step; }

 private:
  struct Row {
    EffectorConstraint* constraint;
    const MeCtIKTreeNode* effector;
    size_t firstLink;  // the valid nodes of its chain in _links
    size_t linkCount;
  };
  // A valid node of a constraint's chain: its weight in the step and the matrix of its joint's
  // fixed rotation.
  struct Link {
    const MeCtIKTreeNode* node;
    double weight;
    GmMat fixed;
  };

  void resize(size_t rows, size_t columns, size_t nodes);
  // The error, shortened to maxLength when longer, into rows first to first + 2.
  void setError(size_t first, GmVec e, float maxLength);
  // The rows first to first + 2 of the node's column for the axis, in J's storage.
  double* entries(size_t first, const MeCtIKTreeNode& node, int axis);
  // The rows and links of the scenario's constraints, found by name.
  void collectRows(const MeCtIKTreeScenario& scenario);
  // Calls visit(node, weight, frame) for the row's links; frame's rows 0 to 2 are the world
  // directions of the node's rotation axes.
  template <class Visit>
  void forEachLink(const Row& row, Visit visit) const;
  void fillPositionRows(size_t first, const Row& row);
  void fillRotationRows(size_t first, const Row& row);
  bool solve(size_t positionRows);
  // The same for a system of N rows.
  template <size_t N>
  bool solveFixed(size_t positionRows);
  void pullTowardReference(MeCtIKTreeScenario& scenario);
  // Logs a failure when it begins, not on every frame it lasts.
  void reportFailure(bool failed, const char* what);

  double _damping = 150.0;
  double _projectorDampingFactor = 0.01;
  float _maxPositionError = 10.0f;
  bool _nullSpacePass = true;

  std::vector<Row> _rows;  // position constraints first, then rotation constraints
  std::vector<Link> _links;
  // The nodes from the root to each effector, each after its parent.
  std::vector<MeCtIKTreeNode*> _path;
  size_t _positionConstraintCount = 0;
  size_t _missingCount = 0;  // constraints without an effector node
  // The hold and maps the rows were collected for: within one hold of the scenario they
  // stand, and each round of a solve skips the lookups by name.
  unsigned long long _rowsHold = 0;
  const MeCtIKConstraintMap* _rowsPositions = nullptr;
  const MeCtIKConstraintMap* _rowsRotations = nullptr;
  // Work storage, resized only when the constraint or valid-node count changes.
  GmDenseMatrix _jacobian;          // J, 3C x 3V
  GmDenseMatrix _normal;            // J J^T + projector damping, factored in place
  GmDenseMatrix _damped;            // J J^T + damping, factored in place
  GmDenseMatrix _projected;         // X = (J J^T + projector damping)^-1 J: the transposed J+
  std::vector<double> _error;       // e, 3C
  std::vector<double> _solved;      // (J J^T + damping)^-1 e
  std::vector<double> _step;        // J^T (J J^T + damping)^-1 e, 3V
  std::vector<double> _pull;        // z, 3V
  std::vector<double> _pullRows;    // X z, 3C
  std::vector<double> _projectedPull;  // J^T X z, 3V
  std::vector<double> _increments;  // three per node of the tree
  std::vector<int> _pivots;
  bool _failing = false;
  bool _missingReported = false;
};

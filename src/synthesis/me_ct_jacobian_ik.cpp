#include "synthesis/me_ct_jacobian_ik.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "gm/gm_mat.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "gm/kcom_log.h"
#include "synthesis/me_ct_ik_effector_constraint.h"
#include "synthesis/me_ct_ik_tree_node.h"
#include "synthesis/me_ct_ik_tree_scenario.h"

namespace {

// Twist joints of the shoulder girdle and forearm: they stay in their chains (the null-space
// pass still turns them) but the step does not use them.
bool unweighted_joint(const std::string& name) {
  return name == "r_acromioclavicular" || name == "l_acromioclavicular" || name == "r_forearm" ||
         name == "l_forearm";
}

// Rotation errors are taken at 90 % and at most 0.3 radian per step, which keeps the
// undamped rotation rows from overshooting.
const float kRotationErrorGain = 0.9f;
const float kMaxRotationError = 0.3f;
// The null-space pull turns a joint at most this far (radians) per step.
const float kMaxPull = 0.1f;
// A pull shorter than this (radians) is rounding noise.
const float kSettled = 1e-6f;

// A x = b for the N x N column-major a and nrhs columns of b, in place: elimination with
// partial pivoting (the first largest entry of a column is the pivot) and the two
// substitutions, refusing what solveInPlace refuses (an entry that is not finite, a pivot of
// rounding size, a result that is not finite). The same operations in the same order as
// solveInPlace, so the same floats, with the order known to the compiler.
template <size_t N>
bool solve_fixed(double* a, double* b, size_t nrhs) {
  double largest = 0.0;
  for (size_t i = 0; i < N * N; i++) {
    if (!std::isfinite(a[i])) return false;
    largest = std::fmax(largest, std::fabs(a[i]));
  }
  if (largest == 0.0) return false;
  for (size_t k = 0; k < N; k++) {
    size_t pivot = k;
    double size = std::fabs(a[k * N + k]);
    for (size_t i = k + 1; i < N; i++)
      if (std::fabs(a[k * N + i]) > size) {
        size = std::fabs(a[k * N + i]);
        pivot = i;
      }
    if (size == 0.0) return false;
    if (pivot != k) {
      for (size_t c = 0; c < N; c++) std::swap(a[c * N + k], a[c * N + pivot]);
      for (size_t c = 0; c < nrhs; c++) std::swap(b[c * N + k], b[c * N + pivot]);
    }
    const double reciprocal = 1.0 / a[k * N + k];
    for (size_t i = k + 1; i < N; i++) a[k * N + i] *= reciprocal;
    for (size_t c = k + 1; c < N; c++) {
      const double u = a[c * N + k];
      if (u == 0.0) continue;
      for (size_t i = k + 1; i < N; i++) a[c * N + i] -= a[k * N + i] * u;
    }
  }
  for (double* x = b; x < b + N * nrhs; x += N) {
    for (size_t c = 0; c < N; c++)
      for (size_t i = c + 1; i < N; i++) x[i] -= a[c * N + i] * x[c];
    for (size_t c = N; c-- > 0;) {
      x[c] /= a[c * N + c];
      for (size_t i = 0; i < c; i++) x[i] -= a[c * N + i] * x[c];
    }
  }
  const double tiny = double(N) * DBL_EPSILON * largest;
  for (size_t i = 0; i < N; i++)
    if (std::fabs(a[i * N + i]) <= tiny) return false;
  for (size_t i = 0; i < N * nrhs; i++)
    if (!std::isfinite(b[i])) return false;
  return true;
}

}  // namespace

MeCtJacobianIK::MeCtJacobianIK() = default;

void MeCtJacobianIK::reportFailure(bool failed, const char* what) {
  if (failed && !_failing)
    LOG("WARNING: MeCtJacobianIK::update: %s; the step is skipped until it is solvable", what);
  _failing = failed;
}

void MeCtJacobianIK::resize(size_t rows, size_t columns, size_t nodes) {
  if (_jacobian.size1() != rows || _jacobian.size2() != columns) {
    _jacobian.resize(rows, columns, false);
    _normal.resize(rows, rows, false);
    _damped.resize(rows, rows, false);
    _projected.resize(rows, columns, false);
  }
  _error.resize(rows);
  _solved.resize(rows);
  _step.resize(columns);
  _pull.resize(columns);
  _pullRows.resize(rows);
  _projectedPull.resize(columns);
  _increments.resize(3 * nodes);
}

void MeCtJacobianIK::setError(size_t first, GmVec e, float maxLength) {
  const float length = e.norm();
  if (length > maxLength) e *= maxLength / length;
  _error[first] = e.x;
  _error[first + 1] = e.y;
  _error[first + 2] = e.z;
}

double* MeCtJacobianIK::entries(size_t first, const MeCtIKTreeNode& node, int axis) {
  const size_t column = 3 * size_t(node.validIndex) + size_t(axis);
  return _jacobian.data().begin() + column * _jacobian.size1() + first;
}

void MeCtJacobianIK::collectRows(const MeCtIKTreeScenario& scenario) {
  _rows.clear();
  _links.clear();
  _path.clear();
  _missingCount = 0;
  // Constraints on joints outside the tree have no rows.
  auto addRows = [&](const MeCtIKConstraintMap* map) {
    if (!map) return;
    for (const auto& entry : *map) {
      const EffectorConstraint* constraint = entry.second;
      MeCtIKTreeNode* effector = constraint ? scenario.findNode(constraint->effectorName) : nullptr;
      if (!effector) {
        _missingCount++;
        continue;
      }
      // Up to the first node another effector's path has, then root first.
      const size_t known = _path.size();
      for (MeCtIKTreeNode* n = effector;
           n && std::find(_path.begin(), _path.begin() + std::ptrdiff_t(known), n) ==
                    _path.begin() + std::ptrdiff_t(known);
           n = n->parent)
        _path.push_back(n);
      std::reverse(_path.begin() + std::ptrdiff_t(known), _path.end());
      Row row{entry.second, effector, _links.size(), 0};
      // The valid nodes of the chain from the effector's parent up to and including the node
      // named by the root name.
      if (effector->name != constraint->rootName)
        for (const MeCtIKTreeNode* n = effector->parent; n && n->parent; n = n->parent) {
          if (n->validIndex >= 0) {
            Link link{n, unweighted_joint(n->name) ? 0.0 : 1.0, GmMat(GmMat::NotInitialized)};
            scenario.fixedRotation(*n).get_mat(link.fixed);
            _links.push_back(link);
          }
          if (n->name == constraint->rootName) break;
        }
      row.linkCount = _links.size() - row.firstLink;
      _rows.push_back(row);
    }
  };
  addRows(scenario.positionConstraints());
  _positionConstraintCount = _rows.size();
  addRows(scenario.rotationConstraints());
}

template <class Visit>
void MeCtJacobianIK::forEachLink(const Row& row, Visit visit) const {
  for (size_t i = row.firstLink; i < row.firstLink + row.linkCount; i++) {
    const Link& link = _links[i];
    GmMat frame(GmMat::NotInitialized);
    frame.mult(link.fixed, link.node->parent->gmat);
    visit(*link.node, link.weight, frame);
  }
}

void MeCtJacobianIK::fillPositionRows(size_t first, const Row& row) {
  const GmVec effector = row.effector->gmat.get_translation();
  setError(first, row.constraint->getPosTarget() - effector, _maxPositionError);
  forEachLink(row, [&](const MeCtIKTreeNode& n, double weight, const GmMat& frame) {
                        const GmVec r = effector - n.gmat.get_translation();
                        for (int k = 0; k < 3; k++) {
                          const GmVec dp = cross(GmVec(frame(k, 0), frame(k, 1), frame(k, 2)), r);
                          double* J = entries(first, n, k);
                          J[0] = weight * dp.x;
                          J[1] = weight * dp.y;
                          J[2] = weight * dp.z;
                        }
                      });
}

void MeCtJacobianIK::fillRotationRows(size_t first, const Row& row) {
  // The rotation still to go, in world axes: target = current, then the difference.
  const GmQuat current(row.effector->gmat);
  GmQuat difference = row.constraint->getRotTarget() * current.inverse();
  difference.normalize();
  setError(first, difference.axisAngle() * kRotationErrorGain, kMaxRotationError);
  forEachLink(row, [&](const MeCtIKTreeNode& n, double weight, const GmMat& frame) {
                        for (int k = 0; k < 3; k++) {
                          double* J = entries(first, n, k);
                          for (int m = 0; m < 3; m++) J[m] = weight * frame(k, m);
                        }
                      });
}

template <size_t N>
bool MeCtJacobianIK::solveFixed(size_t positionRows) {
  const size_t columns = _jacobian.size2();
  const double* J = _jacobian.data().begin();
  // J J^T: entry (i, j) sums J(i, l) J(j, l) over l in order, as the general product does.
  double normal[N * N], damped[N * N];
  for (size_t j = 0; j < N; j++)
    for (size_t i = 0; i <= j; i++) {
      double sum = 0.0;
      for (size_t l = 0; l < columns; l++) sum += J[l * N + i] * J[l * N + j];
      normal[j * N + i] = normal[i * N + j] = sum;
    }
  std::copy(normal, normal + N * N, damped);
  for (size_t i = 0; i < positionRows; i++) {
    damped[i * N + i] += _damping;
    normal[i * N + i] += _damping * _projectorDampingFactor;
  }
  std::copy(_error.begin(), _error.end(), _solved.begin());
  if (!solve_fixed<N>(damped, _solved.data(), 1)) return false;
  double* X = _projected.data().begin();
  std::copy(J, J + N * columns, X);
  if (!solve_fixed<N>(normal, X, columns)) return false;
  for (size_t i = 0; i < columns; i++) {
    double sum = 0.0;
    for (size_t l = 0; l < N; l++) sum += J[i * N + l] * _solved[l];
    _step[i] = sum;
  }
  return true;
}

bool MeCtJacobianIK::solve(size_t positionRows) {
  // One position constraint, or one and a rotation constraint: the usual systems, of an order
  // the compiler can unroll.
  if (_jacobian.size1() == 3) return solveFixed<3>(positionRows);
  if (_jacobian.size1() == 6) return solveFixed<6>(positionRows);
  // Both systems share J J^T; the rotation rows are undamped in both.
  if (!matMultBlas(_jacobian, _jacobian, _normal, false, true)) return false;
  std::copy(_normal.data().begin(), _normal.data().end(), _damped.data().begin());
  for (size_t i = 0; i < positionRows; i++) {
    _damped(i, i) += _damping;
    _normal(i, i) += _damping * _projectorDampingFactor;
  }
  // Solving instead of inverting: b = S^-1 e and X = A^-1 J, so that J+ = Jt A^-1 = X^t
  // (A is symmetric) and J+ J = J^t X.
  _solved = _error;
  if (!solveInPlace(_damped, _solved, _pivots)) return false;
  std::copy(_jacobian.data().begin(), _jacobian.data().end(), _projected.data().begin());
  if (!solveInPlace(_normal, _projected, _pivots)) return false;
  return matVecMult(_step, _jacobian, _solved, true);
}

void MeCtJacobianIK::pullTowardReference(MeCtIKTreeScenario& scenario) {
  for (double& v : _increments) v = 0.0;
  for (MeCtIKTreeNode* node : scenario.nodes()) {
    if (!node->active) continue;
    const GmQuat& reference = node->columns[MeCtIKTreeNode::ColumnReference];
    const GmQuat& working = node->columns[MeCtIKTreeNode::ColumnWorking];
    GmVec v;
    if (reference.w != working.w || reference.x != working.x || reference.y != working.y ||
        reference.z != working.z) {
      GmQuat toward = reference * working.inverse();
      toward.normalize();
      v = toward.axisAngle();
    }
    const float length = v.norm();
    if (length > kMaxPull) v *= kMaxPull / length;
    // A node already at its reference, to rounding, is not pulled: it keeps its rotation, and
    // the matrices below it stay current.
    if (length <= kSettled) v = GmVec();
    double* slot = node->validIndex >= 0 ? &_pull[3 * size_t(node->validIndex)]
                                         : &_increments[3 * size_t(node->nodeIndex)];
    slot[0] = v.x;
    slot[1] = v.y;
    slot[2] = v.z;
  }
  // Only the part of the pull that leaves the constraints alone moves the valid nodes: N z with
  // N = I - J+ J = I - J^T X, taken as z - J^T (X z), which needs two matrix-vector products
  // where forming N would need a 3V x 3V matrix product.
  if (!matVecMult(_pullRows, _projected, _pull) ||
      !matVecMult(_projectedPull, _jacobian, _pullRows, true))
    return;
  for (const MeCtIKTreeNode* node : scenario.validNodes())
    for (int k = 0; k < 3; k++) {
      const size_t v = 3 * size_t(node->validIndex) + size_t(k);
      _increments[3 * size_t(node->nodeIndex) + size_t(k)] = _pull[v] - _projectedPull[v];
    }
  scenario.applyIncrements(_increments, false);
}

bool MeCtJacobianIK::update(MeCtIKTreeScenario& scenario) {
  MeCtIKConstraintMap* positions = scenario.positionConstraints();
  MeCtIKConstraintMap* rotations = scenario.rotationConstraints();
  const bool noPositions = !positions || positions->empty();
  const bool noRotations = !rotations || rotations->empty();
  if (noPositions && noRotations) return true;
  MeCtIKTreeNode* root = scenario.root();
  if (!root) {
    LOG("ERROR: MeCtJacobianIK::update: the IK scenario has no tree");
    return false;
  }

  scenario.updateValidNodes();

  // Within one hold the chains stand: the rows are collected once per solve, not per round.
  const unsigned long long hold = scenario.holdId();
  if (hold == 0 || hold != _rowsHold || positions != _rowsPositions || rotations != _rowsRotations) {
    collectRows(scenario);
    _rowsHold = hold;
    _rowsPositions = positions;
    _rowsRotations = rotations;
  }
  if (_missingCount > 0 && !_missingReported)
    LOG("WARNING: MeCtJacobianIK::update: %zu constraint(s) name no joint of the IK tree and are "
        "left out",
        _missingCount);
  _missingReported = _missingCount > 0;
  if (hold != 0)
    scenario.updateGlobalMat(_path, MeCtIKTreeNode::ColumnSolverStart);
  else
    scenario.updateGlobalMat(root, MeCtIKTreeNode::ColumnSolverStart);

  const size_t rows = 3 * _rows.size();
  const size_t columns = 3 * scenario.validNodes().size();
  resize(rows, columns, scenario.nodes().size());
  std::fill(_jacobian.data().begin(), _jacobian.data().end(), 0.0);
  for (size_t c = 0; c < _rows.size(); c++) {
    if (c < _positionConstraintCount)
      fillPositionRows(3 * c, _rows[c]);
    else
      fillRotationRows(3 * c, _rows[c]);
  }

  if (!solve(3 * _positionConstraintCount)) {
    reportFailure(true, "the constraint system is singular or not finite");
    return false;
  }
  if (!scenario.applyIncrements(_step, true)) {
    reportFailure(true, "the step is not finite");
    return false;
  }
  reportFailure(false, "");
  if (_nullSpacePass) pullTowardReference(scenario);
  return true;
}

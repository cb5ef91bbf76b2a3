#pragma once

#include "avatera_export.h"

class SkMotion;

// One facial action unit of a face definition: a motion for the left side, the right side, or
// one motion for both sides. The motions belong to the asset manager. A bilateral unit keeps
// its motion in both slots and has neither side flag; a sided unit has at least one side flag.
class AVATERA_API ActionUnit {
 public:
  ActionUnit() = default;
  ActionUnit(SkMotion* left, SkMotion* right, bool isLeft, bool isRight, bool isBilateral)
      : _left(left), _right(right), _isLeft(isLeft), _isRight(isRight), _isBilateral(isBilateral) {}

  SkMotion* left_motion() const { return _left; }
  SkMotion* right_motion() const { return _right; }
  void left_motion(SkMotion* motion) { _left = motion; }
  void right_motion(SkMotion* motion) { _right = motion; }

  bool is_left() const { return _isLeft; }
  bool is_right() const { return _isRight; }
  bool is_bilateral() const { return _isBilateral; }
  void set_sides(bool isLeft, bool isRight, bool isBilateral) {
    _isLeft = isLeft;
    _isRight = isRight;
    _isBilateral = isBilateral;
  }

 private:
  SkMotion* _left = nullptr;
  SkMotion* _right = nullptr;
  bool _isLeft = false;
  bool _isRight = false;
  bool _isBilateral = false;
};

#pragma once

#include "avatera_export.h"
#include "controllers/me_ct_container.h"

// A container of at most one child. It does not evaluate the child itself: the wrappers built on
// it (blend, time-shift warp) decide how.
class AVATERA_API MeCtUnary : public MeCtContainer {
 public:
  // Tells the unary's own context when the child's channel list changed.
  class Context : public MeCtContainer::Context {
   public:
    const std::string& context_type() const override;
    void child_channels_updated(MeController* controller) override;
  };

  ~MeCtUnary() override;

  int count_children() const override { return _child ? 1 : 0; }
  MeController* child(int index) const override { return index == 0 ? _child : nullptr; }
  bool remove_child(MeController* child) override;
  void controller_map_updated() override;
  SkChannelArray& controller_channels() override;
  double controller_duration() override;
  const std::string& controller_type() const override;
  void print_children(int indent) override;

  // Replaces the child (null removes it) and adopts the new one into this unary's context.
  virtual void set_child(MeController* child);
  MeController* child() const { return _child; }

 protected:
  // Takes a counted reference on the child; the concrete wrapper adds it to its context.
  MeCtUnary(MeController* child, Context* context);

 private:
  MeController* _child;
};

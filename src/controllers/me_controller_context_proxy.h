#pragma once

#include "avatera_export.h"
#include "controllers/me_controller_context.h"

// A context that answers with another context's channels, buffer layout, logger and selection.
// Without a target it shows no channels, so its controllers map every channel to -1. Only
// subclasses, which say what a child's channel change means, are instantiated.
class AVATERA_API MeControllerContextProxy : public MeControllerContext {
 public:
  MeControllerContextProxy() = default;
  ~MeControllerContextProxy() override;

  const std::string& context_type() const override;
  SkChannelArray& channels() override;
  int buffer_index(int channel) override;
  MeEvaluationLogger* evaluation_logger() override;
  std::set<int>& selected_channels() override;

  // Takes a counted reference on the new target and releases the old one.
  virtual void set_target(MeControllerContext* target);
  MeControllerContext* target() const { return _target; }

  // The process-wide empty answers given without a target; emptied at every use, so nobody can
  // leave anything in them.
  static SkChannelArray& empty_channels();
  static std::set<int>& empty_selection();

 private:
  MeControllerContext* _target = nullptr;
};

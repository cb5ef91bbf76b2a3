#pragma once

#include "avatera_export.h"
#include "gm/gm_shared_class.h"

class MeController;
class MeControllerContext;
class MeFrameData;

// Hooks around every evaluation, for an embedding application that wants to watch the tree;
// the engine itself installs none.
class AVATERA_API MeEvaluationLogger : public GmSharedClass {
 public:
  ~MeEvaluationLogger() override = default;
  virtual void context_pre_evaluate(double time, MeControllerContext& context,
                                    MeFrameData& frame) = 0;
  virtual void context_post_evaluate(double time, MeControllerContext& context,
                                     MeFrameData& frame) = 0;
  virtual void controller_pre_evaluate(double time, MeControllerContext& context,
                                       MeController& controller, MeFrameData& frame) = 0;
  virtual void controller_post_evaluate(double time, MeControllerContext& context,
                                        MeController& controller, MeFrameData& frame) = 0;
};

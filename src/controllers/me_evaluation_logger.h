#pragma once

#include <atomic>

#include "avatera_export.h"
#include "gm/gm_shared_class.h"

class MeController;
class MeControllerContext;
class MeFrameData;

// Hooks around every evaluation, for an embedding application that wants to watch the tree;
// the engine itself installs none.
class AVATERA_API MeEvaluationLogger : public GmSharedClass {
 public:
  MeEvaluationLogger() { s_live.fetch_add(1, std::memory_order_relaxed); }
  MeEvaluationLogger(const MeEvaluationLogger& other) : GmSharedClass(other) {
    s_live.fetch_add(1, std::memory_order_relaxed);
  }
  MeEvaluationLogger& operator=(const MeEvaluationLogger&) = default;
  ~MeEvaluationLogger() override { s_live.fetch_sub(1, std::memory_order_relaxed); }

  // Whether any logger exists: while none does no context can answer one, and every
  // evaluation skips asking its context chain for it.
  static bool any_exists() { return s_live.load(std::memory_order_relaxed) > 0; }

  virtual void context_pre_evaluate(double time, MeControllerContext& context,
                                    MeFrameData& frame) = 0;
  virtual void context_post_evaluate(double time, MeControllerContext& context,
                                     MeFrameData& frame) = 0;
  virtual void controller_pre_evaluate(double time, MeControllerContext& context,
                                       MeController& controller, MeFrameData& frame) = 0;
  virtual void controller_post_evaluate(double time, MeControllerContext& context,
                                        MeController& controller, MeFrameData& frame) = 0;

 private:
  static std::atomic<int> s_live;
};

#pragma once

#include <memory>
#include <set>
#include <string>

#include "avatera_export.h"
#include "gm/gm_shared_class.h"

class MeController;
class MeEvaluationLogger;
class SkChannelArray;

// Where controllers evaluate: which logical channels exist, where each one's floats lie in the
// buffer, and who watches evaluations. The tree root owns the real buffer; containers give
// their children contexts that forward to their own.
class AVATERA_API MeControllerContext : public GmSharedClass {
 public:
  MeControllerContext() = default;
  MeControllerContext(const MeControllerContext&) = delete;
  MeControllerContext& operator=(const MeControllerContext&) = delete;
  ~MeControllerContext() override = default;

  virtual const std::string& context_type() const = 0;
  // The name is made at the first use: most contexts never have one.
  virtual std::string& name();
  virtual void set_name(const std::string& name);
  virtual SkChannelArray& channels() = 0;
  // Index of the channel's first float in the buffer, -1 when it has none.
  virtual int buffer_index(int channel) = 0;
  // A controller of this context changed its channel list.
  virtual void child_channels_updated(MeController* controller) = 0;
  // May be null.
  virtual MeEvaluationLogger* evaluation_logger() = 0;
  // Indices of the channels whose joints the tree root has selected.
  virtual std::set<int>& selected_channels() = 0;
  // The only ways a controller's context pointer changes. The base keeps no list of controllers.
  virtual void add_controller(MeController* controller);
  virtual void remove_controller(MeController* controller);

 protected:
  // For contexts that keep their own controller lists (the tree root).
  static void set_controller_context(MeController* controller, MeControllerContext* context);

 private:
  std::unique_ptr<std::string> _name;
};

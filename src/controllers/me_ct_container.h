#pragma once

#include "avatera_export.h"
#include "controllers/av_controller.h"
#include "controllers/me_controller_context_proxy.h"

// Base of the controllers that own other controllers. Its children evaluate in a context of the
// container's own, which forwards to the container's context, so a deep tree writes into the one
// buffer of its root. Start, stop and remapping pass down to the children.
class AVATERA_API MeCtContainer : public AvController {
 public:
  // What a container's children see: the channels, layout, logger and selection of the
  // container's own context. Adding a child to a running container starts the child at once;
  // removing one stops it, and detaches it only when the container lets it go.
  class Context : public MeControllerContextProxy {
   public:
    // The container sets itself as owner when it is constructed with the context.
    Context() = default;

    // Null once the container has died while a child still held this context.
    MeCtContainer* container() const { return _container; }
    void container(MeCtContainer* container) { _container = container; }
    // The container's context, read through the container and not counted: the parent holds
    // the container, so a counted reference back up would keep every tree alive for ever.
    MeControllerContext* parent() const;

    SkChannelArray& channels() override;
    int buffer_index(int channel) override;
    MeEvaluationLogger* evaluation_logger() override;
    std::set<int>& selected_channels() override;
    void add_controller(MeController* controller) override;
    void remove_controller(MeController* controller) override;
    // For a dying container: a child that others still hold must not keep pointing at this
    // context, or the next context it joins would call into freed memory. Nothing is stopped.
    void release_controller(MeController* controller);
    // For a controller that has left the container: when it still points at this context it is
    // stopped and detached, so that it never calls back into the container once that is gone.
    void detach_controller(MeController* controller);

   private:
    MeCtContainer* _container = nullptr;
  };

  ~MeCtContainer() override;

  void controller_start() override;
  void controller_stop() override;
  void controller_map_updated() override;

  Context* container_context() const { return _container_context; }

 protected:
  // Takes a counted reference on the context, which the concrete container creates for itself.
  explicit MeCtContainer(Context* context);

 private:
  Context* _container_context;
};

// The simulation clock's current time: what starts and stops triggered by the controller
// framework itself use, rather than an evaluation time.
AVATERA_API double me_ct_current_time();

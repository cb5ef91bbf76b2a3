#pragma once

#include "avatera_export.h"
#include "controllers/me_frame_data.h"

// Frame data that forwards the buffer operations to another frame data (not owned), while
// answering its own context. The owner sets the target before any controller uses it.
class AVATERA_API MeFrameDataProxy : public MeFrameData {
 public:
  MeFrameDataProxy() = default;
  explicit MeFrameDataProxy(MeControllerContext* context) : _context(context) {}

  MeControllerContext* context() const override { return _context; }
  void set_context(MeControllerContext* context) { _context = context; }

  int buffer_index(int channel) const override;
  GmBuffer<float>& buffer() override;
  void channel_updated(int channel) override;
  bool is_channel_updated(int channel) const override;

  void set_target(MeFrameData* target) { _target = target; }
  MeFrameData* target() const { return _target; }

 private:
  MeControllerContext* _context = nullptr;
  MeFrameData* _target = nullptr;
};

#pragma once

#include <memory>
#include <string>

#include "avatera_export.h"
#include "controllers/av_controller.h"

class AvmPawn;

// Records what a pawn does, frame by frame, into an .skm motion: every active channel of its
// skeleton as the buffer holds them when the recorder evaluates (it sits last in the tree), with
// the base joint carried in global form, so that the recording keeps the pawn's travel. The
// buffer itself is left as the other controllers wrote it. Frames stay in memory until the
// recording is stopped and written.
class AVATERA_API MeCtMotionRecorder : public AvController {
 public:
  // Seconds between two recorded frames until a recording asks for another rate.
  static constexpr double kDefaultInterval = 0.03;

  explicit MeCtMotionRecorder(AvmPawn* pawn);

  // Builds the channel list from the asset manager's skeleton of the name (else the file name)
  // of the pawn's skeleton and finds the base joint; without such a skeleton the recorder has
  // no channels, and a recording is refused with a log line.
  void init(AvmPawn* pawn) override;

  // Starts afresh, discarding frames recorded so far. A rate that is not positive keeps the
  // interval.
  void startRecording(double frameRate);
  // Writes <fileName>.skm and registers the recording as a motion of that name. False when
  // nothing was recorded or the file could not be written; in the latter case the frames stay,
  // and a later stop with another name writes them.
  bool stopRecording(const std::string& fileName);

  bool isRecording() const { return _recording; }
  double getSampleInterval() const { return _interval; }
  const std::string& getBaseJointName() const { return _baseJointName; }

  // Recorders of one skeleton definition share one list: read-only (nothing changes a
  // controller's channels through it), and each character's copy was as large as its skeleton.
  SkChannelArray& controller_channels() override;
  bool controller_evaluate(double time, MeFrameData& frame) override;
  double controller_duration() override { return -1.0; }
  const std::string& controller_type() const override;

 private:
  void sample(double time, MeFrameData& frame);

  AvmPawn* _pawn;
  // Null while the recorder has no channels.
  std::shared_ptr<SkChannelArray> _channels;
  bool _recording = false;
  std::string _baseJointName;
  double _lastSampleTime = -1.0;
  double _startTime = -1.0;
  bool _sampled = false;
  double _interval = kDefaultInterval;
};

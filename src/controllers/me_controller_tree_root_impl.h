#pragma once

#include <set>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/tree_root_frame_data.h"
#include "gm/gm_frame_pool.h"
#include "skeleton/sk_channel_array.h"

class SkJointQuat;

class AVATERA_API MeControllerTreeRootImpl : public MeControllerTreeRoot {
 public:
  enum MapState { MapStale = 0, MapRebuilding = 1, MapValid = 2 };

  MeControllerTreeRootImpl();
  ~MeControllerTreeRootImpl() override;

  const std::string& context_type() const override;
  SkChannelArray& channels() override;
  int buffer_index(int channel) override;
  void child_channels_updated(MeController* controller) override;
  MeEvaluationLogger* evaluation_logger() override { return _logger; }
  std::set<int>& selected_channels() override { return _selected_channels; }

  void addSkeleton(const std::string& name, SkSkeleton* skeleton) override;
  void removeSkeleton(const std::string& name) override;
  void addController(MeController* controller, unsigned position) override;
  bool removeController(MeController* controller) override;
  MeController* findControllerByHandle(const std::string& handle) override;
  void removeAllSkeletons() override;
  unsigned countControllers() const override { return unsigned(_controllers.size()); }
  MeController* controllerAt(unsigned index) const override;
  void evaluate(double time) override;
  unsigned frameStamp() const override { return _frame_data.frame_stamp(); }
  MeFrameData& getFrameData() override { return _frame_data; }
  void applyBufferToAllSkeletons() override;
  void applySkeletonToBuffer() override;
  void prefetchFrameStart(int level) const override;
  void resetChannels(const SkChannelArray& layout) override;
  void setEvaluationLogger(MeEvaluationLogger* logger) override;
  void setSelectedJoints(const std::set<std::string>& names) override;
  const std::set<std::string>& getSelectedJoints() const override { return _selected_joints; }
  AvmPawn* getPawn() const override { return _pawn; }
  void setPawn(AvmPawn* pawn) override { _pawn = pawn; }
  SkSkeleton* getSkeleton() const override { return _skeleton; }

  int map_state() const { return _map_state; }
  const std::string& skeleton_name() const { return _skeleton_name; }

 private:
  friend class TreeRootFrameData;

  SkChannelArray& current_channels() { return _channel_arrays[_current_array]; }
  void rebuild_if_stale();
  void rebuild_map();
  // Lays the buffer out for the current array, keeping the values and stamps of channels the
  // previous array also had.
  void rebuild_buffer(SkChannelArray& previous);
  // Buffer into the joints or joints into the buffer; operation names the caller in the log.
  void transfer(bool to_skeleton, const char* operation);
  void build_transfer_plan();
  void build_reset_plan(const SkChannelArray& layout);

  // What a frame moves between the buffer and the joints, worked out once per layout: runs of
  // channels of one type whose floats follow each other in the buffer (a skeleton's
  // quaternions mostly do), and each channel's joint side by side, so that a frame walks these
  // two short lists instead of the channel table and the offsets apart. A channel without a
  // joint of this skeleton is a run of its own, to be reported in channel order.
  enum StepKind : unsigned char { MoveValues, ReportNoJoint, ReportOtherSkeleton };
  struct TransferRun {
    int at;  // the first channel's first float, or the channel's number when reported
    unsigned short count;  // channels moved (1 when reported)
    unsigned char type;    // an SkChannel::Type
    StepKind kind;
  };
  // A quaternion channel moves through the joint's rotation part, the line the pose pass
  // reads next; every other channel through its joint.
  union TransferStep {
    SkJoint* joint;
    SkJointQuat* rotation;
  };
  // What a plan was worked out from; it holds while all of this stays the same.
  struct PlanSource {
    const void* layout = nullptr;
    unsigned long long layout_version = 0;
    unsigned topology = 0;
    unsigned buffer_layout = 0;
    int buffer_size = -1;
    bool operator==(const PlanSource& o) const {
      return layout == o.layout && layout_version == o.layout_version && topology == o.topology &&
             buffer_layout == o.buffer_layout && buffer_size == o.buffer_size;
    }
  };
  std::vector<TransferRun, GmFramePoolAllocator<TransferRun>> _transfer_runs;
  // The moved channels' joints, run after run.
  std::vector<TransferStep, GmFramePoolAllocator<TransferStep>> _transfer_plan;
  PlanSource _transfer_source;
  // The reset as runs of channels of one kind whose floats follow each other in the buffer
  // (a skeleton's quaternions mostly do): few entries, each a fill of plain floats.
  struct ResetRun {
    int at;     // the first float
    int count;  // channels in the run
    bool quat;
  };
  std::vector<ResetRun, GmFramePoolAllocator<ResetRun>> _reset_plan;
  PlanSource _reset_source;
  // Moves on whenever the buffer is laid out again.
  unsigned _buffer_layout = 0;

  std::string _skeleton_name;
  SkSkeleton* _skeleton = nullptr;
  int _map_state = MapValid;
  // Since the map was last valid: whether the layout must be built again, else the controllers
  // whose own channels changed (remapped alone).
  bool _full_rebuild = false;
  std::vector<MeController*> _remap_only;
  SkChannelArray _channel_arrays[2];
  int _current_array = 0;
  std::vector<MeController*, GmFramePoolAllocator<MeController*>> _controllers;
  TreeRootFrameData _frame_data;
  MeEvaluationLogger* _logger = nullptr;
  std::set<std::string> _selected_joints;
  std::set<int> _selected_channels;
  AvmPawn* _pawn = nullptr;
};

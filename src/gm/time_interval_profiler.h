#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/gm_hash_map.h"

// Per-frame statistics of named time intervals, grouped by name and labelled within a group.
// Reports go to LOG, every line prefixed "TIP".

constexpr int kTipArraySize = 32;  // groups, and profiles per group, reached without search
constexpr int kTipRingSize = 64;   // longest rolling average

struct AVATERA_API tip_profile_entry_s {
  int sum_marker = -1;  // equal to the group's marker when included in the group's SUM
  int index = -1;       // in the group's profile array; -1 for an overflow profile
  int level = 0;
  std::string label;
  bool spike = false;
  bool selected = false;
  bool idle = true;
  double T = 0.0;        // start of the open mark
  double i = 0.0;        // raw interval of the frame
  int e = 0;             // events in the frame
  double mean = 0.0;
  double longest = 0.0;  // longest single interval of the frame
  double D = 0.0;        // decaying average
  double rolling_sum = 0.0;
  int r = 0;             // rolling count
  double R = 0.0;        // rolling average
  double ring[kTipRingSize] = {};
  int ring_index = 0;
};

struct AVATERA_API tip_group_entry_s {
  int sum_marker = -1;
  int index = -1;  // in the profiler's group array; -1 for an overflow group
  char name[512] = {};
  bool enable_request = false;
  bool disable_request = false;
  bool enabled = true;
  bool open = false;
  bool dangling_reported = false;
  bool spike = false;
  bool idle = true;
  int spike_count = 0;
  double i_sum = 0.0;
  double D_sum = 0.0;
  double R_sum = 0.0;
  gmHashMap<tip_profile_entry_s> profile_map;
  tip_profile_entry_s* profile_arr[kTipArraySize] = {};
  int profile_count = 0;
  int active_count = 0;
  int event_count = 0;
  tip_profile_entry_s* current = nullptr;
};

class AVATERA_API TimeIntervalProfiler : public gmHashMap<tip_group_entry_s> {
 public:
  using group_entry_s = tip_group_entry_s;
  using profile_entry_s = tip_profile_entry_s;

  // Starts bypassed, with an enable request, relative threshold 10, rolling length 64.
  TimeIntervalProfiler();
  ~TimeIntervalProfiler() override;

  // Deletes every group and profile and restores the defaults.
  void reset();

  // One frame; the time is in seconds and must advance.
  void sys_update(double time);

  // Opens a mark on the labelled profile of the group (both made on first use), closing the
  // group's open mark at the same time first. A negative time reads the real-time clock.
  // Returns 1 when a mark was opened, 0 when ignored (bypass, profiler or group disabled).
  int open_mark(const char* group_name, int level, const char* label, double time = -1.0);
  // Closes the group's open mark; the group's event count, or 0 when nothing was closed.
  int close_mark(const char* group_name, double time = -1.0);
  void accum_mark(group_entry_s* group, double time);

  void print_legend();

  // Requests for the next update. The statistics request is refused with a notice on standard
  // output while bypassed; the result tells whether it was accepted.
  bool request_print_stats();
  void request_print_report();
  void request_reinit_groups();
  void request_enable();
  void request_disable();
  // Group requests take effect at the update's close of frame; false for an unknown group.
  bool request_group_enable(const char* group_name);
  bool request_group_disable(const char* group_name);

  void set_bypass(bool bypass) { bypass_ = bypass; }
  void set_abs_threshold(double seconds, bool dynamic);
  void set_rel_threshold(double factor, bool dynamic);
  void set_sniff(double factor) { sniff_ = factor; }
  void set_avoid(double factor) { avoid_ = factor; }
  void set_decaying(double factor) { decaying_ = factor; }
  // Clamped to 1 .. 64, the size of the ring of intervals.
  void set_rolling(int length);
  void set_suppress(int level) { suppress_level_ = level; }
  void set_select(int level) { select_level_ = level; }

  bool bypass() const { return bypass_; }
  bool enabled() const { return enabled_; }
  int update_count() const { return update_count_; }
  int active_count() const { return active_count_; }
  int event_count() const { return event_count_; }
  double step() const { return step_; }
  double abs_threshold() const { return abs_threshold_; }
  double rel_threshold() const { return rel_threshold_; }
  bool dynamic_abs() const { return dynamic_abs_; }
  bool dynamic_rel() const { return dynamic_rel_; }
  double sniff() const { return sniff_; }
  double avoid() const { return avoid_; }
  double decaying() const { return decaying_; }
  int rolling() const { return rolling_; }
  int suppress() const { return suppress_level_; }
  int select() const { return select_level_; }
  int group_array_count() const { return group_count_; }
  // The frame's spike total of the last enabled update.
  int spike_total() const { return spike_total_; }

  group_entry_s* find_group(const char* name) const;
  profile_entry_s* find_profile(const char* group_name, const char* label) const;

 private:
  group_entry_s* make_group(const char* name);
  profile_entry_s* make_profile(group_entry_s* group, const char* label, int level);
  void start_frame_values(group_entry_s* group, profile_entry_s* profile);
  bool spike_test(double i, double D, double R) const;
  bool level_selected(int level) const;
  void update_profile(profile_entry_s* p);
  void reinit_group(group_entry_s* g);
  bool check_arrays();

  // Visits groups in report order: the array first, then the overflow groups in map order.
  template <class F>
  void for_each_group_report_order(F f);

  void print_stats();
  void print_profile_row(const profile_entry_s* p, const group_entry_s* g);
  void print_group_sum(const group_entry_s* g);
  void print_recent_group(group_entry_s* g);
  void print_recent_profiles(group_entry_s* g);
  void print_active_group(group_entry_s* g, bool report);

  group_entry_s* group_arr_[kTipArraySize] = {};
  int group_count_ = 0;
  int update_count_ = 0;
  int active_count_ = 0;
  int event_count_ = 0;
  bool bypass_ = false;
  bool enabled_ = false;
  double prev_time_ = 0.0;
  double step_ = 0.0;
  bool req_print_stats_ = false;
  bool req_print_report_ = false;
  bool req_reinit_ = false;
  bool req_enable_ = false;
  bool req_disable_ = false;
  bool req_pending_ = false;
  double abs_threshold_ = 0.0;
  double rel_threshold_ = 0.0;
  bool dynamic_abs_ = false;
  bool dynamic_rel_ = false;
  double sniff_ = 1.0;
  double avoid_ = 1.0;
  double decaying_ = 1.0;
  int rolling_ = 1;
  int suppress_level_ = -1;
  int select_level_ = -1;
  int spike_total_ = 0;
};

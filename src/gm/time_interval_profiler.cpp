/*
 * Measures how long labelled stretches of work take per frame, sorted into named groups, and logs
 * those that spike against their own averages. open_mark and close_mark add up intervals during
 * the frame; sys_update, called once per frame with a growing time, then closes leftover marks,
 * updates averages, tests for spikes, prints, and marks everything idle for the next frame.
 * Requests only set flags, which sys_update acts on at fixed points. The hash maps own groups and
 * profiles, while the fixed arrays beside them hold borrowed pointers in order of creation.
 */
#include "gm/time_interval_profiler.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "gm/gm_profiler_clock.h"
#include "gm/kcom_log.h"

namespace {

// A negative index marks an entry that found no room in the fixed array and is reachable through
// the hash map alone.
const char* overflow_flag(int index) { return index < 0 ? "#" : " "; }
const char* spike_line_overflow_flag(int index) { return index < 0 ? "#" : "-"; }
const char* active_flag(bool idle) { return idle ? " " : "@"; }
const char* spike_flag(bool spike) { return spike ? "*" : " "; }
const char* enabled_text(bool enabled) { return enabled ? "ENABLED" : "DISABLED"; }

// A zero or negative whole gives 0 instead of a division by zero; percent(0.002, 0.016) gives
// 12.5.
double percent(double part, double whole) { return whole > 0.0 ? 100.0 * part / whole : 0.0; }

}  // namespace

// reset() has to run first, since it overwrites every setting made below it. The profiler starts
// in bypass, so marks are ignored until that is switched off.
TimeIntervalProfiler::TimeIntervalProfiler() {
  reset();
  rel_threshold_ = 10.0;
  bypass_ = true;
  sniff_ = 0.9;
  // Set without req_pending_, so it takes effect in the first sys_update after some request has
  // raised that flag. If that request is a disable, the disable is applied second and wins.
  req_enable_ = true;
  rolling_ = kTipRingSize;
  avoid_ = 1.5;
  decaying_ = 0.95;
}

// The map's own destructor deletes the groups, and each group's map its profiles.
TimeIntervalProfiler::~TimeIntervalProfiler() = default;

// Drops all groups and puts the settings at plain values that differ from the constructor's:
// bypass off, a rolling window of one frame, and a decaying_ of 1, which holds D at its first
// non-zero value. This name hides the map's own reset(), which only rewinds its cursor.
void TimeIntervalProfiler::reset() {
  remove_all();
  // The array borrows pointers owned by the map, so it must be emptied together with it.
  for (auto& g : group_arr_) g = nullptr;
  group_count_ = 0;
  update_count_ = 0;
  active_count_ = 0;
  event_count_ = 0;
  bypass_ = false;
  enabled_ = false;
  prev_time_ = 0.0;
  step_ = 0.0;
  req_print_stats_ = req_print_report_ = req_reinit_ = false;
  req_enable_ = req_disable_ = req_pending_ = false;
  abs_threshold_ = 0.0;
  rel_threshold_ = 0.0;
  dynamic_abs_ = dynamic_rel_ = false;
  sniff_ = avoid_ = decaying_ = 1.0;
  rolling_ = 1;
  suppress_level_ = -1;
  select_level_ = -1;
  spike_total_ = 0;
}

void TimeIntervalProfiler::set_abs_threshold(double seconds, bool dynamic) {
  abs_threshold_ = seconds;
  dynamic_abs_ = dynamic;
}

void TimeIntervalProfiler::set_rel_threshold(double factor, bool dynamic) {
  rel_threshold_ = factor;
  dynamic_rel_ = dynamic;
}

// The lower limit keeps the division by p->r in update_profile away from zero, and the upper one
// keeps ring_index inside the ring.
void TimeIntervalProfiler::set_rolling(int length) {
  rolling_ = length < 1 ? 1 : (length > kTipRingSize ? kTipRingSize : length);
}

// Returns false, with no request recorded, while bypassed; otherwise the table is printed by the
// next sys_update that gets past its time check.
bool TimeIntervalProfiler::request_print_stats() {
  if (bypass_) {
    std::printf("TIP BYPASS: print request ignored\n");
    return false;
  }
  req_print_stats_ = true;
  req_pending_ = true;
  return true;
}

void TimeIntervalProfiler::request_print_report() { req_print_report_ = req_pending_ = true; }
void TimeIntervalProfiler::request_reinit_groups() { req_reinit_ = req_pending_ = true; }
void TimeIntervalProfiler::request_enable() { req_enable_ = req_pending_ = true; }
void TimeIntervalProfiler::request_disable() { req_disable_ = req_pending_ = true; }

// Works only for a group that already exists, which means one whose name has been opened before.
// The flag is read at the end of an enabled sys_update, so the change never falls in the middle of
// a frame.
bool TimeIntervalProfiler::request_group_enable(const char* group_name) {
  group_entry_s* g = find_group(group_name);
  if (!g) return false;
  g->enable_request = true;
  return true;
}

bool TimeIntervalProfiler::request_group_disable(const char* group_name) {
  group_entry_s* g = find_group(group_name);
  if (!g) return false;
  g->disable_request = true;
  return true;
}

TimeIntervalProfiler::group_entry_s* TimeIntervalProfiler::find_group(const char* name) const {
  if (!name) return nullptr;
  // Groups are stored under their name cut to the name buffer; look long names up the same way.
  constexpr size_t kMaxName = sizeof(group_entry_s::name) - 1;
  if (std::strlen(name) <= kMaxName) return lookup(name);
  return lookup(std::string(name, kMaxName).c_str());
}

TimeIntervalProfiler::profile_entry_s* TimeIntervalProfiler::find_profile(
    const char* group_name, const char* label) const {
  group_entry_s* g = find_group(group_name);
  return (g && label) ? g->profile_map.lookup(label) : nullptr;
}

// Returns the new group, the existing one with the same truncated name, or null when the map
// refuses the insert. Once inserted, the group belongs to the map and must not be deleted here.
TimeIntervalProfiler::group_entry_s* TimeIntervalProfiler::make_group(const char* name) {
  group_entry_s* g = new group_entry_s;
  std::snprintf(g->name, sizeof(g->name), "%s", name);
  // Names longer than the buffer share one entry under their truncated form.
  if (group_entry_s* existing = lookup(g->name)) {
    delete g;
    return existing;
  }
  if (insert(g->name, g, true) != 0) {
    delete g;
    return nullptr;
  }
  // Groups beyond kTipArraySize still work but live in the map alone; reports pick them up by
  // their negative index.
  if (group_count_ < kTipArraySize) {
    g->index = group_count_;
    group_arr_[group_count_++] = g;
  }
  return g;
}

// The level is fixed when the label is first opened in the group; opening it later with another
// level does not change it.
TimeIntervalProfiler::profile_entry_s* TimeIntervalProfiler::make_profile(group_entry_s* group,
                                                                           const char* label,
                                                                           int level) {
  profile_entry_s* p = new profile_entry_s;
  p->label = label;
  p->level = level;
  if (group->profile_map.insert(label, p, true) != 0) {
    delete p;
    return nullptr;
  }
  if (group->profile_count < kTipArraySize) {
    p->index = group->profile_count;
    group->profile_arr[group->profile_count++] = p;
  }
  return p;
}

// Clears last frame's numbers only when a group or profile is first used again. Until then an idle
// entry keeps the values of its last active frame, which is what the "recent" part of the report
// prints.
void TimeIntervalProfiler::start_frame_values(group_entry_s* g, profile_entry_s* p) {
  if (g->idle) {
    g->idle = false;
    g->i_sum = g->D_sum = g->R_sum = 0.0;
    g->spike_count = 0;
    g->spike = false;
    g->active_count = 0;
    g->event_count = 0;
  }
  if (p->idle) {
    p->idle = false;
    p->i = 0.0;
    p->e = 0;
    p->longest = 0.0;
    p->spike = false;
  }
}

// Starts timing a label and returns 1, or 0 if nothing was started. A negative time means "read
// the clock now". Group and profile are created on first use.
int TimeIntervalProfiler::open_mark(const char* group_name, int level, const char* label,
                                    double time) {
  if (bypass_ || !enabled_ || !group_name || !label) return 0;
  if (time < 0.0) time = gm_profiler_real_time();
  group_entry_s* g = find_group(group_name);
  if (!g) g = make_group(group_name);
  if (!g || !g->enabled) return 0;
  // A group times one label at a time, so opening a second closes the first at the same instant,
  // leaving no gap or overlap between them.
  if (g->open) close_mark(g->name, time);
  profile_entry_s* p = g->profile_map.lookup(label);
  if (!p) p = make_profile(g, label, level);
  if (!p) return 0;
  start_frame_values(g, p);
  p->T = time;
  g->current = p;
  g->open = true;
  return 1;
}

// Ends the group's open mark and returns how many marks the group has closed this frame, so 0
// means that nothing was closed.
int TimeIntervalProfiler::close_mark(const char* group_name, double time) {
  if (bypass_ || !enabled_) return 0;
  if (time < 0.0) time = gm_profiler_real_time();
  group_entry_s* g = find_group(group_name);
  if (!g || !g->enabled || !g->open) return 0;
  accum_mark(g, time);
  g->open = false;
  g->current = nullptr;
  return g->event_count;
}

// Adds one finished interval to the current profile. Marks of 2 ms and 3 ms on one label give e =
// 2, i = 5 ms and longest = 3 ms, which a report shows as M(2):60.0.
void TimeIntervalProfiler::accum_mark(group_entry_s* g, double time) {
  profile_entry_s* p = g ? g->current : nullptr;
  if (!p) {
    LOG("TimeIntervalProfiler::accum_mark ERR: no current profile");
    return;
  }
  // Both tests must come before the increments they guard: a count still at zero shows that this
  // is the group's or the profile's first mark this frame, so each is counted as active once.
  if (g->active_count == 0) active_count_++;
  if (p->e == 0) g->active_count++;
  const double dt = time - p->T;
  if (dt < 0.0) LOG("TimeIntervalProfiler::accum_mark WARN: negative dt: %f\n", dt);
  if (dt > p->longest) p->longest = dt;
  p->e++;
  p->i += dt;
  g->event_count++;
  event_count_++;
}

// An interval spikes if it exceeds the absolute limit (0 turns that test off) or is more than
// rel_threshold_ times either average. The averages already include the current frame: with factor
// 10, decaying_ 0.95, an old D of 1 ms and an interval of 30 ms, D becomes 2.45 ms, and 30 exceeds
// 24.5.
bool TimeIntervalProfiler::spike_test(double i, double D, double R) const {
  if (abs_threshold_ > 0.0 && abs_threshold_ < i) return true;
  if (D * rel_threshold_ < i) return true;
  return R * rel_threshold_ < i;
}

// With both settings at -1, levels from 0 up are selected. A suppress level of 2 leaves 3 and
// above; a select level of 4 leaves only 4. If both are 0 or more, nothing is selected.
bool TimeIntervalProfiler::level_selected(int level) const {
  return (select_level_ < 0 && level > suppress_level_) ||
         (suppress_level_ < 0 && select_level_ >= 0 && level == select_level_);
}

// Runs once per frame for a profile that was used in it, so frames without the label do not pull
// its averages down.
void TimeIntervalProfiler::update_profile(profile_entry_s* p) {
  p->mean = p->e > 0 ? p->i / p->e : 0.0;
  // A zero D takes the interval as it is, so the average does not have to climb slowly from
  // nothing.
  p->D = p->D == 0.0 ? p->i : (1.0 - decaying_) * p->i + decaying_ * p->D;
  p->rolling_sum += p->i;
  if (p->r < rolling_) {
    p->r++;
  } else {
    // The oldest value must leave the sum before its slot is overwritten below. With a window of 3
    // and intervals 1, 2, 3, 4, the sum goes from 6 to 6 + 4 - 1 = 9 and R is 3.
    p->rolling_sum -= p->ring[p->ring_index];
  }
  p->ring[p->ring_index] = p->i;
  p->ring_index++;
  if (p->ring_index >= rolling_) p->ring_index = 0;
  p->R = p->rolling_sum / p->r;
}

void TimeIntervalProfiler::reinit_group(group_entry_s* g) {
  g->sum_marker = -1;
  // The group stays enabled or disabled: re-initialising clears statistics, not settings.
  g->enable_request = g->disable_request = false;
  g->open = g->dangling_reported = g->spike = false;
  g->idle = true;
  g->spike_count = 0;
  g->i_sum = g->D_sum = g->R_sum = 0.0;
  g->profile_map.remove_all();
  // These pointers refer to profiles the map has just let go of, so neither they nor `current` may
  // outlive remove_all.
  for (auto& p : g->profile_arr) p = nullptr;
  g->profile_count = 0;
  g->active_count = 0;
  g->event_count = 0;
  g->current = nullptr;
}

// Visits groups in order of creation, then those that did not fit the array. The map has a single
// cursor, so the callback must not walk the group map itself.
template <class F>
void TimeIntervalProfiler::for_each_group_report_order(F f) {
  for (int k = 0; k < group_count_; k++) f(group_arr_[k]);
  // The qualified name matters: a bare reset() would call this class's own and remove every group.
  gmHashMapBase::reset();
  while (group_entry_s* g = next()) {
    if (g->index < 0) f(g);
  }
  gmHashMapBase::reset();
}

bool TimeIntervalProfiler::check_arrays() {
  for (int k = 0; k < group_count_; k++) {
    group_entry_s* g = group_arr_[k];
    if (!g) {
      LOG("TimeIntervalProfiler::sys_update ERR: NULL group_p in group_p_arr[ %d ]\n", k);
      return false;
    }
    for (int j = 0; j < g->profile_count; j++) {
      if (!g->profile_arr[j]) {
        LOG("TimeIntervalProfiler::sys_update ERR: NULL profile_p in group_p_arr[ %d ][ %d ]\n",
            k, j);
        return false;
      }
    }
  }
  return true;
}

void TimeIntervalProfiler::sys_update(double time) {
  const double step = time - prev_time_;
  // Written so that a repeated time or a NaN is refused as well as a step backwards. Pending
  // requests then wait for the next valid call.
  if (!(step > 0.0)) {
    LOG("TimeIntervalProfiler::sys_update WARN: negative input dt: %f\n", step);
    return;
  }
  prev_time_ = time;
  step_ = step;

  if (enabled_) {
    if (!check_arrays()) return;
    // Marks left open at the end of a frame are closed here so that their time is not lost.
    std::vector<group_entry_s*> dangling;
    // Groups are gathered first and closed afterwards, so the walk over the map has ended before
    // close_mark looks anything up.
    for_each_group_report_order([&](group_entry_s* g) {
      if (g->enabled && g->open) dangling.push_back(g);
    });
    for (group_entry_s* g : dangling) {
      // Logged once per group until it is re-initialised, though the mark is closed every time.
      if (!g->dangling_reported) {
        LOG("TIP WARN: dangling label: %s:%s\n", g->name,
            g->current ? g->current->label.c_str() : "");
        g->dangling_reported = true;
      }
      close_mark(g->name, time);
    }
  }

  // Printed before the idle flags and the event counts are cleared below, so both outputs still
  // show the frame that is ending.
  if (req_pending_) {
    if (req_print_stats_) {
      print_stats();
      req_print_stats_ = false;
    }
    if (req_print_report_) {
      LOG("TIP <> report:\n");
      LOG("RECENT GROUPS:\n");
      for_each_group_report_order([&](group_entry_s* g) { print_recent_group(g); });
      LOG("RECENT PROFILES:\n");
      for_each_group_report_order([&](group_entry_s* g) { print_recent_profiles(g); });
    }
  }

  if (enabled_) {
    const bool report = req_pending_ && req_print_report_;
    int spike_total = 0;
    gmHashMapBase::reset();
    while (group_entry_s* g = next()) {
      if (!g->enabled || g->idle) continue;
      g->sum_marker = update_count_;
      g->i_sum = g->D_sum = g->R_sum = 0.0;
      g->spike_count = 0;
      auto for_each_active_profile = [&](auto f) {
        g->profile_map.reset();
        while (profile_entry_s* p = g->profile_map.next()) {
          if (!p->idle) f(p);
        }
        g->profile_map.reset();
      };
      // The first pass completes the averages and the group sums; the second one judges spikes
      // from them.
      for_each_active_profile([&](profile_entry_s* p) {
        if (p->i < 0.0) LOG("TimeIntervalProfiler::sys_update WARN: negative dt: %f\n", p->i);
        update_profile(p);
        p->sum_marker = g->sum_marker;
        g->i_sum += p->i;
        g->D_sum += p->D;
        g->R_sum += p->R;
      });
      for_each_active_profile([&](profile_entry_s* p) {
        p->spike = spike_test(p->i, p->D, p->R);
        p->selected = level_selected(p->level);
        // A full report counts spikes of every level, while the regular spike lines count only
        // selected levels.
        if (p->spike && (report || p->selected)) g->spike_count++;
      });
      g->spike = spike_test(g->i_sum, g->D_sum, g->R_sum);
      // A group adds its spiking profiles, or 1 when only its total spikes, so a slowdown spread
      // over many labels still counts.
      spike_total += g->spike_count > 0 ? g->spike_count : (g->spike ? 1 : 0);
    }
    gmHashMapBase::reset();
    spike_total_ = spike_total;

    if (report) LOG("ACTIVE: (e:%d, a:%d)\n", event_count_, active_count_);
    for_each_group_report_order([&](group_entry_s* g) { print_active_group(g, report); });
    if (report) LOG("--tip\n");

    gmHashMapBase::reset();
    while (group_entry_s* g = next()) {
      // A request is weighed against the present state: with both flags set, a disabled group
      // becomes enabled and an enabled one disabled.
      if (!g->enabled) {
        if (g->enable_request) g->enabled = true;
        g->enable_request = g->disable_request = false;
        continue;
      }
      g->idle = true;
      g->profile_map.reset();
      while (profile_entry_s* p = g->profile_map.next()) p->idle = true;
      g->profile_map.reset();
      if (g->disable_request) {
        g->enabled = false;
        g->open = false;  // a disabled group never closes marks, so none may stay open
        g->current = nullptr;
      }
      g->enable_request = g->disable_request = false;
    }
    gmHashMapBase::reset();
    active_count_ = 0;
    event_count_ = 0;

    // Lets the thresholds drift down in quiet frames and jump up after a spike. With sniff_ 0.9,
    // avoid_ 1.5 and a step of 0.1 s, the factor is 0.99 without spikes and 1.485 with them. The
    // step is capped at 0.2 s so that one long frame cannot lower them by much.
    if (dynamic_abs_ || dynamic_rel_) {
      const double avoid = spike_total == 0 ? 1.0 : avoid_;
      const double g = step > 0.2 ? 0.2 : step;
      const double f = avoid * (1.0 - g * (1.0 - sniff_));
      if (dynamic_abs_ && abs_threshold_ > 0.0) abs_threshold_ *= f;
      if (dynamic_rel_) rel_threshold_ *= f;
    }
  }

  // Comes last, so switching the profiler on or off applies from the next frame. The report flag
  // has to last until here because the active section above reads it.
  if (req_pending_) {
    req_print_report_ = false;
    if (req_enable_) {
      enabled_ = true;
      req_enable_ = false;
    }
    if (req_disable_) {
      enabled_ = false;
      req_disable_ = false;
    }
    if (req_reinit_) {
      for_each_group_report_order([&](group_entry_s* g) { reinit_group(g); });
      req_reinit_ = false;
    }
    req_pending_ = false;
  }

  update_count_++;
}

// The "+" shows that the profile went into the group's latest sum, since both then carry the same
// update number.
void TimeIntervalProfiler::print_profile_row(const profile_entry_s* p, const group_entry_s* g) {
  LOG("%s%s%s%s<%d>: i:%.5f (D:%.5f, R:%.5f, r:%d)", overflow_flag(p->index),
      active_flag(p->idle), spike_flag(p->spike), p->sum_marker == g->sum_marker ? "+" : " ",
      p->level, p->i, p->D, p->R, p->r);
  if (p->e > 1) LOG(" [M(%d):%.1f]", p->e, percent(p->longest, p->i));
  LOG(" %s", p->label.c_str());
}

void TimeIntervalProfiler::print_group_sum(const group_entry_s* g) {
  LOG("%s %s SUM: i:%.5f (D:%.5f, R:%.5f)\n", overflow_flag(g->index), spike_flag(g->spike),
      g->i_sum, g->D_sum, g->R_sum);
}

namespace {

template <class F>
void for_each_profile_report_order(tip_group_entry_s* g, F f) {
  for (int k = 0; k < g->profile_count; k++) f(g->profile_arr[k]);
  g->profile_map.reset();
  while (tip_profile_entry_s* p = g->profile_map.next()) {
    if (p->index < 0) f(p);
  }
  g->profile_map.reset();
}

}  // namespace

// Covers groups not used at all this frame; print_recent_profiles takes the unused labels of
// groups that were used.
void TimeIntervalProfiler::print_recent_group(group_entry_s* g) {
  if (!g->idle) return;
  LOG("%s GRP: %s (e:%d, a:%d) :%s\n", overflow_flag(g->index), g->name, g->event_count,
      g->active_count, enabled_text(g->enabled));
  for_each_profile_report_order(g, [&](profile_entry_s* p) {
    if (p->idle) print_profile_row(p, g);
  });
  print_group_sum(g);
}

void TimeIntervalProfiler::print_recent_profiles(group_entry_s* g) {
  if (g->idle) return;
  bool any_idle = false;
  for_each_profile_report_order(g, [&](profile_entry_s* p) { any_idle = any_idle || p->idle; });
  if (!any_idle) return;
  LOG("%s GRP: %s (e:%d, a:%d) :%s\n", overflow_flag(g->index), g->name, g->event_count,
      g->active_count, enabled_text(g->enabled));
  for_each_profile_report_order(g, [&](profile_entry_s* p) {
    if (p->idle) print_profile_row(p, g);
  });
  print_group_sum(g);
}

// Prints the whole group for a report. Otherwise it logs only selected spiking profiles and a
// closing line: SUM if there were any, GRP if only the group total spiked, and nothing in a quiet
// frame.
void TimeIntervalProfiler::print_active_group(group_entry_s* g, bool report) {
  if (!g->enabled || g->idle) return;
  if (report) {
    LOG("%s GRP: %s (e:%d, a:%d)\n", overflow_flag(g->index), g->name, g->event_count,
        g->active_count);
    for_each_profile_report_order(g, [&](profile_entry_s* p) {
      if (!p->idle) print_profile_row(p, g);
    });
    print_group_sum(g);
    return;
  }
  for_each_profile_report_order(g, [&](profile_entry_s* p) {
    if (p->idle || !p->spike || !p->selected) return;
    LOG("TIP %s <%d>: i:%.5f [G:%.1f, F:%.3f", spike_line_overflow_flag(p->index), p->level, p->i,
        percent(p->i, g->i_sum), percent(p->i, step_));
    if (p->e > 1) LOG(", M(%d):%.1f", p->e, percent(p->longest, p->i));
    LOG("] (r:%d) %s:%s\n", p->r, g->name, p->label.c_str());
  });
  const char* kind = g->spike_count > 0 ? "SUM" : (g->spike ? "GRP" : nullptr);
  if (kind) {
    LOG("TIP %s %s: i:%.5f [F:%.3f] (D:%.5f, R:%.5f) %s (a:%d)\n",
        spike_line_overflow_flag(g->index), kind, g->i_sum, percent(g->i_sum, step_), g->D_sum,
        g->R_sum, g->name, g->active_count);
  }
}

void TimeIntervalProfiler::print_stats() {
  LOG("TIP <>: %s\n", enabled_text(enabled_));
  LOG("  suppress: %d\n", suppress_level_);
  LOG("    select: %d\n", select_level_);
  LOG("  averages:\n");
  LOG("   decaying: %f\n", decaying_);
  LOG("    rolling: %d\n", rolling_);
  LOG(" threshold:\n");
  LOG("        abs: %f :%s\n", abs_threshold_, dynamic_abs_ ? "dyn" : "fix");
  LOG("        rel: %f :%s\n", rel_threshold_, dynamic_rel_ ? "dyn" : "fix");
  LOG("   dynamic:\n");
  LOG("      sniff: %f\n", sniff_);
  LOG("      avoid: %f\n", avoid_);
  LOG("--\n");
  LOG("TIP groups (e:%d, a:%d, c:%d, h:%d):\n", event_count_, active_count_, group_count_,
      entry_count());
  for_each_group_report_order([&](group_entry_s* g) {
    LOG("%s%s%s GRP: %s (e:%d, a:%d, c:%d, h:%d) :%s\n", overflow_flag(g->index),
        active_flag(g->idle), spike_flag(g->spike), g->name, g->event_count, g->active_count,
        g->profile_count, g->profile_map.entry_count(), enabled_text(g->enabled));
    for_each_profile_report_order(g, [&](profile_entry_s* p) {
      char events[32] = "";
      // The repeat count is shown only above one, as a single event adds nothing to the row.
      if (p->e > 1) std::snprintf(events, sizeof(events), " (e:%d)", p->e);
      LOG("%s%s%s   <%d>: T:%.4f (r:%d) %s%s", overflow_flag(p->index), active_flag(p->idle),
          spike_flag(p->spike), p->level, p->T, p->r, p->label.c_str(), events);
    });
  });
  LOG("--tip\n");
}

void TimeIntervalProfiler::print_legend() {
  static const char* const kLines[] = {
      "TIP <> legend:",
      "#\t- overflow groups and profiles",
      "@\t- profile Active",
      "*\t- *spike reported in active profile",
      "+\t- included in +SUM",
      "<>\t- priority level",
      "()\t- (2)==(number of items, or items)",
      "[]\t- percent",
      "e\t- Event count",
      "a\t- Active count",
      "c\t- array Count",
      "h\t- Hash count",
      "T\t- event Time",
      "i\t- raw Interval",
      "r\t- Rolling average count",
      "R\t- Rolling average",
      "D\t- Decaying average",
      "F\t- % of whole Frame taken up by interval or group",
      "G\t- % of whole Group time taken up by interval",
      "M(rep)\t- % of interval taken up by Maximum repetition",
  };
  for (const char* line : kLines) {
    LOG("%s", line);
    LOG("\n");
  }
  LOG("--tip\n");
}

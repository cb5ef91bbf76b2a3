#pragma once

#include <cstdio>
#include <vector>

#include "avatera_export.h"

// A list of text commands stamped with times (seconds), kept sorted by time; events of equal
// time keep their insertion order. The frame loop compares event times with the scene time
// minus the sequence's offset. The sequence owns its events and their texts.
class AVATERA_API gmCmdSeq {
 public:
  struct event_t {
    float time;
    char* cmd;  // owned copy, exact length plus the terminating zero
    event_t* next;
  };

  gmCmdSeq();
  gmCmdSeq(const gmCmdSeq&) = delete;
  gmCmdSeq& operator=(const gmCmdSeq&) = delete;
  virtual ~gmCmdSeq();

  static event_t* create_event(float time, const char* cmd);
  static void free_event(event_t* event);

  // Copies the command into a new event; 0, or -1 for a null command. An event not earlier
  // than the last is appended at once; an earlier one is placed by walking the list.
  int insert(float time, const char* cmd);
  // Links a prepared event (the sequence takes it); -1 for a null event.
  int insert_event(event_t* event);

  // Writes "%f  %s\n" per event in list order, the offset not applied.
  void print(FILE* fp) const;
  // Appends the events of a .seq file; 0, or -1 for a null file or an unclosed block.
  int read_file(FILE* fp);

  int get_count() const { return _count; }
  bool empty() const { return _count == 0; }
  float offset() const { return _offset; }
  void offset(float seconds) { _offset = seconds; }

  // The first event without taking it, or null.
  const event_t* first() const { return _head.next; }
  // Takes the first event out; the caller frees it with free_event. Null when empty.
  event_t* pop();
  // The time of the last event, 0 when empty.
  float last_time() const { return _tail == &_head ? 0.0f : _tail->time; }

  // Iteration cursor over the events in order.
  void reset() { _cursor = &_head; }
  const event_t* next();

 private:
  // Links events given in insertion order, as insert_event would one by one, in one merge.
  void insert_events(std::vector<event_t*>& events);

  int _count;
  float _offset;
  event_t _head;  // sentinel before the first event
  event_t* _tail;  // the last event, or the sentinel
  event_t* _cursor;
};

#include "commands/gm_cmd_seq.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/gm_arg_buffer.h"
#include "gm/gm_byte_order_mark.h"
#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"

namespace {

bool isSeparator(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads a run of separators into sep; false at the end of the file.
bool readSeparatorRun(FILE* fp, std::string& sep) {
  sep.clear();
  int c;
  while ((c = std::fgetc(fp)) != EOF) {
    if (!isSeparator(c)) {
      std::ungetc(c, fp);
      return true;
    }
    sep.push_back(static_cast<char>(c));
  }
  return false;
}

// Reads the rest of the line, without its line feed; one trailing carriage return (a line
// written on Windows) is dropped.
void readLine(FILE* fp, std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(fp)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  if (c == '\n') std::ungetc(c, fp);
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

bool hasToken(const std::string& text) {
  gmArgBuffer args(text.c_str());
  return args.calc_num_tokens() > 0;
}

}  // namespace

gmCmdSeq::gmCmdSeq()
    : _count(0), _offset(0.0f), _head{0.0f, nullptr, nullptr}, _tail(&_head), _cursor(&_head) {}

gmCmdSeq::~gmCmdSeq() {
  event_t* e = _head.next;
  while (e) {
    event_t* next = e->next;
    free_event(e);
    e = next;
  }
}

gmCmdSeq::event_t* gmCmdSeq::create_event(float time, const char* cmd) {
  if (!cmd) return nullptr;
  const size_t len = std::strlen(cmd);
  event_t* e = new event_t;
  e->time = time;
  e->cmd = new char[len + 1];
  std::memcpy(e->cmd, cmd, len + 1);
  e->next = nullptr;
  return e;
}

void gmCmdSeq::free_event(event_t* event) {
  if (!event) return;
  delete[] event->cmd;
  delete event;
}

int gmCmdSeq::insert(float time, const char* cmd) {
  if (!cmd) {
    LOG("gmCmdSeq::insert ERR: NULL command\n");
    return -1;
  }
  return insert_event(create_event(time, cmd));
}

int gmCmdSeq::insert_event(event_t* event) {
  if (!event) return -1;
  // Files and sequences are mostly written in time order: appending is the common case.
  event_t* prev = _tail->time <= event->time ? _tail : &_head;
  while (prev->next && prev->next->time <= event->time) prev = prev->next;
  event->next = prev->next;
  prev->next = event;
  if (!event->next) _tail = event;
  _count++;
  return 0;
}

void gmCmdSeq::insert_events(std::vector<event_t*>& events) {
  if (events.empty()) return;
  // Each goes after every event of its time or earlier, the ones already listed included.
  std::stable_sort(events.begin(), events.end(),
                   [](const event_t* a, const event_t* b) { return a->time < b->time; });
  event_t* listed = _head.next;
  event_t* last = &_head;
  size_t i = 0;
  while (listed || i < events.size()) {
    event_t* next;
    if (listed && (i == events.size() || listed->time <= events[i]->time)) {
      next = listed;
      listed = listed->next;
    } else {
      next = events[i++];
    }
    last->next = next;
    last = next;
  }
  last->next = nullptr;
  _tail = last;
  _count += int(events.size());
  events.clear();
}

void gmCmdSeq::print(FILE* fp) const {
  if (!fp) return;
  char time[64];
  for (const event_t* e = _head.next; e; e = e->next) {
    gm_snprintf(time, sizeof time, "%f  ", double(e->time));
    std::fputs(time, fp);
    std::fputs(e->cmd, fp);
    std::fputc('\n', fp);
  }
}

gmCmdSeq::event_t* gmCmdSeq::pop() {
  event_t* e = _head.next;
  if (!e) return nullptr;
  if (_cursor == e) _cursor = &_head;
  _head.next = e->next;
  if (_tail == e) _tail = &_head;
  e->next = nullptr;
  _count--;
  return e;
}

const gmCmdSeq::event_t* gmCmdSeq::next() {
  if (!_cursor) return nullptr;
  _cursor = _cursor->next;
  return _cursor;
}

int gmCmdSeq::read_file(FILE* fp) {
  if (!fp) {
    LOG("gmCmdSeq::read_file ERR: NULL fp\n");
    return -1;
  }
  if (std::ftell(fp) <= 0) gmSkipByteOrderMark(fp);
  std::string separator;
  std::string line;
  bool inBlock = false;
  float blockTime = 0.0f;
  std::string blockText;
  int lineNumber = 0;
  // Linked in one merge at the end: placing each event by walking the list was quadratic for a
  // long file written out of time order.
  std::vector<event_t*> read;

  while (readSeparatorRun(fp, separator)) {
    readLine(fp, line);
    lineNumber++;
    if (line.empty() || line[0] == '#') continue;

    gmArgBuffer args(line.c_str());
    if (inBlock) {
      if (std::strcmp(args.read_token(), "end") == 0) {
        inBlock = false;
        if (!hasToken(blockText)) {
          LOG("gmCmdSeq::read_file ERR: line # %d\n", lineNumber);
        } else {
          read.push_back(create_event(blockTime, blockText.c_str()));
        }
      } else {
        // The block becomes one command that keeps its line breaks and indentation.
        blockText += separator;
        blockText += line;
      }
      continue;
    }

    if (args.calc_num_tokens() < 2) {
      LOG("gmCmdSeq::read_file ERR: line # %d\n", lineNumber);
      continue;
    }
    const float time = static_cast<float>(gm_atof(args.read_token()));
    const char* command = args.read_remainder_raw();
    gmArgBuffer commandArgs(command);
    if (std::strcmp(commandArgs.read_token(), "begin") == 0) {
      inBlock = true;
      blockTime = time;
      blockText = commandArgs.read_remainder_raw();
    } else {
      read.push_back(create_event(time, command));
    }
  }
  insert_events(read);

  if (inBlock) {
    LOG("gmCmdSeq::read_file ERR: UNMATCHED begin/end\n");
    return -1;
  }
  return 0;
}

/*
 * Runs both sides of a text protocol on a message bus. On the provider side, incoming queries and
 * subscriptions become entries, which broadcastUpdate answers through the registered callbacks
 * when they fall due. On the consumer side, requests go out as text, and processMessage hands the
 * matching answers to their callbacks until they are served or time out. Both lists stay sorted by
 * stamp, so the front record is the next to treat. Stamps are measured against a clock that is
 * read in init and at the start of a pass. Callbacks may change the lists, so records are copied
 * or found again by serial.
 */
#include "net/dvx_impl.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

#include "gm/gm_number_text.h"
#include "gm/kcom_clock.h"
#include "gm/kcom_log.h"
#include "net/parlo_qxu.h"

namespace DVX {

namespace {

// The parse errors arise locally in receiveAnswer and reach the error callback with the code
// UNKNOWN; they are not sent to peers.
const char kParseErrorInt[] = "PARSE ERROR: I didn't receive an int!";
const char kParseErrorDouble[] = "PARSE ERROR: I didn't receive a double!";
const char kParseErrorVector3[] = "PARSE ERROR: I didn't receive a Vector-3D!";
const char kParseErrorVector4[] = "PARSE ERROR: I didn't receive a Vector-4D!";
const char kTimeoutText[] = "I should be getting data, but I am not";
const char kUnavailableText[] = "this data has become unavailable";

// The sender used when setSender has given none. It has no use for user data.
int sendOverBus(const char* kind, const char* text, void* /*userData*/) {
  return qxu_notify2(kind, text);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The tokens are views into text, so text must outlive them unchanged. Runs of blanks count as one
// separator and no empty token arises: " a  b " gives "a" and "b".
void tokenize(const std::string& text, std::vector<std::string_view>& tokens) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    while (p < end && isBlank(*p)) ++p;
    const char* start = p;
    while (p < end && !isBlank(*p)) ++p;
    if (p > start) tokens.emplace_back(start, static_cast<size_t>(p - start));
  }
}

// The integer a text stream reads at the start of text: [sign] digits, within int's range.
bool readLeadingInt(std::string_view text, int& value) {
  size_t i = 0;
  bool negative = false;
  // The index moves past the sign here, so a lone "-" fails the digit test that follows.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  long long v = 0;
  // Reading stops at the first other character, so "12abc" reads as 12. Callers that need the
  // whole text to be a number check that themselves.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // The limit is one above INT_MAX so that the magnitude of INT_MIN gets through: "-2147483648"
    // is accepted, while "2147483648" is refused by the range test after the loop. Returning early
    // also keeps v from overflowing on a long run of digits.
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  value = static_cast<int>(v);
  return true;
}

// The C conversion's reading of an int: the leading integer, 0 without one, clamped.
int cIntValue(std::string_view text) {
  int value = 0;
  if (readLeadingInt(text, value)) return value;
  // Reached when there are no digits or the number is out of range; a digit after the optional
  // sign tells the two apart. "-99999999999" gives INT_MIN, "abc" gives 0.
  size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  if (i < text.size() && text[i] >= '0' && text[i] <= '9') return text[0] == '-' ? INT_MIN : INT_MAX;
  return 0;
}

// A text stream reads a double at the start of text: [sign] digits [. digits] [exponent],
// never "inf" or "nan".
bool startsWithDouble(std::string_view text, double& value) {
  size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  // Tested before the number reader sees the text, so that words are refused whatever that reader
  // accepts.
  if (i >= text.size() || !(text[i] == '.' || (text[i] >= '0' && text[i] <= '9'))) return false;
  const char* begin = text.data();
  // A result equal to the start means that nothing was read.
  return gm_read_number(begin, begin + text.size(), value) != begin;
}

// Gives 0 when no number can be read, and ignores whatever follows the number.
double cDoubleValue(std::string_view text) {
  double value = 0;
  const char* begin = text.data();
  if (gm_read_number(begin, begin + text.size(), value) == begin) return 0;
  return value;
}

// Raycasts and attributes never match each other, even with equal texts. Among attributes the type
// is not compared, so an int and a string registration of one attribute both match.
bool sameKey(std::string_view id, std::string_view attribute, bool raycast, const std::string& rid,
             const std::string& rattribute, int type) {
  return (type == RAYCAST_TYPE) == raycast && rid == id && rattribute == attribute;
}

// Compared before the texts, so that the per-answer scans over the lists stay cheap.
size_t keyOf(std::string_view id, std::string_view attribute, bool raycast) {
  // Different keys prove different records, but equal keys prove nothing, so a key match is
  // followed by a comparison of the texts. The multiplier keeps a swapped id and attribute from
  // generally sharing a key.
  const std::hash<std::string_view> hash;
  return (hash(id) * 31u) ^ hash(attribute) ^ static_cast<size_t>(raycast);
}

// "%d": integers have no locale-dependent form, so no formatter is needed.
void appendInt(std::string& out, long long value) {
  // Room for the longest value: 19 digits and a sign.
  char buffer[24];
  char* p = buffer + sizeof buffer;
  // Negated as unsigned, because the lowest long long has no positive counterpart.
  unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  // Digits are written backwards from the end of the buffer: 407 stores 7, 0, 4. The test comes
  // last so that 0 still writes one digit.
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (value < 0) *--p = '-';
  out.append(p, static_cast<size_t>(buffer + sizeof buffer - p));
}

// Puts a space after each token, the last included: "a" and "b" become "a b ". A start beyond the
// last token appends nothing.
void appendJoined(std::string& out, const std::vector<std::string_view>& tokens, size_t from) {
  for (size_t i = from; i < tokens.size(); ++i) {
    out.append(tokens[i].data(), tokens[i].size());
    out += ' ';
  }
}

}  // namespace

// A provider entry (an answer owed) or a consumer request. For raycasts, id and attribute
// hold the texts of origin and direction.
struct DVX_Impl::Record {
  // Names the record across list changes, when a pointer or a position may no longer hold. Entries
  // and requests draw from the same counter.
  uint64_t serial = 0;
  std::string id, attribute;
  // Decides which callback signature the untyped pointer is cast back to, so it must agree with
  // the pointer stored beside it.
  int type = INT_TYPE;
  Vector origin, direction;
  void* value = nullptr;  // consumer: the value callback of the type
  ErrorCallback error = nullptr;
  void* userData = nullptr;
  bool subscription = false;
  // Milliseconds between answers; 0 marks a record that one answer uses up.
  int interval = 0;
  // For an entry, the intervals known for its attribute, ascending and with its own among them.
  // The first one tells answerFront whether this entry is the fastest.
  std::vector<int> intervals;
  // The sort key of both lists. For an entry it is the time it falls due; for a request it is the
  // time from which the timeout counts.
  int64_t stamp = 0;
  uint64_t pass = 0;  // the broadcastUpdate pass that last treated it
  size_t key = 0;     // keyOf its id, attribute and kind

  // The texts, the type and the key must change together, or the scans that compare keys first
  // would miss the record.
  void setKey(std::string_view i, std::string_view a, int t) {
    id.assign(i);
    attribute.assign(a);
    type = t;
    key = keyOf(id, attribute, t == RAYCAST_TYPE);
  }

  bool matches(std::string_view i, std::string_view a, bool raycast) const {
    return sameKey(i, a, raycast, id, attribute, type);
  }
  // Removes each copy of the value and keeps the order of the rest, so the first interval is still
  // the smallest.
  void dropInterval(int value) {
    intervals.erase(std::remove(intervals.begin(), intervals.end(), value), intervals.end());
  }
};

// Allocated with new, so ownership passes to the caller.
Manager* createManager() { return new DVX_Impl; }

// Messages of up to 256 characters are then built without growing the buffer.
DVX_Impl::DVX_Impl() { _text.reserve(256); }
// Defined here because the lists own Record objects, and destroying them needs the complete type.
DVX_Impl::~DVX_Impl() = default;

// Gives milliseconds. With 10000000 ticks a second, 25000000 ticks give 2 * 1000 from the whole
// seconds and 500 from the rest, so 2500.
int64_t DVX_Impl::readClock() const {
  kcom::Clock& clock = kcom::GetClock();
  const int64_t ticks = clock.SteadyTicks();
  const int64_t perSecond = clock.TicksPerSecond();
  // Avoids a division by zero; time then stands at 0 and nothing expires.
  if (perSecond <= 0) return 0;
  // In two steps, so that nanosecond counters do not overflow.
  return ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond;
}

// A null sender brings back the bus.
void DVX_Impl::setSender(Sender sender, void* userData) {
  _sender = sender;
  _senderData = userData;
}

// The sender gets a pointer into text and must copy what it wants to keep, since _text is reused
// for later messages. User data goes only to a sender that was set with it.
int DVX_Impl::send(const std::string& text) {
  return (_sender ? _sender : &sendOverBus)("dvx", text.c_str(), _sender ? _senderData : nullptr);
}

int DVX_Impl::init(const std::string& processName) {
  // Stamps are taken from this value until the first pass, so init comes before any request.
  _clock = readClock();
  // The name travels as the second word of an answer, so it must be neither empty nor contain
  // blanks, or receivers would split the message wrongly.
  _processName = processName;
  return 0;
}

int DVX_Impl::shutdown() {
  _registrations.clear();
  _entries.clear();
  // Tells an answerFront whose callback led here that its entry pointer no longer holds.
  ++_entriesEpoch;
  return 0;
}

// ---- registrations -------------------------------------------------------------------------

int DVX_Impl::addRegistration(const std::string& id, const std::string& attribute, int type,
                              void* provider, void* userData) {
  // Refused here, so answerFront can call a provider without testing it.
  if (!provider) {
    LOG("DVX ERR: registration of '%s' '%s' without a callback", id.c_str(), attribute.c_str());
    return -1;
  }
  // Duplicates are not looked for; where several registrations fit, findRegistration takes the
  // earliest.
  _registrations.push_back(
      {id, attribute, type, provider, userData, keyOf(id, attribute, type == RAYCAST_TYPE)});
  return 0;
}

// This and the other typed registrations store the callback as an untyped pointer. The type passed
// along is what lets answerFront cast it back to the right signature.
int DVX_Impl::registerIntAttribute(const std::string& id, const std::string& attribute,
                                   IntProvider provider, void* userData) {
  return addRegistration(id, attribute, INT_TYPE, reinterpret_cast<void*>(provider), userData);
}
int DVX_Impl::registerDoubleAttribute(const std::string& id, const std::string& attribute,
                                      DoubleProvider provider, void* userData) {
  return addRegistration(id, attribute, DOUBLE_TYPE, reinterpret_cast<void*>(provider), userData);
}
int DVX_Impl::registerStringAttribute(const std::string& id, const std::string& attribute,
                                      StringProvider provider, void* userData) {
  return addRegistration(id, attribute, STRING_TYPE, reinterpret_cast<void*>(provider), userData);
}
int DVX_Impl::registerVector3Attribute(const std::string& id, const std::string& attribute,
                                       VectorProvider provider, void* userData) {
  return addRegistration(id, attribute, VECTOR3_TYPE, reinterpret_cast<void*>(provider),
                         userData);
}
int DVX_Impl::registerVector4Attribute(const std::string& id, const std::string& attribute,
                                       VectorProvider provider, void* userData) {
  return addRegistration(id, attribute, VECTOR4_TYPE, reinterpret_cast<void*>(provider),
                         userData);
}
// Raycast providers have no id or attribute and are found by type alone, so the first one
// registered serves the raycasts.
int DVX_Impl::registerRaycast(RaycastProvider provider, void* userData) {
  return addRegistration("", "", RAYCAST_TYPE, reinterpret_cast<void*>(provider), userData);
}

// A type below 0 accepts any attribute type; RAYCAST_TYPE ignores id and attribute. The result
// points into the vector and holds only until the registrations change.
const DVX_Impl::Registration* DVX_Impl::findRegistration(std::string_view id,
                                                         std::string_view attribute,
                                                         int type) const {
  const size_t key = keyOf(id, attribute, false);
  for (const Registration& r : _registrations) {
    // A raycast registration is keyed on empty texts, so its key says nothing about the search and
    // is not compared.
    if (type != RAYCAST_TYPE && r.key != key) continue;
    if (type == RAYCAST_TYPE ? r.type == RAYCAST_TYPE
                             : sameKey(id, attribute, false, r.id, r.attribute, r.type) &&
                                   (type < 0 || r.type == type)) {
      return &r;
    }
  }
  return nullptr;
}

int DVX_Impl::unregisterAttribute(const std::string& id, const std::string& attribute) {
  auto found = std::find_if(_registrations.begin(), _registrations.end(), [&](const Registration& r) {
    return sameKey(id, attribute, false, r.id, r.attribute, r.type);
  });
  if (found == _registrations.end()) return -1;
  // Each entry gets its own answer, because a receiver lets one error answer reach only one
  // request. This must come before the erase, as the answer is built from the entry.
  for (const auto& entry : _entries) {
    if (entry->matches(id, attribute, false)) sendErrorAnswer(*entry, NOT_FOUND, kUnavailableText);
  }
  _registrations.erase(found);
  _entries.erase(std::remove_if(_entries.begin(), _entries.end(),
                                [&](const std::unique_ptr<Record>& e) {
                                  return e->matches(id, attribute, false);
                                }),
                 _entries.end());
  ++_entriesEpoch;
  return 0;
}

// ---- lists ---------------------------------------------------------------------------------

// Stable, and in place: the lists are nearly sorted after each change, where this is linear,
// and it allocates nothing (std::stable_sort takes a buffer).
void DVX_Impl::sortByStamp(RecordList& list) {
  for (size_t i = 1; i < list.size(); ++i) {
    // Equal stamps stay as they are, so records with the same stamp keep their order of arrival.
    if (list[i - 1]->stamp <= list[i]->stamp) continue;
    // Taken out first, which leaves an empty slot for the larger ones to shift into. With stamps
    // 5, 9, 7 the 7 is lifted out, 9 moves right and 7 lands between them.
    std::unique_ptr<Record> moving = std::move(list[i]);
    size_t j = i;
    while (j > 0 && list[j - 1]->stamp > moving->stamp) {
      list[j] = std::move(list[j - 1]);
      --j;
    }
    list[j] = std::move(moving);
  }
  // Raised even when nothing moved, so callers that have just erased or added entries can rely on
  // the sort to announce the change.
  if (&list == &_entries) ++_entriesEpoch;
}

// Searches from the front because the order follows stamps, not serials. Null means that the
// record is gone.
DVX_Impl::Record* DVX_Impl::findBySerial(RecordList& list, uint64_t serial) {
  for (const auto& record : list) {
    if (record->serial == serial) return record.get();
  }
  return nullptr;
}

// Destroys the record, so pointers and references to it end here. An unknown serial changes
// nothing.
void DVX_Impl::removeBySerial(RecordList& list, uint64_t serial) {
  auto found = std::find_if(list.begin(), list.end(),
                            [&](const std::unique_ptr<Record>& r) { return r->serial == serial; });
  if (found == list.end()) return;
  list.erase(found);
  if (&list == &_entries) ++_entriesEpoch;
}

// ---- consumer requests ---------------------------------------------------------------------

int DVX_Impl::addRequest(const std::string& id, const std::string& attribute, int type,
                         bool subscribe, int interval, ErrorCallback error, void* value,
                         void* userData) {
  // Builds, for instance, "subscribe-attribute-value door angle 100". The words are split at
  // blanks on arrival, so id and attribute must not contain any.
  _text.clear();
  if (subscribe) {
    _text += "subscribe-attribute-value ";
  } else if (type == RAYCAST_TYPE) {
    _text += "query-raycast ";
  } else {
    _text += "query-attribute-value ";
  }
  _text += id;
  _text += ' ';
  _text += attribute;
  if (subscribe) {
    _text += ' ';
    appendInt(_text, interval);
  }
  // The request is recorded whatever this returns; after a failed send it stays in the list until
  // an answer or the timeout ends it.
  const int result = send(_text);

  auto request = std::make_unique<Record>();
  request->serial = _nextSerial++;
  request->setKey(id, attribute, type);
  request->value = value;
  request->error = error;
  request->userData = userData;
  request->subscription = subscribe;
  // A query keeps 0, by which receiveAnswer knows that one answer uses it up.
  request->interval = subscribe ? interval : 0;
  if (subscribe) request->intervals.push_back(interval);
  // The timeout of a new request counts from the latest clock reading, not from the moment of the
  // call.
  request->stamp = _clock;
  _requests.push_back(std::move(request));
  sortByStamp(_requests);
  return result;
}

// The typed queries return nothing, so a failed send shows only through the error callback when
// the request times out.
void DVX_Impl::queryIntAttribute(const std::string& id, const std::string& attribute,
                                 ErrorCallback error, IntCallback value, void* userData) {
  addRequest(id, attribute, INT_TYPE, false, 0, error, reinterpret_cast<void*>(value), userData);
}
void DVX_Impl::queryDoubleAttribute(const std::string& id, const std::string& attribute,
                                    ErrorCallback error, DoubleCallback value, void* userData) {
  addRequest(id, attribute, DOUBLE_TYPE, false, 0, error, reinterpret_cast<void*>(value),
             userData);
}
void DVX_Impl::queryStringAttribute(const std::string& id, const std::string& attribute,
                                    ErrorCallback error, StringCallback value, void* userData) {
  addRequest(id, attribute, STRING_TYPE, false, 0, error, reinterpret_cast<void*>(value),
             userData);
}
void DVX_Impl::queryVector3Attribute(const std::string& id, const std::string& attribute,
                                     ErrorCallback error, VectorCallback value, void* userData) {
  addRequest(id, attribute, VECTOR3_TYPE, false, 0, error, reinterpret_cast<void*>(value),
             userData);
}
void DVX_Impl::queryVector4Attribute(const std::string& id, const std::string& attribute,
                                     ErrorCallback error, VectorCallback value, void* userData) {
  addRequest(id, attribute, VECTOR4_TYPE, false, 0, error, reinterpret_cast<void*>(value),
             userData);
}
// The texts of the two vectors serve as id and attribute, so an answer must bring them back
// unchanged to find this request.
void DVX_Impl::queryRaycast(const Vector& origin, const Vector& direction, ErrorCallback error,
                            RaycastCallback value, void* userData) {
  addRequest(origin.toString(), direction.toString(), RAYCAST_TYPE, false, 0, error,
             reinterpret_cast<void*>(value), userData);
  // The request keeps the vectors themselves for its callbacks.
  for (auto it = _requests.rbegin(); it != _requests.rend(); ++it) {
    // Sorting may have moved the new request, so it is known by the serial it has just been given.
    // The search starts at the back, where the latest stamps are.
    if ((*it)->serial == _nextSerial - 1) {
      (*it)->origin = origin;
      (*it)->direction = direction;
      break;
    }
  }
}

// The interval is in milliseconds and is not checked on this side; receiveSubscribe ignores a
// negative one. The result is that of the send, and the request is kept either way.
int DVX_Impl::subscribeIntAttribute(const std::string& id, const std::string& attribute,
                                    int interval, ErrorCallback error, IntCallback value,
                                    void* userData) {
  return addRequest(id, attribute, INT_TYPE, true, interval, error,
                    reinterpret_cast<void*>(value), userData);
}
int DVX_Impl::subscribeDoubleAttribute(const std::string& id, const std::string& attribute,
                                       int interval, ErrorCallback error, DoubleCallback value,
                                       void* userData) {
  return addRequest(id, attribute, DOUBLE_TYPE, true, interval, error,
                    reinterpret_cast<void*>(value), userData);
}
int DVX_Impl::subscribeStringAttribute(const std::string& id, const std::string& attribute,
                                       int interval, ErrorCallback error, StringCallback value,
                                       void* userData) {
  return addRequest(id, attribute, STRING_TYPE, true, interval, error,
                    reinterpret_cast<void*>(value), userData);
}
int DVX_Impl::subscribeVector3Attribute(const std::string& id, const std::string& attribute,
                                        int interval, ErrorCallback error, VectorCallback value,
                                        void* userData) {
  return addRequest(id, attribute, VECTOR3_TYPE, true, interval, error,
                    reinterpret_cast<void*>(value), userData);
}
int DVX_Impl::subscribeVector4Attribute(const std::string& id, const std::string& attribute,
                                        int interval, ErrorCallback error, VectorCallback value,
                                        void* userData) {
  return addRequest(id, attribute, VECTOR4_TYPE, true, interval, error,
                    reinterpret_cast<void*>(value), userData);
}

// The strings passed in must not belong to a request, because matching requests are destroyed
// while the strings are still being compared. The callers in this class pass copies.
int DVX_Impl::unsubscribeAttribute(const std::string& id, const std::string& attribute,
                                   int interval) {
  std::string text = "unsubscribe-attribute-value " + id + " " + attribute + " ";
  appendInt(text, interval);
  const int result = send(text);
  _requests.erase(std::remove_if(_requests.begin(), _requests.end(),
                                 [&](const std::unique_ptr<Record>& r) {
                                   return r->matches(id, attribute, false) &&
                                          r->interval == interval;
                                 }),
                  _requests.end());
  // The remaining requests of the attribute forget the interval that has ended.
  for (const auto& r : _requests) {
    if (r->matches(id, attribute, false)) r->dropInterval(interval);
  }
  sortByStamp(_requests);
  return result;
}

// ---- receiving -----------------------------------------------------------------------------

void DVX_Impl::processMessage(const std::string& text) {
  // The tokens point into text, which must stay unchanged until the handler returns.
  std::vector<std::string_view> tokens;
  tokens.reserve(8);  // every message of the protocol but a long string answer
  tokenize(text, tokens);
  // An empty or blank message has no first word to choose a handler by.
  if (tokens.empty()) return;
  const std::string_view kind = tokens[0];
  // The first word picks the handler, and a message with any other first word is ignored without a
  // log line.
  if (kind == "query-attribute-value") {
    receiveQuery(tokens);
  } else if (kind == "query-raycast") {
    receiveRaycastQuery(tokens);
  } else if (kind == "subscribe-attribute-value") {
    receiveSubscribe(tokens);
  } else if (kind == "unsubscribe-attribute-value") {
    receiveUnsubscribe(tokens);
  } else if (kind == "answer-attribute-value") {
    receiveAnswer(tokens, false);
  } else if (kind == "answer-raycast") {
    receiveAnswer(tokens, true);
  }
}

void DVX_Impl::receiveQuery(const std::vector<std::string_view>& tokens) {
  if (tokens.size() < 3 || _registrations.empty()) return;
  // A query does not name a type, so the earliest registration of the attribute decides it.
  const Registration* registration = findRegistration(tokens[1], tokens[2], -1);
  // No answer goes out for an unknown attribute; unless another peer answers, the asker runs into
  // its timeout.
  if (!registration) return;
  auto entry = std::make_unique<Record>();
  entry->serial = _nextSerial++;
  entry->setKey(registration->id, registration->attribute, registration->type);
  // With 0 as the only interval the entry counts as the fastest, so it never waits for another
  // one.
  entry->intervals.push_back(0);
  // Due at once, so the entry sorts ahead of those waiting for a later time.
  entry->stamp = _clock;
  entry->pass = arrivalPass();
  _entries.push_back(std::move(entry));
  sortByStamp(_entries);
}

void DVX_Impl::receiveRaycastQuery(const std::vector<std::string_view>& tokens) {
  if (tokens.size() < 3 || !findRegistration({}, {}, RAYCAST_TYPE)) return;
  auto entry = std::make_unique<Record>();
  // The texts are kept as received and go back in the answer, where the asker matches them against
  // its request.
  entry->setKey(tokens[1], tokens[2], RAYCAST_TYPE);
  entry->origin = Vector::parse(entry->id);
  entry->direction = Vector::parse(entry->attribute);
  // Dimension 0 marks a text that did not parse as a vector. Nothing has been added to the list
  // yet, so the entry simply goes away.
  if (entry->origin.dimension == 0 || entry->direction.dimension == 0) {
    LOG("DVX ERR: raycast query with a bad origin or direction ignored");
    return;
  }
  entry->serial = _nextSerial++;
  entry->intervals.push_back(0);
  entry->stamp = _clock;
  entry->pass = arrivalPass();
  _entries.push_back(std::move(entry));
  sortByStamp(_entries);
}

void DVX_Impl::receiveSubscribe(const std::vector<std::string_view>& tokens) {
  if (tokens.size() < 4) return;
  int interval = 0;
  // The number must print back exactly as it came: "100ms", "+5" and "007" are refused although a
  // number can be read from each.
  if (!readLeadingInt(tokens[3], interval) || std::to_string(interval) != tokens[3] ||
      interval < 0) {
    LOG("DVX ERR: subscription with a bad interval ignored");
    return;
  }
  const std::string_view id = tokens[1], attribute = tokens[2];
  size_t sameAttribute = 0;
  std::vector<int> others;
  // Counts the entries of the attribute and gathers their intervals. An interval of 0 is never
  // treated as a repeat, because one answer uses up such an entry.
  for (const auto& e : _entries) {
    if (!e->matches(id, attribute, false)) continue;
    // A repeated subscription is served by the entry it already has: the answers go to the
    // bus, so every subscriber hears them.
    if (interval > 0 && e->interval == interval) return;
    ++sameAttribute;
    if (e->interval != 0) others.push_back(e->interval);
  }
  // Bounds how far messages can grow the list for one attribute; waiting queries count too.
  if (sameAttribute >= kMaxEntriesPerAttribute) {
    LOG("DVX ERR: too many subscriptions to one attribute; one more ignored");
    return;
  }
  others.push_back(interval);
  // Sorted so that the smallest comes first: a new 100 beside 500 and 200 gives 100, 200, 500, and
  // the new entry is the fastest.
  std::sort(others.begin(), others.end());
  bool added = false;
  // Adds one entry for each type under which the attribute is registered, and none if it is not
  // registered.
  for (const Registration& r : _registrations) {
    if (!sameKey(id, attribute, false, r.id, r.attribute, r.type)) continue;
    auto entry = std::make_unique<Record>();
    entry->serial = _nextSerial++;
    entry->setKey(r.id, r.attribute, r.type);
    entry->subscription = true;
    entry->interval = interval;
    entry->intervals = others;
    entry->stamp = _clock;
    entry->pass = arrivalPass();
    _entries.push_back(std::move(entry));
    added = true;
  }
  if (added) sortByStamp(_entries);
}

void DVX_Impl::receiveUnsubscribe(const std::vector<std::string_view>& tokens) {
  if (tokens.size() < 4) return;
  int interval = 0;
  // The same exact form as for subscribing, so both sides of the pair accept the same texts.
  if (!readLeadingInt(tokens[3], interval) || std::to_string(interval) != tokens[3]) return;
  const std::string_view id = tokens[1], attribute = tokens[2];
  _entries.erase(std::remove_if(_entries.begin(), _entries.end(),
                                [&](const std::unique_ptr<Record>& e) {
                                  return e->matches(id, attribute, false) &&
                                         e->interval == interval;
                                }),
                 _entries.end());
  // A slower entry can now become the fastest: 100, 200 without 100 leaves 200 in front, and that
  // entry starts to answer for itself.
  for (const auto& e : _entries) {
    if (e->matches(id, attribute, false)) e->dropInterval(interval);
  }
  // The sort also raises the epoch, which makes the erase above known to answerFront.
  sortByStamp(_entries);
}

void DVX_Impl::receiveAnswer(const std::vector<std::string_view>& tokens, bool raycast) {
  // The words are kind, process, id, attribute and status, then the value or error text, as in
  // "answer-attribute-value lab door angle update 90".
  if (tokens.size() < 5) return;
  const std::string_view id = tokens[2], attribute = tokens[3], status = tokens[4];
  Record* first = nullptr;
  // The matching request with the earliest stamp sets the type that the value is checked against.
  for (const auto& r : _requests) {
    if (r->matches(id, attribute, raycast)) {
      first = r.get();
      break;
    }
  }
  // Answers to other processes travel on the same bus, so one without a request here is ordinary.
  if (!first) return;

  int failCode = NO_ERRORS;
  std::string failText;
  if (status == "update") {
    // An update without a value is ignored and leaves the requests as they were.
    if (tokens.size() < 6) return;
    const std::string_view value = tokens[5];
    const char* parseError = nullptr;
    int i;
    double d;
    switch (first->type) {
      case INT_TYPE:
        // The comma is tested separately because "1,5" would otherwise pass as 1.
        if (value.find(',') != std::string_view::npos || !readLeadingInt(value, i))
          parseError = kParseErrorInt;
        break;
      case DOUBLE_TYPE:
        if (value.find(',') != std::string_view::npos || !startsWithDouble(value, d))
          parseError = kParseErrorDouble;
        break;
      case VECTOR3_TYPE:
        if (!Vector::isVectorText(std::string(value), 3)) parseError = kParseErrorVector3;
        break;
      case VECTOR4_TYPE:
        if (!Vector::isVectorText(std::string(value), 4)) parseError = kParseErrorVector4;
        break;
      // Strings and raycast results may be any text, so there is nothing to check.
      default:
        break;
    }
    if (parseError) {
      failCode = UNKNOWN;
      failText = parseError;
    }
  } else {
    failCode = errorCodeFromName(std::string(status));
    appendJoined(failText, tokens, 5);
  }

  // The status is tested as well, because the word "NO_ERRORS" reads as code 0 and yet is not an
  // update.
  if (failCode != NO_ERRORS || status != "update") {
    // Only the first request hears of it; its subscription ends before the callback runs, so
    // the callback may subscribe again.
    const std::string rid = first->id, rattribute = first->attribute;
    // Taken out before the removal below, which destroys the request.
    const ErrorCallback error = first->error;
    void* userData = first->userData;
    const int interval = first->interval;
    const uint64_t serial = first->serial;
    // A raycast has no subscription, so its request is dropped without a message to peers.
    if (raycast) {
      removeBySerial(_requests, serial);
    } else {
      // Sends the message that ends the subscription and also removes the request from the list.
      unsubscribeAttribute(rid, rattribute, interval);
    }
    if (error) error(rid, rattribute, failCode, failText, userData);
    return;
  }

  // Every request of the attribute takes the value. The lists are brought up to date first,
  // and the callbacks run from copies, so that they may change the lists.
  struct Delivery {
    int type;
    void* value;
    void* userData;
    Vector origin, direction;
  };
  std::vector<Delivery> deliveries;
  deliveries.reserve(2);
  uint64_t lastOneShot = 0;
  for (const auto& r : _requests) {
    if (!r->matches(id, attribute, raycast)) continue;
    deliveries.push_back({r->type, r->value, r->userData, r->origin, r->direction});
    // The timeout of a subscription counts from the time its next answer is due. With an interval
    // of 500, the next 500 ms do not count against it.
    r->stamp = _clock + r->interval;
    // Only noted here, since erasing would upset the loop. One answer uses up at most one request
    // of interval 0, the last in list order.
    if (r->interval == 0) lastOneShot = r->serial;
  }
  if (lastOneShot) removeBySerial(_requests, lastOneShot);
  sortByStamp(_requests);

  const std::string process(tokens[1]), rid(id), rattribute(attribute), text(tokens[5]);
  std::string joined;
  for (const Delivery& d : deliveries) {
    // A request without a value callback still counts as served; its stamp has been renewed above.
    if (!d.value) continue;
    // The callbacks get pointers to local values, which hold only during the call.
    switch (d.type) {
      case INT_TYPE: {
        // The value was checked only against the type of the first request, so an int request
        // behind a string one may meet any text. "abc" arrives as 0 here.
        const int v = cIntValue(text);
        reinterpret_cast<IntCallback>(d.value)(rid, rattribute, &v, d.userData, process);
        break;
      }
      case DOUBLE_TYPE: {
        const double v = cDoubleValue(text);
        reinterpret_cast<DoubleCallback>(d.value)(rid, rattribute, &v, d.userData, process);
        break;
      }
      case STRING_TYPE: {
        // Joined once, for the first string request, and shared by the others. It ends in a space,
        // and runs of blanks in the sent text have become single ones.
        if (joined.empty()) appendJoined(joined, tokens, 5);
        reinterpret_cast<StringCallback>(d.value)(rid, rattribute, &joined, d.userData, process);
        break;
      }
      case VECTOR3_TYPE:
      case VECTOR4_TYPE: {
        const Vector v = Vector::parse(text);
        reinterpret_cast<VectorCallback>(d.value)(rid, rattribute, &v, d.userData, process);
        break;
      }
      // A raycast result is the single word after the status, together with the vectors kept from
      // the query.
      case RAYCAST_TYPE:
        reinterpret_cast<RaycastCallback>(d.value)(d.origin, d.direction, &text, d.userData,
                                                   process);
        break;
      default:
        break;
    }
  }
}

// ---- answering and expiring ----------------------------------------------------------------

void DVX_Impl::broadcastUpdate() {
  // A callback that calls this during a pass returns at once, so passes never nest.
  if (_updating) return;
  _updating = true;
  // Read once for the whole pass, so that stamps set during it compare against one fixed time.
  _clock = readClock();
  answerDueEntries();
  expireRequests();
  _updating = false;
}

void DVX_Impl::answerDueEntries() {
  ++_pass;
  while (!_entries.empty()) {
    const Record& front = *_entries.front();
    // Each entry is treated at most once a pass, which ends the pass whatever the callbacks
    // and intervals do.
    if (front.stamp > _clock || front.pass == _pass) break;
    if (!answerFront()) break;
  }
}

bool DVX_Impl::answerFront() {
  Record* entry = _entries.front().get();
  // Marked before the callback runs, so the entry cannot get a second turn in this pass.
  entry->pass = _pass;
  // An entry of 200 that knows of 100, 200 is not the fastest; once 100 is dropped from its list,
  // it is.
  const bool fastest = entry->intervals.empty() || entry->interval <= entry->intervals.front();
  if (!fastest) {
    // A faster entry of the attribute answers for it; this one waits for its own turn.
    entry->stamp = _clock + entry->interval;
    sortByStamp(_entries);
    return true;
  }
  const bool raycast = entry->type == RAYCAST_TYPE;
  const Registration* registration = findRegistration(entry->id, entry->attribute, entry->type);
  // Without a provider of this type there is nothing to answer with, so the entry is dropped
  // silently.
  if (!registration) {
    removeBySerial(_entries, entry->serial);
    return true;
  }

  // The callback may change every list: it gets copies, and the entry is found again after.
  const uint64_t serial = entry->serial;
  const size_t key = entry->key;
  const int type = entry->type;
  const Vector origin = entry->origin, direction = entry->direction;
  // Members keep their memory from one answer to the next, and the guard in broadcastUpdate keeps
  // a nested pass from overwriting them.
  _callId = entry->id;
  _callAttribute = entry->attribute;
  void* provider = registration->provider;
  void* userData = registration->userData;
  // Compared after the callback, so the search by serial is needed only when the entry list has
  // changed.
  const uint64_t epoch = _entriesEpoch;

  // No error means success. A provider that succeeds without writing a value sends the defaults
  // set here.
  std::optional<Error> error;
  _stringValue.clear();
  int intValue = 0;
  double doubleValue = 0;
  Vector vectorValue(0, 0, 0);
  switch (type) {
    case INT_TYPE:
      error = reinterpret_cast<IntProvider>(provider)(_callId, _callAttribute, &intValue, userData);
      break;
    case DOUBLE_TYPE:
      error = reinterpret_cast<DoubleProvider>(provider)(_callId, _callAttribute, &doubleValue,
                                                         userData);
      break;
    case STRING_TYPE:
      error = reinterpret_cast<StringProvider>(provider)(_callId, _callAttribute, &_stringValue,
                                                         userData);
      break;
    case VECTOR3_TYPE:
    case VECTOR4_TYPE:
      error = reinterpret_cast<VectorProvider>(provider)(_callId, _callAttribute, &vectorValue,
                                                         userData);
      break;
    default:
      error = reinterpret_cast<RaycastProvider>(provider)(origin, direction, &_stringValue,
                                                          userData);
      break;
  }
  // The entry may have been destroyed by the callback, so the old pointer must not be used. If the
  // entry is gone, its answer is dropped.
  if (epoch != _entriesEpoch) {
    entry = findBySerial(_entries, serial);
    if (!entry) return true;
  }

  if (error) {
    sendErrorAnswer(*entry, error->code, error->text);
    // Read before the removal destroys the entry. The others then forget this interval, so that a
    // slower one can take over.
    const int interval = entry->interval;
    removeBySerial(_entries, serial);
    for (const auto& e : _entries) {
      if (e->key == key && e->matches(_callId, _callAttribute, raycast)) e->dropInterval(interval);
    }
    sortByStamp(_entries);
    return true;
  }

  // The word order must agree with what receiveAnswer reads by position.
  _text.clear();
  _text += raycast ? "answer-raycast " : "answer-attribute-value ";
  _text += _processName;
  _text += ' ';
  _text += _callId;
  _text += ' ';
  _text += _callAttribute;
  _text += " update ";
  switch (type) {
    case INT_TYPE:
      appendInt(_text, intValue);
      break;
    case DOUBLE_TYPE: {
      char buffer[32];
      // Six significant digits travel: 3.14159265 goes out as 3.14159.
      const int n = gm_snprintf(buffer, sizeof buffer, "%g", doubleValue);
      if (n > 0) _text.append(buffer, static_cast<size_t>(n));
      break;
    }
    case VECTOR3_TYPE:
    case VECTOR4_TYPE:
      vectorValue.appendTo(_text);
      break;
    default:
      // Sent as it is; the receiver splits it into words, so the exact blanks do not survive.
      _text += _stringValue;
      break;
  }
  send(_text);

  // The answer on the bus reaches every subscriber of the attribute, so every entry of it
  // starts its interval again.
  for (const auto& e : _entries) {
    // Comparing the keys first spares most text comparisons. Beside an entry of 100, one of 200 is
    // pushed back by each answer and does not fall due while the faster one runs.
    if (e->key == key && e->matches(_callId, _callAttribute, raycast)) {
      e->stamp = _clock + e->interval;
    }
  }
  // Removed after the loop, which still walks the list. Other entries of interval 0 have their own
  // turn.
  if (entry->interval == 0) removeBySerial(_entries, serial);
  sortByStamp(_entries);
  return true;
}

// The error name stands where "update" would, and the words after it become the receiver's error
// text.
void DVX_Impl::sendErrorAnswer(const Record& entry, int code, const std::string& text) {
  std::string message = "answer-attribute-value " + _processName + " " + entry.id + " " +
                        entry.attribute + " " + errorName(code) + " " + text;
  send(message);
}

void DVX_Impl::expireRequests() {
  while (!_requests.empty()) {
    const Record& front = *_requests.front();
    // The front has the earliest stamp, so if it is within the limit, the rest are too. A request
    // exactly kTimeoutMs old is still kept.
    if (_clock - front.stamp <= kTimeoutMs) break;
    // Copied because front refers to a record that is destroyed below.
    const std::string id = front.id, attribute = front.attribute;
    const ErrorCallback error = front.error;
    void* userData = front.userData;
    const uint64_t serial = front.serial;
    if (front.subscription) unsubscribeAttribute(id, attribute, front.interval);
    // For a subscription the call above has already removed the request, and this then finds
    // nothing.
    removeBySerial(_requests, serial);
    // Called last, so the callback may make the same request again. The new one is stamped with
    // the current clock and does not expire in this loop.
    if (error) error(id, attribute, TIMEOUT, kTimeoutText, userData);
  }
}

}  // namespace DVX

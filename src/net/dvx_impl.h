#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "avatera_export.h"
#include "net/dvx_manager.h"

namespace DVX {

// The world-state protocol over the message bus (see dvx_manager.h). Time is milliseconds of
// kcom::GetClock()'s steady counter, read by init and by each broadcastUpdate only.
//
// Owed answers (provider entries) and this process's pending requests are kept sorted by their
// time stamps, so a broadcastUpdate with nothing due looks at the first of each list only.
class AVATERA_API DVX_Impl : public Manager {
 public:
  // Subscriptions a peer can have on one id and attribute; further ones are refused, so that
  // a peer cannot grow the lists (and each entry's list of intervals) without bound.
  static constexpr size_t kMaxEntriesPerAttribute = 256;
  // A request that heard nothing for longer than this is failed with TIMEOUT.
  static constexpr int64_t kTimeoutMs = 5000;

  DVX_Impl();
  ~DVX_Impl() override;
  DVX_Impl(const DVX_Impl&) = delete;
  DVX_Impl& operator=(const DVX_Impl&) = delete;

  int init(const std::string& processName) override;
  int shutdown() override;
  void broadcastUpdate() override;
  void processMessage(const std::string& text) override;

  int registerIntAttribute(const std::string& id, const std::string& attribute,
                           IntProvider provider, void* userData) override;
  int registerDoubleAttribute(const std::string& id, const std::string& attribute,
                              DoubleProvider provider, void* userData) override;
  int registerStringAttribute(const std::string& id, const std::string& attribute,
                              StringProvider provider, void* userData) override;
  int registerVector3Attribute(const std::string& id, const std::string& attribute,
                               VectorProvider provider, void* userData) override;
  int registerVector4Attribute(const std::string& id, const std::string& attribute,
                               VectorProvider provider, void* userData) override;
  int registerRaycast(RaycastProvider provider, void* userData) override;
  int unregisterAttribute(const std::string& id, const std::string& attribute) override;

  void queryIntAttribute(const std::string& id, const std::string& attribute,
                         ErrorCallback error, IntCallback value, void* userData) override;
  void queryDoubleAttribute(const std::string& id, const std::string& attribute,
                            ErrorCallback error, DoubleCallback value, void* userData) override;
  void queryStringAttribute(const std::string& id, const std::string& attribute,
                            ErrorCallback error, StringCallback value, void* userData) override;
  void queryVector3Attribute(const std::string& id, const std::string& attribute,
                             ErrorCallback error, VectorCallback value, void* userData) override;
  void queryVector4Attribute(const std::string& id, const std::string& attribute,
                             ErrorCallback error, VectorCallback value, void* userData) override;
  void queryRaycast(const Vector& origin, const Vector& direction, ErrorCallback error,
                    RaycastCallback value, void* userData) override;

  int subscribeIntAttribute(const std::string& id, const std::string& attribute, int interval,
                            ErrorCallback error, IntCallback value, void* userData) override;
  int subscribeDoubleAttribute(const std::string& id, const std::string& attribute, int interval,
                               ErrorCallback error, DoubleCallback value,
                               void* userData) override;
  int subscribeStringAttribute(const std::string& id, const std::string& attribute, int interval,
                               ErrorCallback error, StringCallback value,
                               void* userData) override;
  int subscribeVector3Attribute(const std::string& id, const std::string& attribute,
                                int interval, ErrorCallback error, VectorCallback value,
                                void* userData) override;
  int subscribeVector4Attribute(const std::string& id, const std::string& attribute,
                                int interval, ErrorCallback error, VectorCallback value,
                                void* userData) override;
  int unsubscribeAttribute(const std::string& id, const std::string& attribute,
                           int interval) override;

  // Replaces qxu_notify2 as the way out (tests, benchmarks); null restores it. The sender must
  // not call back into the manager.
  void setSender(Sender sender, void* userData);

  const std::string& processName() const { return _processName; }
  int64_t clock() const { return _clock; }
  size_t registrationCount() const { return _registrations.size(); }
  size_t providerEntryCount() const { return _entries.size(); }
  size_t consumerRequestCount() const { return _requests.size(); }

 private:
  struct Registration {
    std::string id, attribute;
    int type;
    void* provider;  // the provider callback of the type
    void* userData;
    size_t key;
  };
  struct Record;
  using RecordList = std::vector<std::unique_ptr<Record>>;

  int addRegistration(const std::string& id, const std::string& attribute, int type,
                      void* provider, void* userData);
  int addRequest(const std::string& id, const std::string& attribute, int type, bool subscribe,
                 int interval, ErrorCallback error, void* value, void* userData);
  int send(const std::string& text);

  void receiveQuery(const std::vector<std::string_view>& tokens);
  void receiveRaycastQuery(const std::vector<std::string_view>& tokens);
  void receiveSubscribe(const std::vector<std::string_view>& tokens);
  void receiveUnsubscribe(const std::vector<std::string_view>& tokens);
  void receiveAnswer(const std::vector<std::string_view>& tokens, bool raycast);

  void answerDueEntries();
  void expireRequests();
  // Asks the provider for the entry at the front; false when the pass must end.
  bool answerFront();
  void sendErrorAnswer(const Record& entry, int code, const std::string& text);

  // The first registration of id and attribute of that type (any type when negative), or the
  // first raycast registration for RAYCAST_TYPE.
  const Registration* findRegistration(std::string_view id, std::string_view attribute,
                                       int type) const;
  Record* findBySerial(RecordList& list, uint64_t serial);
  void removeBySerial(RecordList& list, uint64_t serial);
  void sortByStamp(RecordList& list);
  int64_t readClock() const;
  // What an entry made now counts as treated in: one arriving during a pass (from a callback)
  // waits for the next pass.
  uint64_t arrivalPass() const { return _updating ? _pass : 0; }

  std::string _processName;
  int64_t _clock = 0;
  std::vector<Registration> _registrations;
  RecordList _entries;
  RecordList _requests;
  uint64_t _nextSerial = 1;
  // Grows with every change of the entry list, so code that called out can tell whether the
  // entry it held is still where it was.
  uint64_t _entriesEpoch = 0;
  uint64_t _pass = 0;
  bool _updating = false;
  Sender _sender = nullptr;
  void* _senderData = nullptr;
  // Reused by answers at the outermost level so that steady answering allocates nothing.
  std::string _text;
  std::string _callId, _callAttribute, _stringValue;
};

}  // namespace DVX

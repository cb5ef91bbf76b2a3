#pragma once

#include <optional>
#include <string>

#include "avatera_export.h"
#include "net/dvx_error.h"
#include "net/dvx_vector.h"

// The world-state protocol: processes on the message bus ask each other for named values of
// objects ("attributes" of an id) and for raycasts, once or by subscription at an interval in
// milliseconds. Every process is a provider (it registers callbacks that produce values and
// answers what falls due) and a consumer (its queries get values, or errors and time-outs,
// through the callbacks it gave). All traffic is "dvx" messages on the bus; time moves only in
// broadcastUpdate. Host thread only.
//
// Callbacks may call any operation of the manager (a query, an unsubscription, shutdown), but
// must not delete it. A broadcastUpdate called from inside a callback does nothing.
namespace DVX {

// Value types, as codes.
enum ValueType : int {
  INT_TYPE = 0,
  DOUBLE_TYPE = 1,
  STRING_TYPE = 2,
  VECTOR3_TYPE = 3,
  VECTOR4_TYPE = 4,
  RAYCAST_TYPE = 5
};

// Providers fill the value and return nothing, or return the error to answer with. The vector
// is preset to the 3-D zero vector.
typedef std::optional<Error> (*IntProvider)(const std::string& id, const std::string& attribute,
                                            int* value, void* userData);
typedef std::optional<Error> (*DoubleProvider)(const std::string& id,
                                               const std::string& attribute, double* value,
                                               void* userData);
typedef std::optional<Error> (*StringProvider)(const std::string& id,
                                               const std::string& attribute, std::string* value,
                                               void* userData);
typedef std::optional<Error> (*VectorProvider)(const std::string& id,
                                               const std::string& attribute, Vector* value,
                                               void* userData);
typedef std::optional<Error> (*RaycastProvider)(const Vector& origin, const Vector& direction,
                                                std::string* answer, void* userData);

// Consumers get the value (valid for the call only) and the answering process's name.
typedef void (*IntCallback)(const std::string& id, const std::string& attribute,
                            const int* value, void* userData, const std::string& process);
typedef void (*DoubleCallback)(const std::string& id, const std::string& attribute,
                               const double* value, void* userData, const std::string& process);
typedef void (*StringCallback)(const std::string& id, const std::string& attribute,
                               const std::string* value, void* userData,
                               const std::string& process);
typedef void (*VectorCallback)(const std::string& id, const std::string& attribute,
                               const Vector* value, void* userData, const std::string& process);
typedef void (*RaycastCallback)(const Vector& origin, const Vector& direction,
                                const std::string* answer, void* userData,
                                const std::string& process);
// For a raycast, id and attribute are the texts of origin and direction.
typedef void (*ErrorCallback)(const std::string& id, const std::string& attribute, int code,
                              const std::string& text, void* userData);

// Where a manager's messages go: kind "dvx" and the message text; 0 when sent.
typedef int (*Sender)(const char* kind, const char* text, void* userData);

class AVATERA_API Manager {
 public:
  virtual ~Manager() = default;

  // Stores the process name that every answer carries and reads the clock; 0.
  virtual int init(const std::string& processName) = 0;
  // Forgets registrations and owed answers; pending queries and subscriptions stay. 0.
  virtual int shutdown() = 0;
  // Reads the clock, answers what is due and expires requests that waited too long.
  virtual void broadcastUpdate() = 0;
  // One received "dvx" message text; malformed or unknown texts are ignored.
  virtual void processMessage(const std::string& text) = 0;

  // Each appends a registration; 0 (-1 without a callback).
  virtual int registerIntAttribute(const std::string& id, const std::string& attribute,
                                   IntProvider provider, void* userData) = 0;
  virtual int registerDoubleAttribute(const std::string& id, const std::string& attribute,
                                      DoubleProvider provider, void* userData) = 0;
  virtual int registerStringAttribute(const std::string& id, const std::string& attribute,
                                      StringProvider provider, void* userData) = 0;
  virtual int registerVector3Attribute(const std::string& id, const std::string& attribute,
                                       VectorProvider provider, void* userData) = 0;
  virtual int registerVector4Attribute(const std::string& id, const std::string& attribute,
                                       VectorProvider provider, void* userData) = 0;
  virtual int registerRaycast(RaycastProvider provider, void* userData) = 0;
  // Tells everyone owed an answer for it that it is gone ("NOT_FOUND"), then drops the first
  // registration of id and attribute and those answers. 0; -1 when nothing was registered.
  virtual int unregisterAttribute(const std::string& id, const std::string& attribute) = 0;

  // One-shot queries: sent at once, answered through value, or failed through error.
  virtual void queryIntAttribute(const std::string& id, const std::string& attribute,
                                 ErrorCallback error, IntCallback value, void* userData) = 0;
  virtual void queryDoubleAttribute(const std::string& id, const std::string& attribute,
                                    ErrorCallback error, DoubleCallback value,
                                    void* userData) = 0;
  virtual void queryStringAttribute(const std::string& id, const std::string& attribute,
                                    ErrorCallback error, StringCallback value,
                                    void* userData) = 0;
  virtual void queryVector3Attribute(const std::string& id, const std::string& attribute,
                                     ErrorCallback error, VectorCallback value,
                                     void* userData) = 0;
  virtual void queryVector4Attribute(const std::string& id, const std::string& attribute,
                                     ErrorCallback error, VectorCallback value,
                                     void* userData) = 0;
  virtual void queryRaycast(const Vector& origin, const Vector& direction, ErrorCallback error,
                            RaycastCallback value, void* userData) = 0;

  // Subscriptions at an interval in milliseconds; the result of the send.
  virtual int subscribeIntAttribute(const std::string& id, const std::string& attribute,
                                    int interval, ErrorCallback error, IntCallback value,
                                    void* userData) = 0;
  virtual int subscribeDoubleAttribute(const std::string& id, const std::string& attribute,
                                       int interval, ErrorCallback error, DoubleCallback value,
                                       void* userData) = 0;
  virtual int subscribeStringAttribute(const std::string& id, const std::string& attribute,
                                       int interval, ErrorCallback error, StringCallback value,
                                       void* userData) = 0;
  virtual int subscribeVector3Attribute(const std::string& id, const std::string& attribute,
                                        int interval, ErrorCallback error, VectorCallback value,
                                        void* userData) = 0;
  virtual int subscribeVector4Attribute(const std::string& id, const std::string& attribute,
                                        int interval, ErrorCallback error, VectorCallback value,
                                        void* userData) = 0;
  // Sends the unsubscription and drops this process's requests of id, attribute and interval.
  virtual int unsubscribeAttribute(const std::string& id, const std::string& attribute,
                                   int interval) = 0;
};

// A new manager that sends over the process's bus client (qxu_notify2). The caller owns it.
AVATERA_API Manager* createManager();

}  // namespace DVX

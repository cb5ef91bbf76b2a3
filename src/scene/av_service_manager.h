#pragma once

#include <map>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/av_object.h"

class AvService;

// Services by name, in byte order of the names. It does not own them.
class AVATERA_API AvServiceManager : public AvObject {
 public:
  using ServiceMap = std::map<std::string, AvService*>;

  // Registered under the service's own name; a taken name keeps the registered service.
  void addService(AvService* service);
  void removeService(const std::string& name);
  AvService* getService(const std::string& name);
  std::vector<std::string> getServiceNames() const;
  int getNumServices() const { return static_cast<int>(_services.size()); }
  ServiceMap& getServices() { return _services; }

 private:
  ServiceMap _services;
};

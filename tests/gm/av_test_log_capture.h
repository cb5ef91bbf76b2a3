#pragma once

#include <string>
#include <vector>

#include "gm/kcom_log.h"

// Collects the log lines written while it is alive.
class AvTestLogCapture : public kcom::Log::Listener {
 public:
  AvTestLogCapture() { kcom::Log::g_logger.AddListener(this); }
  ~AvTestLogCapture() override { kcom::Log::g_logger.RemoveListener(this); }
  void OnMessage(const std::string& message) override { lines.push_back(message); }

  std::vector<std::string> lines;
};

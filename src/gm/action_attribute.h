#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/av_attribute.h"

// An attribute without a value: setting it only tells the observers to act.
class AVATERA_API ActionAttribute : public AvAttribute {
 public:
  ActionAttribute() = default;
  explicit ActionAttribute(const std::string& name);

  void setValue();

  std::string write() override;
  void read() override;
  AvAttribute* copy() override;
};

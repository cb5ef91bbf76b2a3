/*
 * Declares an attribute that pairs a current vector value with a separate default; changing the
 * default neither alters the value nor notifies observers.
 */
#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/av_attribute.h"
#include "gm/gm_vec.h"

class AVATERA_API Vec3Attribute : public AvAttribute {
 public:
  Vec3Attribute() = default;
  explicit Vec3Attribute(const std::string& name);

  const GmVec& getValue() const { return _value; }
  void setValue(const GmVec& value);
  /* Skips notifyObservers, so observers keep whatever they last read until a later setValue. */
  void setValueFast(const GmVec& value) { _value = value; }
  const GmVec& getDefaultValue() const { return _defaultValue; }
  void setDefaultValue(const GmVec& value) { _defaultValue = value; }

  std::string write() override;
  void read() override;
  AvAttribute* copy() override;

 private:
  GmVec _value;
  GmVec _defaultValue;
};

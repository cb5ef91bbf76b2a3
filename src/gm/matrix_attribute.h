/*
 * A 4x4 matrix attribute that pairs a current value with a default, tells observers when setValue
 * changes it, and can copy itself or write itself as script lines.
 */
#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/av_attribute.h"
#include "gm/gm_mat.h"

class AVATERA_API MatrixAttribute : public AvAttribute {
 public:
  MatrixAttribute() = default;
  explicit MatrixAttribute(const std::string& name);

  const GmMat& getValue() const { return _value; }
  void setValue(const GmMat& value);
  /* Stores the value without the notification that setValue sends. */
  void setValueFast(const GmMat& value) { _value = value; }
  const GmMat& getDefaultValue() const { return _defaultValue; }
  void setDefaultValue(const GmMat& value) { _defaultValue = value; }

  std::string write() override;
  void read() override;
  AvAttribute* copy() override;

 private:
  GmMat _value;
  GmMat _defaultValue;
};

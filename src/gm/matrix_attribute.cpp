#include "gm/matrix_attribute.h"

#include <sstream>

#include "gm/av_attribute_script.h"
#include "gm/gm_number_text.h"

MatrixAttribute::MatrixAttribute(const std::string& name) : AvAttribute(name) {}

void MatrixAttribute::setValue(const GmMat& value) {
  _value = value;
  notifyObservers();
}

namespace {

// Sixteen setData(row, column, value) lines in storage order, as the scripting GmMat takes them.
void writeMatrixElements(std::ostringstream& stream, const char* variable, const GmMat& m) {
  stream << variable << " = GmMat()\n";
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      stream << variable << ".setData(" << row << ", " << column << ", "
             << avScriptNumber(m.getData(row, column)) << ")\n";
    }
  }
}

}  // namespace

std::string MatrixAttribute::write() {
  std::ostringstream stream;
  gm_classic_numbers(stream);
  // The value must exist as a script variable before the creation call can take it.
  writeMatrixElements(stream, "mat", _value);
  stream << "attr = obj.createMatrixAttribute(" << avScriptString(getName()) << ", mat"
         << avScriptFlag(avScriptIsObserved(this)) << avScriptMetadataTail(this);
  stream << "attr.setValue(mat)\n";
  writeMatrixElements(stream, "defMat", _defaultValue);
  stream << "attr.setDefaultValue(defMat)\n";
  return stream.str();
}

void MatrixAttribute::read() {}

AvAttribute* MatrixAttribute::copy() {
  MatrixAttribute* attribute = new MatrixAttribute();
  attribute->setName(getName());
  attribute->setValue(_value);
  attribute->setDefaultValue(_defaultValue);
  return attribute;
}

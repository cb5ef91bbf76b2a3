/*
 * Converts vectors to and from comma-separated text. Writing formats each component through
 * appendNumber, while parse and isVectorText both split their input with forEachPiece and decide
 * by the number of pieces it returns.
 */
#include "net/dvx_vector.h"

#include "gm/gm_number_text.h"

namespace DVX {

namespace {

void appendNumber(std::string& out, double value) {
  char buffer[400];  // "%f" of the largest double has 309 digits before the point.
  const int n = gm_snprintf(buffer, sizeof buffer, "%f", value);
  // A result of 400 or more is capped at 399, the characters the buffer can hold before its
  // terminator; zero or less appends nothing.
  if (n > 0) out.append(buffer, static_cast<size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
}

// The pieces of text between commas.
template <typename Visit>
int forEachPiece(const std::string& text, Visit visit) {
  // Empty text still counts as one empty piece, and "1,2," gives three, the last one empty.
  int count = 0;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    visit(count, text.substr(start, end - start));
    ++count;
    if (comma == std::string::npos) return count;
    start = comma + 1;
  }
}

}  // namespace

void Vector::appendTo(std::string& out) const {
  if (dimension != 3 && dimension != 4) return;
  appendNumber(out, x);
  out += ',';
  appendNumber(out, y);
  out += ',';
  appendNumber(out, z);
  if (dimension == 4) {
    out += ',';
    appendNumber(out, w);
  }
}

std::string Vector::toString() const {
  std::string text;
  appendTo(text);
  return text;
}

Vector Vector::parse(const std::string& text) {
  Vector v;
  double values[4] = {0, 0, 0, 0};
  const int count = forEachPiece(text, [&](int i, const std::string& piece) {
    // Pieces past the fourth are counted but not stored, so "1,2,3,4,5" ends with dimension 0
    // instead of being cut to four.
    if (i < 4) values[i] = gm_atof(piece.c_str());
  });
  if (count == 3) return Vector(values[0], values[1], values[2]);
  if (count == 4) return Vector(values[0], values[1], values[2], values[3]);
  v.dimension = 0;
  return v;
}

bool Vector::isVectorText(const std::string& text, int count) {
  bool numbers = true;
  const int pieces = forEachPiece(text, [&](int, const std::string& piece) {
    double value;
    if (numbers && !gm_parse_number(piece.c_str(), value)) numbers = false;
  });
  return numbers && pieces == count;
}

}  // namespace DVX

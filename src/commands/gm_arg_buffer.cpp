/*
 * Cuts a private copy of an argument text into words by overwriting the character after each word
 * with a zero. The reads start from searchStart, which finds the unread rest from the current
 * token's position and length, and read_token and read_remainder_raw then move that position. The
 * number readers take a token, parse it strictly and pass the outcome to noteNumber. Once the
 * position is the shared empty text it stays there, so further reads give "". Two free helpers
 * split and compare std::string words.
 */
#include "commands/gm_arg_buffer.h"

#include <cstdlib>
#include <cstring>

#include "commands/gm_arg_number.h"
#include "gm/kcom_log.h"

namespace {

// Handed out once the end has been reached. Writable because tokens are char*; nothing in the
// engine writes through a token.
char g_emptyText[1] = {'\0'};

const char kSeparators[] = " \t\n\r";

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

gmArgBuffer::gmArgBuffer(const char* text) : _length(0), _text(nullptr), _readPos(nullptr) {
  if (!text) text = "";
  _length = static_cast<int>(std::strlen(text));
  _text = new char[_length + 1];
  std::memcpy(_text, text, static_cast<size_t>(_length) + 1);
}

gmArgBuffer::gmArgBuffer(const gmArgBuffer& other) : _length(0), _text(nullptr), _readPos(nullptr) {
  copyFrom(other);
}

gmArgBuffer& gmArgBuffer::operator=(const gmArgBuffer& other) {
  // Without this test a self-assignment would free the text that copyFrom is about to read.
  if (this != &other) {
    delete[] _text;
    _text = nullptr;
    copyFrom(other);
  }
  return *this;
}

gmArgBuffer::~gmArgBuffer() { delete[] _text; }

void gmArgBuffer::copyFrom(const gmArgBuffer& other) {
  // Taken from the other buffer because strlen on a partly read text would stop at its first
  // token's terminator.
  _length = other._length;
  _badNumber = other._badNumber;
  _text = new char[_length + 1];
  // Whole array: earlier tokens' terminators are part of the state being copied.
  std::memcpy(_text, other._text, static_cast<size_t>(_length) + 1);
  // Neither null nor the shared empty text points into the other's array, so both carry over as
  // they are; other positions are rebased onto the new array.
  if (!other._readPos || other._readPos == g_emptyText) {
    _readPos = other._readPos;
  } else {
    _readPos = _text + (other._readPos - other._text);
  }
}

char* gmArgBuffer::searchStart() {
  if (!_readPos) return _text;
  if (_readPos == g_emptyText) return g_emptyText;
  const size_t offset = static_cast<size_t>(_readPos - _text);
  const size_t tokenLength = std::strlen(_readPos);
  // For "ab cd" (length 5), after "ab" 0 + 2 < 5, so the search resumes at offset 3; after "cd" 3
  // + 2 reaches the length and nothing is left.
  if (tokenLength > 0 && offset + tokenLength < static_cast<size_t>(_length)) {
    return _readPos + tokenLength + 1;
  }
  return g_emptyText;
}

char* gmArgBuffer::read_token() {
  char* p = searchStart();
  while (isSeparator(*p)) p++;
  char* token = nullptr;
  if (*p == '"') {
    while (*p == '"') p++;
    if (*p) {
      token = p;
      // An unclosed quote lets the token run to the end of the text.
      if (char* close = std::strchr(p, '"')) *close = '\0';
    }
  } else if (*p) {
    token = p;
    if (char* end = std::strpbrk(p, kSeparators)) *end = '\0';
  }
  _readPos = token ? token : g_emptyText;
  return _readPos;
}

// Just one separator after the token is consumed: with "a  b", the rest after "a" is " b".
char* gmArgBuffer::read_remainder_raw() {
  _readPos = searchStart();
  return _readPos;
}

char* gmArgBuffer::peek_string() { return searchStart(); }

int gmArgBuffer::calc_num_tokens() {
  char* rest = searchStart();
  if (rest == g_emptyText) return 0;
  // Counting cuts the text, so it runs on a scratch copy.
  gmArgBuffer counter(rest);
  int count = 0;
  while (*counter.read_token()) count++;
  return count;
}

void gmArgBuffer::noteNumber(bool parsed, const char* word) {
  if (parsed || !*word) return;
  _badNumber = true;
  LOG("gmArgBuffer ERR: '%s' is not a number; it reads as 0.", word);
}

int gmArgBuffer::read_int() {
  const char* word = read_token();
  // The parser leaves the value alone on failure, so this 0 is what a bad or missing word gives.
  int value = 0;
  noteNumber(gmParseArgInt(word, value), word);
  return value;
}

float gmArgBuffer::read_float() {
  const char* word = read_token();
  float value = 0;
  noteNumber(gmParseArgFloat(word, value), word);
  return value;
}

double gmArgBuffer::read_double() {
  const char* word = read_token();
  double value = 0;
  noteNumber(gmParseArgDouble(word, value), word);
  return value;
}

void gmArgBuffer::read_float_vect(float* values, int count) {
  for (int i = 0; i < count; i++) values[i] = read_float();
}

void gmArgBuffer::read_double_vect(double* values, int count) {
  for (int i = 0; i < count; i++) values[i] = read_double();
}

// The pointers lead into this buffer, which keeps ownership; entries beyond the last word get "".
void gmArgBuffer::read_token_vect(char** values, int count) {
  for (int i = 0; i < count; i++) values[i] = read_token();
}

std::string popFirstToken(const std::string& delimiters, std::string& text) {
  const size_t start = text.find_first_not_of(delimiters);
  if (start == std::string::npos) return std::string();
  const size_t end = text.find_first_of(delimiters, start);
  std::string token = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // With delimiters " ," the text " a, b" has start 1, end 2 and rest 4: "a" is returned and "b"
  // stays.
  const size_t rest = end == std::string::npos ? std::string::npos : text.find_first_not_of(delimiters, end);
  text = rest == std::string::npos ? std::string() : text.substr(rest);
  return token;
}

bool gmArgEqualsIgnoringCase(const std::string& word, const char* keyword) {
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  size_t i = 0;
  for (; keyword[i] != '\0'; ++i)
    if (i >= word.size() || lower(word[i]) != lower(keyword[i])) return false;
  // A longer word that merely begins with the keyword fails here.
  return i == word.size();
}

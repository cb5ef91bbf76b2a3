/*
 * Reads characters, lines and tokens from a C string or a stdio stream. getchar_gm() delivers
 * single characters and counts lines, get() adds comment skipping, and _scan_token() builds tokens
 * on top of both. Data pushed back is kept in _unget and is served before the source: tokens by
 * get_token(), characters by getchar_gm(). The typed readers, the stream operators and the field
 * functions for tags such as <name> all consume tokens and report trouble through _last_error,
 * which each get_token() call clears first.
 */
#include "gm/gm_input.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "gm/gm.h"
#include "gm/gm_array.h"
#include "gm/gm_byte_order_mark.h"
#include "gm/gm_number_text.h"

// Both arrays are used as stacks, so what was pushed back last is read first. Token texts are heap
// copies owned here, which is why clear() pops them one by one.
struct GmInput::UngetData {
  struct Token {
    char* text;  // heap copy (gm_string_new), freed with free()
    TokenType type;
  };
  GmArray<int> chars;
  GmArray<Token> tokens;

  ~UngetData() { clear(); }
  void clear() {
    chars.size(0);
    while (!tokens.empty()) std::free(tokens.pop().text);
  }
  bool empty() const { return chars.empty() && tokens.empty(); }
};

namespace {

// The double quote is left out because it opens a string. The point is listed, but _scan_token()
// sends it to the number scanner first.
const char kDelimiters[] = "{}[]();,.=+-/^*%:&|!~<>#?@'";

bool is_white(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// The terminator counts as a delimiter: a NUL byte reads as an empty delimiter token.
bool is_delimiter(int c) { return c >= 0 && c < 256 && std::strchr(kDelimiters, c) != nullptr; }
int to_lower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

}  // namespace

GmInput::GmInput(char com) : _comment(com), _unget(new UngetData) {}

GmInput::GmInput(const char* text, char com) : _comment(com), _unget(new UngetData) {
  _attach_text(text);
}

// The stream is closed by close(), by the next init() or by the destructor, unless leave_file()
// releases it before.
GmInput::GmInput(FILE* f, char com) : _comment(com), _unget(new UngetData) { _attach_file(f); }

GmInput::GmInput(const char* filename, const char* mode, char com)
    : _comment(com), _unget(new UngetData) {
  init(filename, mode);
}

GmInput::~GmInput() {
  // Detaching clears the pushed-back data, so it has to run while _unget still exists.
  _detach(true);
  delete _unget;
}

// The text is not copied: the caller keeps it alive while it is being read. Position 0 and the
// size both start after a byte-order mark.
void GmInput::_attach_text(const char* text) {
  if (!text) return;
  _type = TypeString;
  size_t size = std::strlen(text);
  const size_t mark = gmByteOrderMarkLength(text, size);
  _cur = _text_start = text + mark;
  _size = static_cast<int>(size - mark);
  _curline = 1;
}

void GmInput::_attach_file(FILE* f) {
  if (!f) return;
  _type = TypeFile;
  _file = f;
  // Reading starts where the FILE stands (past a byte-order mark at the start of the file); a
  // stream that cannot seek has no known size.
  if (std::ftell(f) <= 0) gmSkipByteOrderMark(f);
  _file_start = std::ftell(f);
  // The size counts from the starting point: a stream standing at 3 whose end is at 103 has size
  // 100. The second seek returns to where reading begins.
  _size = 0;
  if (_file_start >= 0 && std::fseek(f, 0, SEEK_END) == 0) {
    long end = std::ftell(f);
    if (end > _file_start) _size = static_cast<int>(end - _file_start);
    std::fseek(f, _file_start, SEEK_SET);
  } else {
    _file_start = 0;
  }
  _curline = 1;
}

// Brings the source, position, token and error state back to unattached, and forgets the file name
// even when the stream stays open. The comment character and token size limit are not touched.
void GmInput::_detach(bool close_file) {
  if (_type == TypeFile && _file && close_file) std::fclose(_file);
  _file = nullptr;
  _cur = _text_start = nullptr;
  _file_start = 0;
  _type = TypeUndefined;
  _size = 0;
  _curline = 0;
  _last_error = ErrNone;
  _token.set("");
  _last_token_type = TokEof;
  _drop_unget_data();
  std::free(_filename);
  _filename = nullptr;
}

void GmInput::_drop_unget_data() { _unget->clear(); }

void GmInput::init(const char* text) {
  close();
  _attach_text(text);
}

void GmInput::init(FILE* f) {
  close();
  _attach_file(f);
}

// The argument must not be this object's own stored name, since close() frees that before it is
// read. The new name is recorded before opening, so it remains available when the open fails.
bool GmInput::init(const char* filename, const char* mode) {
  close();
  _filename = gm_string_new(filename);
  if (!filename) return false;
  FILE* f = std::fopen(filename, mode ? mode : "r");
  if (!f) return false;
  _attach_file(f);
  return true;
}

void GmInput::close() { _detach(true); }

// Hands the stream back to the caller still open. Characters already read from it and pushed back
// here are dropped, not returned to it.
void GmInput::leave_file() { _detach(false); }

void GmInput::filename(const char* name) { gm_string_set(_filename, name); }

// The results are string literals, not to be freed; a code without a description, such as ErrNone,
// gives null.
const char* GmInput::error_desc(ErrorType e) {
  switch (e) {
    case ErrUndefinedChar: return "Undefined character found";
    case ErrUnexpectedToken: return "Parsed token is of an unexpected type";
    case ErrTooBig: return "Name too big";
    case ErrOpenString: return "EOF found before end of a string";
    case ErrMisplacedPoint: return "Misplaced decimal point";
    case ErrBadExponent: return "Exponent without digits";
    default: return nullptr;
  }
}

// Bytes are returned as 0 to 255, so a byte of 0xFF can't be mistaken for the -1 that marks the
// end. The terminator of a text is not stepped over, so further calls at the end keep returning
// -1.
int GmInput::getchar_gm() {
  int c;
  if (!_unget->chars.empty()) {
    c = _unget->chars.pop();
  } else if (_type == TypeString) {
    if (*_cur == 0) return -1;
    c = static_cast<unsigned char>(*_cur++);
  } else if (_type == TypeFile) {
    c = std::getc(_file);
    if (c == EOF) return -1;
  } else {
    return -1;
  }
  if (c == '\n') _curline++;
  return c;
}

// Comments nest: a second opener inside raises depth to 2, and two closers are then needed. prev
// is cleared after each match so that a slash or star already used can't take part in the next
// pair. Reaching the end of input simply ends the comment.
void GmInput::_skip_block_comment() {
  int depth = 1;
  int prev = 0;
  for (;;) {
    int c = getchar_gm();
    if (c < 0) return;
    if (prev == '*' && c == '/') {
      if (--depth == 0) return;
      prev = 0;
    } else if (prev == '/' && c == '*') {
      depth++;
      prev = 0;
    } else {
      prev = c;
    }
  }
}

// A comment character of 0 turns skipping off, 'C' selects block and double-slash comments, and
// any other value starts a comment that runs to the end of the line.
int GmInput::get() {
  for (;;) {
    int c = getchar_gm();
    if (_comment == 0 || c < 0) return c;
    if (_comment != 'C') {
      if (c != static_cast<unsigned char>(_comment)) return c;
      skip_line();
      continue;
    }
    if (c != '/') return c;
    int d = getchar_gm();
    if (d == '*') {
      _skip_block_comment();
    } else if (d == '/') {
      skip_line();
    } else {
      // The character after a lone slash was only looked at, so it goes back for the next read.
      if (d >= 0) unget(static_cast<char>(d));
      return '/';
    }
  }
}

void GmInput::unget(char c) {
  _unget->chars.push(static_cast<unsigned char>(c));
  // Undoes the count made when the newline was read; reading it again will add it back.
  if (c == '\n' && _curline > 0) _curline--;
}

// Counts raw characters, including those inside comments, and stops early at the end of input.
void GmInput::advance(int n) {
  while (n-- > 0)
    if (getchar_gm() < 0) return;
}

void GmInput::skip_line() {
  int c;
  do {
    c = getchar_gm();
  } while (c >= 0 && c != '\n');
}

// Gives the position in the source itself, so characters that were pushed back still count as
// read.
int GmInput::pos() const {
  if (_type == TypeString) return static_cast<int>(_cur - _text_start);
  if (_type == TypeFile) return static_cast<int>(std::ftell(_file) - _file_start);
  return 0;
}

// Pushed-back data belongs to the old position and is dropped. The line number is not adjusted;
// set_pos_and_update_cur_line() does that.
void GmInput::pos(int p) {
  _drop_unget_data();
  if (p < 0) p = 0;
  if (p > _size && _type == TypeString) p = _size;
  if (_type == TypeString) _cur = _text_start + p;
  else if (_type == TypeFile) std::fseek(_file, _file_start + p, SEEK_SET);
}

void GmInput::rewind() {
  if (!valid()) return;
  _drop_unget_data();
  _curline = 1;
  pos(0);
}

void GmInput::set_pos_and_update_cur_line(int p) {
  rewind();
  advance(p);
}

bool GmInput::finished() const {
  if (!_unget->empty()) return false;
  if (_type == TypeString) return *_cur == 0;
  // When ftell() fails, pos() is -1 and the size 0, so the comparison is false and the end-of-file
  // flag decides.
  if (_type == TypeFile) return pos() >= _size || std::feof(_file);
  return true;
}

void GmInput::getall(GmString& s) {
  s.set("");
  if (_type == TypeString) {
    s.set(_cur);
    _cur += std::strlen(_cur);
  } else if (_type == TypeFile) {
    // Collected whole and set once: appending chunk by chunk would rescan the growing text.
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), _file)) > 0) {
      // A string holds no NUL byte: each one is dropped and the text after it kept.
      for (size_t i = 0; i < n; i++)
        if (chunk[i]) text += chunk[i];
    }
    s.set(text.c_str());
  }
}

// The newline is kept in s. A last line without one returns -1 with its text in s, so callers
// should look at s before stopping.
int GmInput::getline(GmString& s) {
  s.set("");
  for (;;) {
    int c = get();
    if (c < 0) return -1;
    s << static_cast<char>(c);
    if (c == '\n') return c;
  }
}

GmInput::TokenType GmInput::get_token(GmString& buf) {
  _last_error = ErrNone;
  // The scanners write through a raw pointer into buf, so it must have room for _max_token_size
  // characters beforehand.
  if (buf.capacity() != _max_token_size) buf.capacity(_max_token_size);
  if (!_unget->tokens.empty()) {
    UngetData::Token& t = _unget->tokens.pop();
    buf.set(t.text ? t.text : "");
    TokenType type = t.type;
    std::free(t.text);
    return type;
  }
  return _scan_token(buf);
}

// The first character comes from get(), so comments are skipped between tokens. The scanners go on
// with getchar_gm(), which leaves comment characters inside a string as plain text.
GmInput::TokenType GmInput::_scan_token(GmString& buf) {
  int c;
  _skipped_spaces = 0;
  do {
    c = get();
    _skipped_spaces++;
  } while (is_white(c));
  buf[0] = 0;
  if (c < 0) return TokEof;
  // A point may begin a number such as .5, so it goes to _scan_number(), which returns a lone
  // point as a delimiter.
  if (c != '.' && is_delimiter(c)) {
    buf[0] = static_cast<char>(c);
    buf[1] = 0;
    return TokDelimiter;
  }
  if (c == '"') return _scan_string(buf);
  if (is_digit(c) || c == '.') return _scan_number(buf, c);
  if (is_letter(c) || c == '_') return _scan_name(buf, c);
  buf[0] = static_cast<char>(c);
  buf[1] = 0;
  _last_error = ErrUndefinedChar;
  return TokError;
}

// Reaching the limit is already an error: with a token size of 8 the limit is 7, so six characters
// fit and the seventh gives ErrTooBig. The rest of the string then stays unread.
GmInput::TokenType GmInput::_scan_string(GmString& buf) {
  const int limit = _max_token_size - 1;
  char* p = &buf[0];
  int n = 0;
  for (;;) {
    int c = getchar_gm();
    if (c == '"') break;
    if (c == '\\') {
      c = getchar_gm();
      // A backslash before a newline joins the two lines. Other than n and t, an escaped character
      // stands for itself, which is how a quote or a backslash gets into a string.
      if (c == '\n') continue;
      if (c == 'n') c = '\n';
      else if (c == 't') c = '\t';
    }
    // Both the end of input and a NUL byte end an unclosed string.
    if (c <= 0) {
      p[n] = 0;
      _last_error = ErrOpenString;
      return TokError;
    }
    p[n++] = static_cast<char>(c);
    if (n == limit) {
      p[n] = 0;
      _last_error = ErrTooBig;
      return TokError;
    }
  }
  p[n] = 0;
  return TokString;
}

GmInput::TokenType GmInput::_scan_number(GmString& buf, int c) {
  const int limit = _max_token_size - 1;
  char* p = &buf[0];
  int n = 0;
  bool point = false, exponent = false;
  int exponent_digits = 0;
  for (;;) {
    bool take = false;
    if (is_digit(c)) {
      take = true;
      if (exponent) exponent_digits++;
    } else if (c == '.') {
      if (point || exponent) {
        // The stray point is consumed, so the next read starts after it.
        p[n] = 0;
        _last_error = ErrMisplacedPoint;
        return TokError;
      }
      point = take = true;
    } else if ((c == 'e' || c == 'E') && !exponent) {
      exponent = take = true;
      // Storing either case as 'E' lets the sign test below check for one letter only. A sign is
      // taken only directly after it, so "2E-3" is one number while "3-2" ends at 3.
      c = 'E';
    } else if ((c == '+' || c == '-') && n > 0 && p[n - 1] == 'E') {
      take = true;
    }
    if (!take) {
      // The character that ended the number belongs to the next token.
      if (c >= 0) unget(static_cast<char>(c));
      break;
    }
    p[n++] = static_cast<char>(c);
    if (n == limit) {
      p[n] = 0;
      _last_error = ErrTooBig;
      return TokError;
    }
    c = getchar_gm();
  }
  p[n] = 0;
  if (n == 1 && p[0] == '.') return TokDelimiter;
  // A number cut off after its exponent mark ("1.5e", "2E-") would read as if it had none.
  if (exponent && exponent_digits == 0) {
    _last_error = ErrBadExponent;
    return TokError;
  }
  return (point || exponent) ? TokReal : TokInteger;
}

// The caller has checked that c is a letter or underscore; digits are accepted only from the
// second character on.
GmInput::TokenType GmInput::_scan_name(GmString& buf, int c) {
  const int limit = _max_token_size - 1;
  char* p = &buf[0];
  int n = 0;
  for (;;) {
    p[n++] = static_cast<char>(_lowercase ? to_lower(c) : c);
    if (n == limit) {
      p[n] = 0;
      _last_error = ErrTooBig;
      return TokError;
    }
    c = getchar_gm();
    if (!(is_letter(c) || is_digit(c) || c == '_')) {
      if (c >= 0) unget(static_cast<char>(c));
      break;
    }
  }
  p[n] = 0;
  return TokName;
}

// Only this overload records the token for unget_token(); reading into a caller's buffer leaves
// the recorded one as it was.
GmInput::TokenType GmInput::get_token() {
  _last_token_type = get_token(_token);
  return _last_token_type;
}

// Tokens come back in reverse order of pushing, so several have to be pushed last one first.
void GmInput::unget_token(const char* text, TokenType type) {
  UngetData::Token t;
  t.text = gm_string_new(text ? text : "");
  t.type = type;
  _unget->tokens.push(t);
}

void GmInput::unget_token() {
  if (_last_token_type != TokEof) unget_token(_token, _last_token_type);
}

bool GmInput::has_unget_data() const { return !_unget->empty(); }

// The token is consumed even when it is of the wrong type, and the result is then an empty string.
// The pointer refers to _token, which the next get_token() overwrites.
const char* GmInput::gets() {
  TokenType t = get_token();
  if (t != TokName && t != TokString) {
    _last_error = ErrUnexpectedToken;
    _token.set("");
  }
  return _token;
}

GmInput::TokenType GmInput::gets(GmString& s) {
  TokenType t = get_token(s);
  if (t != TokName && t != TokString) _last_error = ErrUnexpectedToken;
  return t;
}

// Signs arrive as separate delimiter tokens and are combined here: "- - 5" gives "5" and "- + 5"
// gives "-5". Any other delimiter ends the loop and counts as an unexpected token.
const char* GmInput::getn() {
  bool negative = false;
  TokenType t;
  while ((t = get_token()) == TokDelimiter) {
    if (_token[0] == '-') negative = !negative;
    else if (_token[0] != '+') break;
  }
  if (t != TokInteger && t != TokReal) {
    _last_error = ErrUnexpectedToken;
    _token.set("");
  } else if (negative) {
    _token.insert(0, "-");
  }
  return _token;
}

char GmInput::getd() {
  if (get_token() == TokDelimiter) return _token[0];
  _last_error = ErrUnexpectedToken;
  return 0;
}

bool GmInput::skip(int n) {
  while (n-- > 0) {
    TokenType t = get_token();
    if (t == TokError || t == TokEof) return false;
  }
  return true;
}

// The matching name is consumed, so reading goes on after it. A quoted string with the same text
// does not match.
bool GmInput::skipto(const char* name) {
  for (;;) {
    TokenType t = get_token();
    if (t == TokError || t == TokEof) return false;
    if (t == TokName && gm_compare(_token, name ? name : "") == 0) return true;
  }
}

// Tokens read before a failure are not put back; has_field() can test for a tag without consuming
// it. A wrong delimiter returns false without setting an error, unlike a wrong token type.
bool GmInput::read_field(GmString& name) {
  name.set("");
  GmString buf;
  if (get_token(buf) != TokDelimiter) {
    _last_error = ErrUnexpectedToken;
    return false;
  }
  if (buf[0] != '<') return false;
  TokenType t = get_token(buf);
  if (t != TokName && t != TokString) {
    _last_error = ErrUnexpectedToken;
    return false;
  }
  name.set(buf);
  if (get_token(buf) != TokDelimiter) {
    _last_error = ErrUnexpectedToken;
    return false;
  }
  return buf[0] == '>';
}

bool GmInput::close_field(const GmString& name) {
  GmString buf;
  // Each delimiter is a token of its own, so the opening of a closing tag is checked in two reads.
  const char expected[] = {'<', '/'};
  for (char d : expected) {
    if (get_token(buf) != TokDelimiter) {
      _last_error = ErrUnexpectedToken;
      return false;
    }
    if (buf[0] != d) return false;
  }
  TokenType t = get_token(buf);
  if ((t != TokName && t != TokString) || gm_compare(buf, name) != 0) return false;
  if (get_token(buf) != TokDelimiter) {
    _last_error = ErrUnexpectedToken;
    return false;
  }
  return buf[0] == '>';
}

bool GmInput::skip_field(const GmString& name) {
  GmString buf;
  // How much of the closer "<", "/", name, ">" the latest tokens have matched.
  int matched = 0;
  // Looking for "a" in <b></a>, matched goes 1, 0, 0, 1, 2, 3 and the last token returns true.
  // Error tokens count as mismatches, so only the end of input stops the search early. Nesting is
  // not tracked: the first closer with the name ends it.
  for (;;) {
    TokenType t = get_token(buf);
    if (t == TokEof) {
      _last_error = ErrUnexpectedToken;
      return false;
    }
    bool delimiter = t == TokDelimiter;
    if (matched == 1 && delimiter && buf[0] == '/') {
      matched = 2;
    } else if (matched == 2 && (t == TokName || t == TokString) && gm_compare(buf, name) == 0) {
      matched = 3;
    } else if (matched == 3 && delimiter && buf[0] == '>') {
      return true;
    } else {
      // A '<' that breaks a partial match may itself start the closer, so it counts as the first
      // step.
      matched = (delimiter && buf[0] == '<') ? 1 : 0;
    }
  }
}

bool GmInput::has_field() {
  GmString tokens[3];
  TokenType types[3];
  int read = 0;
  bool ok = false;
  types[read] = get_token(tokens[read]);
  read++;
  if (types[0] == TokDelimiter && tokens[0][0] == '<') {
    types[read] = get_token(tokens[read]);
    read++;
    if ((types[1] == TokName || types[1] == TokString) && tokens[1][0] != 0) {
      types[read] = get_token(tokens[read]);
      read++;
      ok = types[2] == TokDelimiter && tokens[2][0] == '>';
    }
  }
  // Pushed back from last to first, the tokens are read again in their original order. The end
  // marker is left out because the source reports it again.
  for (int i = read - 1; i >= 0; i--)
    if (types[i] != TokEof) unget_token(tokens[i], types[i]);
  _last_error = ErrNone;
  return ok;
}

GmInput& operator>>(GmInput& in, GmString& s) {
  in.gets(s);
  return in;
}

GmInput& operator>>(GmInput& in, char* buf) {
  const char* text = in.gets();
  // The buffer holds max_token_size bytes; a pushed-back token may be longer.
  std::strncpy(buf, text, in.max_token_size() - 1);
  // strncpy() writes no terminator when the text fills the whole count.
  buf[in.max_token_size() - 1] = 0;
  return in;
}

// A failed read leaves getn() empty, which converts to 0. Conversion stops at the first non-digit,
// so 2.7 gives 2 and 1E3 gives 1.
GmInput& operator>>(GmInput& in, int& i) {
  i = static_cast<int>(std::strtol(in.getn(), nullptr, 10));
  return in;
}

GmInput& operator>>(GmInput& in, unsigned int& i) {
  i = static_cast<unsigned int>(std::strtol(in.getn(), nullptr, 10));
  return in;
}

// Values outside 0 to 255 wrap: 300 is stored as 44 and -1 as 255.
GmInput& operator>>(GmInput& in, unsigned char& c) {
  c = static_cast<unsigned char>(std::strtol(in.getn(), nullptr, 10));
  return in;
}

// The sign is already part of the text here: a minus followed by 2.5 in the input arrives as
// "-2.5".
GmInput& operator>>(GmInput& in, float& f) {
  f = static_cast<float>(gm_atof(in.getn()));
  return in;
}

GmInput& operator>>(GmInput& in, double& d) {
  d = gm_atof(in.getn());
  return in;
}

#pragma once

#include <cstdio>

#include "avatera_export.h"
#include "gm/gm_string.h"

// Tokenizer for every text format: reads a file or an in-memory text as typed tokens (names,
// delimiters, integers, reals, quoted strings), skips comments, lets readers push characters and
// tokens back, and records the last error. Errors never stop the input: the next token read
// clears the error and goes on after the bad token.
class AVATERA_API GmInput {
 public:
  enum Type { TypeFile = 0, TypeString = 1, TypeUndefined = 2 };
  enum TokenType {
    TokName = 0,
    TokDelimiter = 1,
    TokInteger = 2,
    TokReal = 3,
    TokString = 4,
    TokEof = 5,
    TokError = 6
  };
  enum ErrorType {
    ErrNone = 0,
    ErrUndefinedChar = 1,
    ErrUnexpectedToken = 2,
    ErrTooBig = 3,
    ErrOpenString = 4,
    ErrMisplacedPoint = 5,
    // A number that ends right after its exponent mark or sign ("1e", "2.5E-").
    ErrBadExponent = 6
  };
  // Pushed-back characters and tokens; defined in the .cpp.
  struct UngetData;

  explicit GmInput(char com = 0);
  // Reads the text in place: it is not copied and must outlive the reading.
  GmInput(const char* text, char com);
  GmInput(FILE* f, char com);
  GmInput(const char* filename, const char* mode, char com);
  GmInput(const GmInput&) = delete;
  GmInput& operator=(const GmInput&) = delete;
  virtual ~GmInput();

  void init(const char* text);
  void init(FILE* f);
  // Returns whether the file opened; the file name is recorded either way.
  bool init(const char* filename, const char* mode);
  void close();
  // Detaches a file source without closing it; the caller keeps the FILE.
  void leave_file();

  FILE* filept() const { return _type == TypeFile ? _file : nullptr; }
  bool valid() const { return _type != TypeUndefined; }
  Type type() const { return _type; }
  int size() const { return _size; }
  int curline() const { return _curline; }
  const char* filename() const { return _filename; }
  void filename(const char* name);

  void comment_style(char c) { _comment = c; }
  char comment_style() const { return _comment; }
  void max_token_size(int n) { _max_token_size = n < 3 ? 3 : n; }
  int max_token_size() const { return _max_token_size; }
  void lowercase_tokens(bool b) { _lowercase = b; }
  bool lowercase_tokens() const { return _lowercase; }

  const GmString& last_token() const { return _token; }
  GmString& last_token() { return _token; }
  TokenType last_token_type() const { return _last_token_type; }
  int skipped_spaces() const { return _skipped_spaces; }

  ErrorType last_error() const { return _last_error; }
  bool had_error() const { return _last_error != ErrNone; }
  void reset_error() { _last_error = ErrNone; }
  static const char* error_desc(ErrorType e);

  // Raw next character (0..255), -1 at the end of input.
  int getchar_gm();
  // Next character with comments skipped.
  int get();
  void unget(char c);
  void advance(int n);
  void skip_line();
  int pos() const;
  void pos(int p);
  void rewind();
  void set_pos_and_update_cur_line(int p);
  bool finished() const;
  void getall(GmString& s);
  int getline(GmString& s);

  TokenType get_token(GmString& buf);
  TokenType get_token();
  void unget_token(const char* text, TokenType type);
  void unget_token();
  bool has_unget_data() const;

  const char* gets();
  TokenType gets(GmString& s);
  const char* getn();
  char getd();
  bool skip(int n);
  bool skipto(const char* name);

  bool has_field();
  bool read_field(GmString& name);
  bool close_field(const GmString& name);
  bool skip_field(const GmString& name);

 private:
  void _attach_text(const char* text);
  void _attach_file(FILE* f);
  void _detach(bool close_file);
  void _drop_unget_data();
  void _skip_block_comment();
  TokenType _scan_token(GmString& buf);
  TokenType _scan_string(GmString& buf);
  TokenType _scan_number(GmString& buf, int first);
  TokenType _scan_name(GmString& buf, int first);

  FILE* _file = nullptr;
  const char* _cur = nullptr;
  const char* _text_start = nullptr;
  long _file_start = 0;
  int _size = 0;
  int _curline = 0;
  char _comment = 0;
  Type _type = TypeUndefined;
  ErrorType _last_error = ErrNone;
  GmString _token;
  TokenType _last_token_type = TokEof;
  int _max_token_size = 256;
  bool _lowercase = true;
  int _skipped_spaces = 0;
  UngetData* _unget = nullptr;
  char* _filename = nullptr;
};

AVATERA_API GmInput& operator>>(GmInput& in, GmString& s);
AVATERA_API GmInput& operator>>(GmInput& in, char* buf);
AVATERA_API GmInput& operator>>(GmInput& in, int& i);
AVATERA_API GmInput& operator>>(GmInput& in, unsigned int& i);
AVATERA_API GmInput& operator>>(GmInput& in, unsigned char& c);
AVATERA_API GmInput& operator>>(GmInput& in, float& f);
AVATERA_API GmInput& operator>>(GmInput& in, double& d);

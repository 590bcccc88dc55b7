// Line-oriented text files with the free-format reads of the old Pascal runtime: a
// numeric read skips blanks, tabs and line ends, takes the next word and stops the
// program when it is not a number of the kind asked for. Lines end in CR LF, LF or a lone
// CR; a UTF-8 byte-order mark at the start is skipped; a Ctrl-Z ends the file.
//
// A read past the end of the file (a number with nothing but blanks before the end, a
// character at the end, a string on a line the file does not have) stops the program
// with FileEndsEarly, naming the line. Readers that take "an empty last line is one
// more empty entry" ask OnlyBlanksLeft() before they read that entry.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/number_text.h"
#include "platform/files.h"

namespace altaz::core {

// A file's text as every reader takes it: cut at a Ctrl-Z, a leading UTF-8 byte-order
// mark dropped, and every line end (CR LF, LF, a lone CR) made one LF.
std::string NormaliseText(std::string raw);

// The lines of such a text one after another, each a view into the text (which must
// outlive it) without its LF: a last line without an LF still counts, and the LF that
// ends the text begins no empty line after it. Cheap to copy: a copy is a bookmark that
// walks on from the same place.
class TextLines {
 public:
  explicit TextLines(std::string_view text) : rest_(text) {}
  // The next line; nothing once past the last.
  std::optional<std::string_view> Next() {
    if (rest_.empty()) return std::nullopt;
    const std::size_t end = rest_.find('\n');
    const std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    ++number_;
    return line;
  }
  // The 1-based number in the text of the line Next gave last; 0 before the first.
  int Number() const { return number_; }

 private:
  std::string_view rest_;
  int number_ = 0;
};

// A value read on `line` of `file` that lies outside `range` (or is no finite number)
// stops the program with a range-check report: the file, the line, what and its range.
void CheckFileRange(const std::string& file, int line, double value, const Range& range, std::string_view what);

class TextReader {
 public:
  // Opens the file; a file that cannot be read stops the program (RunTimeError).
  TextReader(const platform::Files& files, const std::string& name);
  // Reads from text already in memory (a typed line, a test).
  TextReader(std::string contents, std::string name);

  long ReadInteger();        // a 16-bit integer
  long ReadLongInteger();    // a 32-bit integer
  double ReadReal();
  char ReadChar();           // at a line end gives CR and moves on past it
  // Up to max_length characters, up to the line end, not past it. At the end of a last
  // line that has no line end it gives "".
  std::string ReadString(std::size_t max_length);
  void ReadLn();             // to the start of the next line; nothing at the end
  bool Eof() const;
  bool Eoln() const;
  // Not at the end, and nothing but blanks, tabs and line ends from here to the end.
  bool OnlyBlanksLeft() const;
  int line() const { return line_; }
  const std::string& name() const { return name_; }

 private:
  std::string NextWord();
  [[noreturn]] void BadNumber(const std::string& word) const;
  [[noreturn]] void EndsEarly(int line) const;

  std::string text_;
  std::string name_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// File text as an error report quotes it: in double quotes, at most 40 bytes of it, every
// byte outside printable ASCII as \xNN, and "..." after the closing quote when cut.
std::string QuoteFileText(std::string_view text);

class TextWriter {
 public:
  void Write(std::string_view text) { out_ += text; }
  void WriteInteger(long value, int width = 0);
  void WriteReal(double value, int width, int decimals);
  void WriteScientific(double value);
  void WriteLn() { out_ += "\r\n"; }
  void WriteLine(std::string_view text) { Write(text); WriteLn(); }
  const std::string& contents() const { return out_; }
  // Replaces the file atomically; a failure stops the program (RunTimeError).
  void Save(const platform::Files& files, const std::string& name) const;

 private:
  std::string out_;
};

}  // namespace altaz::core

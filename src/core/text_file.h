// Line-oriented text files with the free-format reads of the old Pascal runtime: a
// numeric read skips blanks, tabs and line ends, takes the next word and stops the
// program when it is not a number of the kind asked for; at the end of the file it
// gives 0. Lines end in CR LF or LF; a Ctrl-Z ends the file.
#pragma once
#include <string>
#include <string_view>

#include "platform/files.h"

namespace altaz::core {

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
  std::string ReadString(std::size_t max_length);  // up to the line end, not past it
  void ReadLn();             // to the start of the next line
  bool Eof() const;
  bool Eoln() const;
  const std::string& name() const { return name_; }

 private:
  std::string NextWord();
  [[noreturn]] void BadNumber(const std::string& word) const;

  std::string text_;
  std::string name_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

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

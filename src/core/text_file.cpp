/*
 * Brings raw file bytes to one plain form of text, reads typed values from it, and gathers text to
 * be written back. The reader normalises its contents once, on construction, so every later step
 * needs to know LF alone. One position moves forward through the text and the line count moves
 * with it, so that an error can name its line. Numeric reads take a word, convert it and throw
 * when it does not fit. The writer holds everything in memory until Save hands it over whole.
 */
#include "core/text_file.h"

#include "core/number_text.h"
#include "core/run_time_error.h"

namespace altaz::core {

namespace {

constexpr char kCtrlZ = 0x1A;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::string NormaliseText(std::string raw) {
  if (auto z = raw.find(kCtrlZ); z != std::string::npos) raw.resize(z);
  const std::size_t start = std::string_view(raw).starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  // In place: the text only ever gets shorter, so a large file is never held twice.
  std::size_t out = 0;
  for (std::size_t i = start; i < raw.size(); ++i) {
    if (raw[i] == '\r') {
      // The CR is dropped here and its LF copied on the next turn: "1\r\n2\r3" becomes "1\n2\n3".
      if (i + 1 < raw.size() && raw[i + 1] == '\n') continue;  // CR LF
      raw[out++] = '\n';                                         // a lone CR
      continue;
    }
    raw[out++] = raw[i];
  }
  raw.resize(out);
  return raw;
}

namespace {

// Line ends count as blanks, which is what lets NextWord look for a number on later lines.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr std::size_t kQuotedLength = 40;

}  // namespace

TextReader::TextReader(const platform::Files& files, const std::string& name) : name_(name) {
  platform::FileError error;
  auto contents = files.Read(name, error);
  if (!contents) throw RunTimeError(error.code, name, error.reason);
  text_ = NormaliseText(std::move(*contents));
}

TextReader::TextReader(std::string contents, std::string name) : text_(NormaliseText(std::move(contents))), name_(std::move(name)) {}

bool TextReader::Eof() const { return pos_ >= text_.size(); }
// True at the end of the text as well, so a loop that reads up to Eoln also stops on a last line
// without a line end.
bool TextReader::Eoln() const { return Eof() || text_[pos_] == '\n'; }

bool TextReader::OnlyBlanksLeft() const {
  if (Eof()) return false;
  for (std::size_t i = pos_; i < text_.size(); ++i)
    if (!IsSpace(text_[i])) return false;
  return true;
}

std::string TextReader::NextWord() {
  // A read that finds no word reports the line where it began looking, not the line to which the
  // trailing blanks led.
  int start_line = line_;
  while (pos_ < text_.size() && IsSpace(text_[pos_])) {
    if (text_[pos_] == '\n') ++line_;
    ++pos_;
  }
  if (Eof()) EndsEarly(start_line);
  std::size_t start = pos_;
  while (pos_ < text_.size() && !IsSpace(text_[pos_])) ++pos_;
  return text_.substr(start, pos_ - start);
}

void TextReader::BadNumber(const std::string& word) const {
  throw RunTimeError(error_code::kInvalidNumericFormat, name_,
                     "line " + std::to_string(line_) + ": " + QuoteFileText(word) + " is not a number of the kind asked for");
}

void TextReader::EndsEarly(int line) const { throw FileEndsEarly(name_, line); }

long TextReader::ReadInteger() {
  std::string word = NextWord();
  auto v = ParseInteger(word);
  // The 16-bit range is tested apart from the parsing: 40000 is refused here but accepted by
  // ReadLongInteger. BadNumber does not return, so the dereference below is reached with a value
  // in hand.
  if (!v || *v < -32768 || *v > 32767) BadNumber(word);
  return *v;
}

long TextReader::ReadLongInteger() {
  std::string word = NextWord();
  auto v = ParseInteger(word);
  if (!v || *v < -2147483648L || *v > 2147483647L) BadNumber(word);
  return *v;
}

double TextReader::ReadReal() {
  std::string word = NextWord();
  auto v = ParseReal(word);
  if (!v) BadNumber(word);
  return *v;
}

char TextReader::ReadChar() {
  if (Eof()) EndsEarly(line_);
  char c = text_[pos_++];
  // Normalising left no CR in the text, so a CR given back always means a line end.
  if (c == '\n') {
    ++line_;
    return '\r';
  }
  return c;
}

// The line end is left unread. On a line "abcdef" with a limit of 4, the first call gives "abcd",
// the second "ef", and further ones "" until ReadLn moves on.
std::string TextReader::ReadString(std::size_t max_length) {
  // At the end, the reading stands on a line of its own only when the last line has no
  // line end; otherwise that line is not in the file.
  if (Eof() && (text_.empty() || text_.back() == '\n')) EndsEarly(line_);
  std::size_t start = pos_;
  while (pos_ < text_.size() && text_[pos_] != '\n' && pos_ - start < max_length) ++pos_;
  return text_.substr(start, pos_ - start);
}

void TextReader::ReadLn() {
  while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
  // On a last line without a line end the position just reaches the end and the count stays, so a
  // later error still names that line.
  if (pos_ < text_.size()) {
    ++pos_;
    ++line_;
  }
}

std::string QuoteFileText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < kQuotedLength; ++i) {
    // Plain char may be signed: a byte such as 0xE9 would then be negative and its shift would
    // index outside kHex. As unsigned it comes out as \xE9.
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  out += '"';
  if (text.size() > kQuotedLength) out += "...";
  return out;
}

void CheckFileRange(const std::string& file, int line, double value, const Range& range, std::string_view what) {
  if (range.Holds(value)) return;
  throw RunTimeError(error_code::kRangeCheck, file,
                     "line " + std::to_string(line) + ": " + std::string(what) + " must be " + range.Text() +
                         ", not " + ShortNumber(value));
}

void TextWriter::WriteInteger(long value, int width) { out_ += FormatInteger(value, width); }
void TextWriter::WriteReal(double value, int width, int decimals) { out_ += FormatFixed(value, width, decimals); }
void TextWriter::WriteScientific(double value) { out_ += FormatScientific(value); }

void TextWriter::Save(const platform::Files& files, const std::string& name) const {
  platform::FileError error;
  if (!files.WriteAtomic(name, out_, error)) throw RunTimeError(error.code, name, error.reason);
}

}  // namespace altaz::core

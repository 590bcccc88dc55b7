// The text reader at the end of a file, and file text quoted in error reports.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/run_time_error.h"
#include "core/text_file.h"

namespace altaz {
namespace {

using core::TextReader;

TEST(TextReader, EveryReadPastTheEndStopsNamingTheLine) {
  struct Case {
    const char* what;
    // In the Ctrl-Z case the literal is split before the 6, because a hex escape takes as many hex
    // digits as follow and would swallow it.
    std::string contents;
    std::function<void(TextReader&)> read;  // the reads up to the one that must fail
    int line;
  } cases[] = {
      {"integer in an empty file", "", [](TextReader& in) { in.ReadInteger(); }, 1},
      {"string in an empty file", "", [](TextReader& in) { in.ReadString(20); }, 1},
      {"real after the last line", "1\r\n2\r\n", [](TextReader& in) { in.ReadInteger(), in.ReadLn(), in.ReadInteger(), in.ReadLn(), in.ReadReal(); }, 3},
      {"32-bit integer past blank lines", "7\r\n  \r\n\t\r\n", [](TextReader& in) { in.ReadInteger(), in.ReadLn(), in.ReadLongInteger(); }, 2},
      {"a number on a last line without its end", "1 2", [](TextReader& in) { in.ReadInteger(), in.ReadInteger(), in.ReadInteger(); }, 1},
      {"string on a line the file does not have", "town\n", [](TextReader& in) { in.ReadString(20), in.ReadLn(), in.ReadString(20); }, 2},
      {"character at the end", "ab", [](TextReader& in) { in.ReadChar(), in.ReadChar(), in.ReadChar(); }, 1},
      {"anything after a Ctrl-Z", "5\r\n\x1A" "6\r\n", [](TextReader& in) { in.ReadInteger(), in.ReadInteger(); }, 1},
  };
  for (const auto& c : cases) {
    // The contents are passed in directly. The name serves for the report and need not exist on
    // disk.
    TextReader in(c.contents, "T.DAT");
    try {
      c.read(in);
      ADD_FAILURE() << c.what << ": read past the end without stopping";
    } catch (const FileEndsEarly& e) {
      EXPECT_EQ(e.code, error_code::kDiskRead) << c.what;
      EXPECT_EQ(e.file, "T.DAT") << c.what;
      EXPECT_EQ(e.line, c.line) << c.what;
      EXPECT_EQ(e.reason, "ends early at line " + std::to_string(c.line)) << c.what;
    }
  }
}

TEST(TextReader, TheEndOfALastLineWithoutItsLineEndIsStillThatLine) {
  TextReader in("12 abc", "T.DAT");
  EXPECT_EQ(in.ReadInteger(), 12);
  // ReadInteger stops right after the digits, so the blank before abc is still there and belongs
  // to the string.
  EXPECT_EQ(in.ReadString(30), " abc");
  // The last line exists even when used up, so a string read gives an empty string here. In an
  // empty file, or after the ReadLn that leaves the last line, the same read throws.
  EXPECT_EQ(in.ReadString(30), "") << "a string at the end of the last line is empty";
  in.ReadLn();
  EXPECT_TRUE(in.Eof());
}

TEST(TextReader, OnlyBlanksLeftSeesAnEmptyLastLine) {
  TextReader in("1\r\n \t\r\n\r\n", "T.DAT");
  EXPECT_FALSE(in.OnlyBlanksLeft());
  in.ReadInteger();
  in.ReadLn();
  EXPECT_TRUE(in.OnlyBlanksLeft());
  // Two calls are needed, one for the line of blanks and one for the empty line after it.
  in.ReadLn(), in.ReadLn();
  EXPECT_TRUE(in.Eof());
  EXPECT_FALSE(in.OnlyBlanksLeft()) << "at the end nothing is left, not even blanks";
}

TEST(QuoteFileText, FortyPrintableBytesAtMost) {
  // Forty bytes is the longest text quoted whole. One more byte is dropped and marked by dots
  // after the closing quote.
  const std::string forty(40, '7');
  struct Case {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"12x", "\"12x\""},
      {"\x1B[2J\x07", "\"\\x1B[2J\\x07\""},
      {std::string("a\0b\x7F\xF8", 5), "\"a\\x00b\\x7F\\xF8\""},
      {forty, "\"" + forty + "\""},
      {forty + "8", "\"" + forty + "\"..."},
  };
  for (const auto& c : cases) EXPECT_EQ(core::QuoteFileText(c.text), c.quoted);
}

// A malformed number is quoted back short and printable, whatever the file holds.
TEST(TextReader, ABadNumberIsQuotedShortAndPrintable) {
  // The x after about a million nines makes the text malformed, so it is refused for its form and
  // not for its size.
  std::string huge = "\x1B]0;owned\x07" + std::string(1 << 20, '9') + "x";
  TextReader in("1\r\n" + huge + "\r\n", "T.DAT");
  in.ReadInteger();
  try {
    in.ReadReal();
    FAIL() << "accepted a megabyte of junk as a number";
  } catch (const RunTimeError& e) {
    // The limit counts bytes of the file, not characters of the quote: the escape sequence is 10
    // bytes, which leaves room for 30 nines.
    EXPECT_EQ(e.reason, "line 2: \"\\x1B]0;owned\\x07" + std::string(30, '9') + "\"... is not a number of the kind asked for");
  }
}

}  // namespace
}  // namespace altaz

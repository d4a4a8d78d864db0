#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Memory.h"
#include "textview/HtmlText.h"

namespace {

const std::string kStyle = "<style>body{font-family:\"Arial\";font-size:12;}</style>";
const std::string kHead =
    "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>";

std::string Plain(const std::string& text) {
  char* out = HtmlToPlain(text.c_str());
  std::string s(out);
  EXPECT_LE(s.size(), text.size());
  MemFree(out);
  return s;
}

// The buffer is surrounded by guard bytes in one allocation, so ASan sees writes past the bound
// and the guards show writes into them either way.
struct GuardedBuffer {
  static constexpr size_t kGuard = 64;
  std::vector<char> bytes;
  size_t capacity;
  explicit GuardedBuffer(size_t n) : bytes(n + 2 * kGuard, '\x5a'), capacity(n) {
    std::memset(data(), 0, n);
  }
  char* data() { return bytes.data() + kGuard; }
  bool guardsIntact() const {
    for (size_t i = 0; i < kGuard; i++)
      if (bytes[i] != '\x5a' || bytes[kGuard + capacity + i] != '\x5a') return false;
    return true;
  }
};

std::string ToHtml(const std::string& text) {
  GuardedBuffer b(6 * text.size() + 256);
  std::memcpy(b.data(), text.c_str(), text.size() + 1);
  PlainToHtml(b.data(), b.capacity);
  EXPECT_TRUE(b.guardsIntact());
  return b.data();
}

std::string Document(const std::string& text, bool utf8) {
  GuardedBuffer b(HtmlBufferSize(text.c_str()));
  EXPECT_TRUE(BuildHtmlDocument(text.c_str(), utf8, b.data(), b.capacity));
  EXPECT_TRUE(b.guardsIntact());
  return b.data();
}

TEST(IsHtml, NeedsAClosingTagWithItsEndNearby) {
  struct Case {
    const char* text;
    bool html;
  } cases[] = {
      {"a</b>c", true},
      {"<b>x", false},
      {"</abcdefghijklmnopq>", true},   // ">" 19 characters after "<"
      {"</abcdefghijklmnopqr>", false},  // 20 characters after
      {"</abcdefghijklmnopqrs>", false},
      {"</", false},
      {"x</", false},
      {"<", false},
      {"", false},
      {"</p", false},
      {"a < / b >", false},
      {"1 </ 2>", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsHtml(c.text), c.html) << c.text;
}

TEST(PlainToHtml, BlankLinesBecomeBreaksAndRunsOfSpacesKeepTheirWidth) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\r\n\r\n\r\nb", "a<br><br>b"},
      {"a\r\n\r\nb", "a<br>b"},
      {"a\r\nb", "a\r\nb"},
      {"a   b", "a &nbsp;&nbsp;b"},
      {"  a", " &nbsp;a"},
      {"a\r\n\r\n\r", "a<br>\r"},
      {"\r\n\r\n\n", "<br>\n"},
      {"<b>&amp;</b>", "<b>&amp;</b>"},  // markup is not escaped
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ToHtml(c.in), kStyle + c.out) << c.in;
}

TEST(PlainToHtml, TheBoundHoldsForTheWorstTextAndSmallBuffersAreCut) {
  const std::string spaces(5000, ' ');
  const std::string out = ToHtml(spaces);
  EXPECT_EQ(out.size(), kStyle.size() + 1 + 6 * (spaces.size() - 1));

  GuardedBuffer small(40);
  std::memcpy(small.data(), "a     b", 8);
  PlainToHtml(small.data(), small.capacity);
  EXPECT_TRUE(small.guardsIntact());
  EXPECT_EQ(std::string(small.data()), kStyle.substr(0, 39));
}

TEST(BuildHtmlDocument, PlainTextIsWrappedDeclaredAndConverted) {
  // The host's ANSI code page is UTF-8, so the text keeps its bytes behind the byte-order mark.
  EXPECT_EQ(Document("a\r\n\r\n\r\nb  c", true),
            "\xEF\xBB\xBF" + kStyle + "<html>" + kHead + "a<br><br>b &nbsp;c</html>");
  EXPECT_EQ(Document("Gr\xC3\xBC\xC3\x9F" "e", true),
            "\xEF\xBB\xBF" + kStyle + "<html>" + kHead + "Gr\xC3\xBC\xC3\x9F" "e</html>");
}

TEST(BuildHtmlDocument, AFullPageBringsItsOwnTags) {
  const std::string doc = Document("  <HTML><body>x</body></html>", true);
  EXPECT_EQ(doc, "\xEF\xBB\xBF<html>" + kHead + "<body>x</body></html>");
  EXPECT_EQ(doc.find("<html>", 4), std::string::npos);
  EXPECT_EQ(doc.find("<HTML>"), std::string::npos);
  // HTML that is no full page keeps its leading spaces and gets the end tag.
  EXPECT_EQ(Document("  <b>x</b>", true), "\xEF\xBB\xBF<html>" + kHead + "  <b>x</b></html>");
}

TEST(BuildHtmlDocument, TheFirstWindows95KeepsTheAnsiBytesWithoutAHead) {
  EXPECT_EQ(Document("a\xE9</b>", false), "<html>a\xE9</b></html>");
  EXPECT_EQ(Document("x  y", false), kStyle + "<html>x &nbsp;y</html>");
}

TEST(BuildHtmlDocument, BytesOutsideTheCodePageGrowWithinTheBound) {
  // Bytes that are no character of the code page become U+FFFD, three bytes for one.
  std::string text(3000, '\xFF');
  text += "</b>";
  GuardedBuffer b(HtmlBufferSize(text.c_str()));
  ASSERT_TRUE(BuildHtmlDocument(text.c_str(), true, b.data(), b.capacity));
  EXPECT_TRUE(b.guardsIntact());
  const std::string doc = b.data();
  EXPECT_EQ(doc.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(doc.find("charset=utf-8"), std::string::npos);
  EXPECT_EQ(doc.size(), 3 + 6 + kHead.size() + 3 * 3000 + 4 + 7);
}

TEST(BuildHtmlDocument, RefusesABufferBelowTheBound) {
  GuardedBuffer b(HtmlBufferSize("abc") - 1);
  EXPECT_FALSE(BuildHtmlDocument("abc", true, b.data(), b.capacity));
  EXPECT_TRUE(b.guardsIntact());
}

TEST(BuildHtmlDocument, HostileTextsStayInsideTheBuffer) {
  std::vector<std::string> texts = {
      std::string(100000, ' '),                            // worst growth of PlainToHtml
      std::string(20000, '\x80'),                          // every byte invalid in the code page
      "<" + std::string(50000, 'a'),                       // one huge unclosed tag
      std::string(30000, '&') + "</b>",                    // unclosed entities
      std::string(40000, 'x') + "\r\n\r\n",                // one very long line
      "      <html>",                                      // a page that is only its start tag
      std::string(2000, '\r') + std::string(2000, '\n'),
  };
  std::string mixed;
  for (int i = 0; i < 4000; i++) mixed += i % 3 ? "\xE4  " : "\r\n\r\n";
  texts.push_back(mixed);
  for (const std::string& t : texts) {
    for (bool utf8 : {true, false}) {
      GuardedBuffer b(HtmlBufferSize(t.c_str()));
      ASSERT_TRUE(BuildHtmlDocument(t.c_str(), utf8, b.data(), b.capacity));
      EXPECT_TRUE(b.guardsIntact()) << t.substr(0, 20);
      EXPECT_LT(std::strlen(b.data()), b.capacity);
    }
  }
}

TEST(HtmlToPlain, TagsEntitiesAndSpaces) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"<p>one</p><p>two</p>", "one\r\n\r\ntwo\r\n\r\n"},
      {"a&amp;b</b>", "ab"},
      {"x<style>p{}</style>y</b>", "xy"},
      {"x<STYLE>p{}</Style>y</b>", "xy"},
      {"a\r\n  b</b>", "a b"},
      {"a<br>b<BR>c</b>", "a\r\nb\r\nc"},
      {"\r\nx</b>", "x"},               // no space at the start
      {"a&nbsp;b</b>", "ab"},
      {"a  b\r\nc", "a b\r\nc"},        // plain text keeps line ends and entities
      {"a&amp;b", "a&amp;b"},
      {"<b>x</b>", "x"},                // tags go from plain text as well
      {"a & b</b>", "a & b"},           // no ";" within reach: kept
      {"a&bcdefghijklmnopqrs;x</b>", "ax"},    // ";" 19 characters after the "&"
      {"a&bcdefghijklmnopqrst;x</b>", "a&bcdefghijklmnopqrst;x"},
      {"a<unclosed", "a"},
      {"a<style>no end</b>", "a"},
      {"a&amp", "a&amp"},
      {"  x", " x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Plain(c.in), c.out) << c.in;
}

TEST(HtmlToPlain, HostileTextsNeverGrow) {
  // Plain() checks the length; ASan checks the buffer.
  EXPECT_EQ(Plain(std::string(60000, '<')), "");
  EXPECT_EQ(Plain("<" + std::string(60000, 'a')), "");
  EXPECT_EQ(Plain(std::string(3000, ' ') + "</p>"), " \r\n\r\n");
  std::string breaks;
  for (int i = 0; i < 5000; i++) breaks += "</p><br>";
  EXPECT_EQ(Plain(breaks).size(), 5000u * 6);
  Plain(std::string(20000, '&') + ";");
  Plain(std::string(20000, '\xFF') + "</b>");
}

}  // namespace

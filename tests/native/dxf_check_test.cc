/*
 * Tests is_valid_dxf on drawings built from group-code/value line pairs. The base is the smallest
 * drawing: a HEADER section and an empty ENTITIES section, then EOF. Variants add one pair, change
 * line ends, or append text or padding. The table checks which codes, section orders and trailing
 * bytes pass. A traced drawing is checked with and without a leading comment record, and a last
 * test checks the byte limit kMaxDxfBytes.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/drawings/dxf_check.h"

namespace velto {
namespace {

// Group-code/value pairs joined with `eol`, ending with one.
std::string pairs(const std::vector<std::pair<std::string, std::string>>& list, const std::string& eol = "\n") {
  std::string text;
  // Each pair adds two lines, code then value, each ending with `eol`, so the text always ends
  // with a line end; {{"0", "EOF"}} gives "0\nEOF\n".
  for (const auto& [code, value] : list) text += code + eol + value + eol;
  return text;
}

const std::string kHeader = pairs({{"0", "SECTION"}, {"2", "HEADER"}, {"0", "ENDSEC"}});
const std::string kEntitiesOpen = pairs({{"0", "SECTION"}, {"2", "ENTITIES"}});
const std::string kClose = pairs({{"0", "ENDSEC"}, {"0", "EOF"}});
// The shortest drawing the check accepts needs both HEADER and ENTITIES, with every opened section
// closed before EOF.
const std::string kSmallest = kHeader + kEntitiesOpen + kClose;

// The smallest drawing with one extra pair inside ENTITIES.
std::string with_entity(const std::string& code, const std::string& value) {
  // The extra pair sits between the ENTITIES name and its ENDSEC, so a refusal of such a case
  // comes from that pair alone.
  return kHeader + kEntitiesOpen + code + "\n" + value + "\n" + kClose;
}

TEST(DxfCheck, Table) {
  struct Case {
    std::string text;
    bool valid;
    const char* why;
  };
  const std::string crlf = pairs({{"0", "SECTION"}, {"2", "HEADER"}, {"0", "ENDSEC"}, {"0", "SECTION"},
                                  {"2", "ENTITIES"}, {"0", "ENDSEC"}, {"0", "EOF"}},
                                 "\r\n");
  // Codes pass after white space is trimmed and at most one leading plus or any leading zeros are
  // read, from 0 through 1071; -1, 1072 and larger fail. Only a CR ending a line is dropped, and
  // one inside a line stays part of it. Markers match case by case, so "eof" ends nothing and
  // "endsec" is an ordinary pair. kSmallest ends "0\nEOF\n", so cutting 4 bytes leaves the EOF
  // code line without its value.
  const Case cases[] = {
      {kSmallest, true, "smallest, LF"},
      {crlf, true, "smallest, CR LF"},
      {kSmallest.substr(0, kSmallest.size() - 1), true, "no line end after EOF"},
      {kSmallest + "\r\n\r\n  \t\n", true, "blank lines after EOF"},
      {kSmallest + "\xC2\xA0\xE3\x80\x80\xE2\x80\xA8\xC2\x85", true, "Unicode white space after EOF"},
      {kSmallest + "999\nx\n", false, "a pair after EOF"},
      {kSmallest + "x", false, "text after EOF"},
      {with_entity("1", ""), true, "empty value line"},
      {with_entity("+10", "1.0"), true, "code +10"},
      {with_entity("00010", "1.0"), true, "code 00010"},
      {with_entity(" 10", "1.0"), true, "code with a leading blank"},
      {with_entity("  0\r", "LINE"), true, "code with a trailing CR"},
      {with_entity("\xC2\xA0" "10\xE2\x80\x83", "1.0"), true, "code inside Unicode white space"},
      {with_entity("1071", "x"), true, "code 1071"},
      {with_entity("", "x"), false, "empty code line"},
      {with_entity("-1", "x"), false, "code -1"},
      {with_entity("1072", "x"), false, "code 1072"},
      {with_entity("65536", "x"), false, "code 65536"},
      {with_entity("99999999999999999999", "x"), false, "huge code"},
      {with_entity("1O", "x"), false, "letter O in a code"},
      {with_entity("+", "x"), false, "a lone plus"},
      {with_entity("++1", "x"), false, "two plus signs"},
      {with_entity("1 0", "x"), false, "blank inside a code"},
      {with_entity("0\rLINE", "x"), false, "a CR inside a line stays in it"},
      {pairs({{"999", "comment"}}) + kSmallest, false, "a pair before the first SECTION"},
      {pairs({{"0", "SECTION"}, {"2", "HEADER"}, {"0", "SECTION"}}) + kEntitiesOpen + kClose, false,
       "SECTION inside a section"},
      {kHeader + pairs({{"0", "ENDSEC"}}) + kEntitiesOpen + kClose, false, "ENDSEC outside a section"},
      {pairs({{"0", "SECTION"}, {"1", "HEADER"}, {"0", "ENDSEC"}}) + kEntitiesOpen + kClose, false,
       "section name with code 1"},
      {pairs({{"0", "SECTION"}, {"2", " "}, {"0", "ENDSEC"}}) + kSmallest, false, "empty section name"},
      {pairs({{"0", "SECTION"}, {"2", "TABLES"}, {"0", "ENDSEC"}}) + kSmallest, true, "another section"},
      {kEntitiesOpen + kClose, false, "no HEADER"},
      {kHeader + pairs({{"0", "EOF"}}), false, "no ENTITIES"},
      {kHeader + kEntitiesOpen + pairs({{"0", "EOF"}}), false, "section open at EOF"},
      {kHeader + kEntitiesOpen + pairs({{"0", "ENDSEC"}, {"0", "eof"}}), false, "lower-case eof"},
      {kHeader + kEntitiesOpen + pairs({{"0", "ENDSEC"}}), false, "missing EOF"},
      {kHeader + kEntitiesOpen + pairs({{"0", "endsec"}}) + kClose, true, "lower-case endsec is a plain pair"},
      {kSmallest.substr(0, kSmallest.size() - 4), false, "EOF code line without its value"},
      {pairs({{"0", "SECTION"}, {"2", "\xE2\x80\x83HEADER\t"}, {"0", "ENDSEC"}}) + kEntitiesOpen + kClose, true,
       "name inside white space"},
      {" \n" + kSmallest, false, "leading blank line"},
      {"", false, "empty"},
      {" \r\n\t", false, "only white space"},
      {with_entity("1", std::string("a\0b", 3)), false, "a NUL byte"},
      {kSmallest + std::string(1, '\0'), false, "a NUL byte after EOF"},
  };
  // The `why` label names the failing row, since every row runs in one test.
  for (const Case& c : cases) EXPECT_EQ(is_valid_dxf(c.text), c.valid) << c.why;
}

// As `potrace -b dxf` writes it: a 999 comment before the first section.
TEST(DxfCheck, LeadingCommentRecordIsRefused) {
  // Codes padded with blanks, such as "  0" and " 90", and a HEADER holding a variable pair are
  // accepted as they stand.
  const std::string body =
      "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1006\n  0\nENDSEC\n"
      "  0\nSECTION\n  2\nENTITIES\n  0\nLWPOLYLINE\n  8\n0\n 90\n2\n 10\n0.000000\n 20\n0.000000\n"
      " 10\n4.000000\n 20\n4.000000\n  0\nENDSEC\n  0\nEOF\n";
  EXPECT_TRUE(is_valid_dxf(body));
  // Only the 999 comment line and its value are added, so the refusal comes from a pair before the
  // first SECTION.
  EXPECT_FALSE(is_valid_dxf("999\nDXF data, created by potrace 1.16\n" + body));
}

TEST(DxfCheck, SizeLimit) {
  // One long comment value inside ENTITIES pads the text to the limit.
  auto padded = [](std::size_t size) {
    // A drawing with an empty 999 value measures the fixed frame; padding with size minus that
    // frame gives a text of exactly `size` bytes.
    const std::string frame = with_entity("999", "");
    return with_entity("999", std::string(size - frame.size(), 'x'));
  };
  const std::string exact = padded(kMaxDxfBytes);
  // Pins the limit at 20,000,000 bytes, so the padding arithmetic reaches it exactly.
  ASSERT_EQ(exact.size(), 20'000'000u);
  EXPECT_TRUE(is_valid_dxf(exact));
  // One byte over the limit is refused though the structure is unchanged.
  EXPECT_FALSE(is_valid_dxf(padded(kMaxDxfBytes + 1)));
  // The limit counts trailing white space too.
  EXPECT_FALSE(is_valid_dxf(kSmallest + std::string(kMaxDxfBytes + 1 - kSmallest.size(), ' ')));
}

}  // namespace
}  // namespace velto

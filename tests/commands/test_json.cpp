// The JSON reader against texts it takes and texts it refuses, and the
// writer against the reader: what JsonString writes of any bytes but NUL
// reads back as those bytes.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "commands/Json.hpp"

void PrintTo(const TJson& v, std::ostream* os) { *os << WrittenJson(v); }

namespace {

using Kind = TJson::Kind;

TJson Plain(Kind kind) { return TJson{kind, {}, {}, {}}; }
TJson N(const std::string& text) { return TJson{Kind::Number, text, {}, {}}; }
TJson S(const std::string& bytes) { return TJson{Kind::String, bytes, {}, {}}; }
TJson A(std::vector<TJson> items) { return TJson{Kind::Array, {}, std::move(items), {}}; }
TJson O(std::vector<std::pair<std::string, TJson>> members) {
  return TJson{Kind::Object, {}, {}, std::move(members)};
}

TJson Nested(int depth) { return depth == 1 ? A({}) : A({Nested(depth - 1)}); }

TEST(Json, ReadsWhatItTakesAsValuesAndWritesThemBackCompact) {
  struct Case {
    std::string text;
    TJson value;
    std::string written;
  };
  const Case cases[] = {
      {"0", N("0"), "0"},
      {" \t\r\n-12.50e+003 \n", N("-12.50e+003"), "-12.50e+003"},
      {"[-0, 0.0, 1E9, 2e-1]", A({N("-0"), N("0.0"), N("1E9"), N("2e-1")}), "[-0,0.0,1E9,2e-1]"},
      {"[true,false,null]", A({Plain(Kind::True), Plain(Kind::False), Plain(Kind::Null)}),
       "[true,false,null]"},
      {"\"\"", S(""), "\"\""},
      {R"("q\" b\\ s\/ \b\f\n\r\t")", S("q\" b\\ s/ \b\f\n\r\t"),
       R"("q\" b\\ s/ \u0008\u000c\u000a\u000d\u0009")"},
      // Raw UTF-8 and escapes of every length, upper and lower case.
      {"\"caf\xc3\xa9 \\u00E9\\u20ac \xf0\x9f\x98\x80\\ud83d\\ude00\"",
       S("caf\xc3\xa9 \xc3\xa9\xe2\x82\xac \xf0\x9f\x98\x80\xf0\x9f\x98\x80"),
       "\"caf\xc3\xa9 \xc3\xa9\xe2\x82\xac \xf0\x9f\x98\x80\xf0\x9f\x98\x80\""},
      {R"("\u007f\u0001")", S("\x7f\x01"), R"("\u007f\u0001")"},
      // A lone \udc80 to \udcff is the byte; bytes that make a character
      // are written back as it, the others as the same escapes.
      {R"("\udc80\udcff")", S("\x80\xff"), R"("\udc80\udcff")"},
      {R"("\udcc3\udca9")", S("\xc3\xa9"), "\"\xc3\xa9\""},
      // A high surrogate before \udc80 is a pair, not a byte.
      {R"("\ud83d\udc80")", S("\xf0\x9f\x92\x80"), "\"\xf0\x9f\x92\x80\""},
      {"[]", A({}), "[]"},
      {"{ }", O({}), "{}"},
      {R"( { "b" : [ 1 , { "c" : null } ] , "a" : "x" } )",
       O({{"b", A({N("1"), O({{"c", Plain(Kind::Null)}})})}, {"a", S("x")}}),
       R"({"b":[1,{"c":null}],"a":"x"})"},
      {R"({"\udcff\n":1})", O({{"\xff\n", N("1")}}), R"({"\udcff\u000a":1})"},
      {std::string(17, '[') + std::string(17, ']'), Nested(17),
       std::string(17, '[') + std::string(17, ']')},
  };
  for (const Case& c : cases) {
    try {
      const TJson v = ReadJson(c.text);
      EXPECT_EQ(v, c.value) << c.text;
      EXPECT_EQ(WrittenJson(v), c.written) << c.text;
      EXPECT_EQ(ReadJson(WrittenJson(v)), v) << c.text;
    } catch (const TJsonProblem& p) {
      ADD_FAILURE() << c.text << ": " << p.Message();
    }
  }
}

TEST(Json, RefusesEveryOtherTextSayingWhyAndWhere) {
  struct Case {
    std::string text, reason;
    std::size_t byte;
  };
  const std::string deep = std::string(18, '[') + std::string(18, ']');
  const Case cases[] = {
      {"", "broken JSON: cut short", 1},
      {" \n ", "broken JSON: cut short", 4},
      {"[", "broken JSON: cut short", 2},
      {R"({"a":)", "broken JSON: cut short", 6},
      // Control characters and NUL, inside a string or not.
      {"\"a\x01z\"", "a control character", 3},
      {"\"a\tz\"", "a control character", 3},
      {"\"a\nz\"", "a control character", 3},
      {"[1,\x1f"
       "2]",
       "a control character", 4},
      {"1 \x0b", "a control character", 3},
      {std::string("\"a\0z\"", 5), "a NUL", 3},
      {std::string("[1,\0]", 5), "a NUL", 4},
      {std::string("{}\0", 3), "a NUL", 3},
      {R"("\u0000")", "a NUL", 8},
      // Escapes.
      {R"("\x")", "broken JSON: an unknown escape", 4},
      {R"("\U00e9")", "broken JSON: an unknown escape", 4},
      {R"("\u12")", "broken JSON: a \\u escape cut short", 4},
      {R"("\u12g4")", "broken JSON: a \\u escape without four hex digits", 7},
      {R"("\ud800")", "a lone surrogate", 8},
      {R"("\ud800\u0041")", "a lone surrogate", 14},
      {R"("\udc7f")", "a lone surrogate", 8},
      {R"("\udfff")", "a lone surrogate", 8},
      // Bytes that aren't UTF-8: cut short, overlong, a surrogate, beyond
      // U+10FFFF, a stray continuation byte, a byte no sequence starts with.
      {"\"\xc3\"", "invalid UTF-8", 2},
      {"\"\xe2\x82", "invalid UTF-8", 2},
      {"\"\xc0\xaf\"", "invalid UTF-8", 2},
      {"\"\xe0\x80\xaf\"", "invalid UTF-8", 2},
      {"\"\xed\xa0\x80\"", "invalid UTF-8", 2},
      {"\"\xf4\x90\x80\x80\"", "invalid UTF-8", 2},
      {"\"ab\x80\"", "invalid UTF-8", 4},
      {"\"\xf8\x88\x80\x80\x80\"", "invalid UTF-8", 2},
      {"\xff", "broken JSON", 1},
      {deep, "nested too deeply", 18},
      // Trailing data, leading zeros.
      {"1 2", "more after the JSON value", 3},
      {"{}}", "more after the JSON value", 3},
      {R"("a""b")", "more after the JSON value", 4},
      {"nulls", "more after the JSON value", 5},
      {"01", "more after the JSON value", 2},
      {"-01", "more after the JSON value", 3},
      {"[00]", "broken JSON: expected ']'", 3},
      {R"({"a":012})", "broken JSON: expected '}'", 7},
      // Numbers without their digits.
      {"-", "broken JSON: a number without digits", 2},
      {"-x", "broken JSON: a number without digits", 2},
      {"1.", "broken JSON: a number without digits", 3},
      {"1.e5", "broken JSON: a number without digits", 3},
      {"1e", "broken JSON: a number without digits", 3},
      {"1e+", "broken JSON: a number without digits", 4},
      {".5", "broken JSON", 1},
      {"+1", "broken JSON", 1},
      // Unterminated and misplaced.
      {R"("abc)", "broken JSON: a string cut short", 5},
      {R"("ab\)", "broken JSON: a string cut short", 5},
      {"[1,2", "broken JSON: expected ']'", 5},
      {"[1 2]", "broken JSON: expected ']'", 4},
      {"[1,]", "broken JSON", 4},
      {"{", "broken JSON: expected a name", 2},
      {"{1:2}", "broken JSON: expected a name", 2},
      {R"({"a")", "broken JSON: expected ':'", 5},
      {R"({"a":1)", "broken JSON: expected '}'", 7},
      {R"({"a":1,"a":2})", "a name given twice", 11},
      {"tru", "broken JSON", 1},
      {"True", "broken JSON", 1},
  };
  for (const Case& c : cases) {
    try {
      ReadJson(c.text);
      ADD_FAILURE() << c.text << ": read";
    } catch (const TJsonProblem& p) {
      EXPECT_EQ(p.reason, c.reason) << c.text;
      EXPECT_EQ(p.byte, c.byte) << c.text;
      EXPECT_EQ(p.Message(), c.reason + " at byte " + std::to_string(c.byte)) << c.text;
    }
  }
}

// Every byte but NUL alone and beside every other, so that each byte that
// starts, continues or breaks a UTF-8 sequence meets each that could follow.
TEST(Json, JsonStringReadsBackAsItsBytes) {
  const auto roundTrip = [](const std::string& bytes) {
    try {
      EXPECT_EQ(ReadJson(JsonString(bytes)), S(bytes)) << JsonString(bytes);
    } catch (const TJsonProblem& p) {
      ADD_FAILURE() << JsonString(bytes) << ": " << p.Message();
    }
  };
  std::string all;
  for (int a = 1; a < 256; ++a) {
    all += char(a);
    for (int b = 1; b < 256; ++b) roundTrip({char(a), char(b)});
  }
  roundTrip(all);
  roundTrip("\xf0\x9f\x98\x80\xf0\x9f\x98");
  // A NUL is no byte of a file name: it is written, but never read.
  try {
    ReadJson(JsonString(std::string(1, '\0')));
    ADD_FAILURE() << "a NUL read";
  } catch (const TJsonProblem& p) {
    EXPECT_EQ(p.reason, "a NUL");
  }
}

TEST(Json, WholeNumbersAreDigitsWithinTheirRange) {
  struct Case {
    std::string text;
    long long least, most;
    std::optional<long long> value;
  };
  const Case cases[] = {
      {"12", 0, 100, 12},
      {"0", 0, 0, 0},
      {"-0", 0, 0, 0},
      {"-5", -10, 10, -5},
      {"100", 0, 100, 100},
      {"101", 0, 100, std::nullopt},
      {"-1", 0, 100, std::nullopt},
      {"9223372036854775807", LLONG_MIN, LLONG_MAX, LLONG_MAX},
      {"-9223372036854775807", LLONG_MIN, LLONG_MAX, -LLONG_MAX},
      {"9223372036854775808", LLONG_MIN, LLONG_MAX, std::nullopt},
      {"99999999999999999999999", LLONG_MIN, LLONG_MAX, std::nullopt},
      {"1.0", 0, 100, std::nullopt},
      {"1e1", 0, 100, std::nullopt},
      {"\"1\"", 0, 100, std::nullopt},
      {"[1]", 0, 100, std::nullopt},
      {"true", 0, 100, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JsonWholeNumber(ReadJson(c.text), c.least, c.most), c.value) << c.text;
}

TEST(Json, MemberIsFoundByItsExactName) {
  const TJson object = ReadJson(R"({"a":1,"ab":2,"\udcff":3})");
  struct Case {
    std::string name;
    const char* number;  // nullptr: none
  };
  const Case cases[] = {
      {"a", "1"}, {"ab", "2"}, {"\xff", "3"}, {"b", nullptr}, {"A", nullptr}, {"", nullptr},
  };
  for (const Case& c : cases) {
    const TJson* m = Member(object, c.name);
    if (c.number == nullptr) {
      EXPECT_EQ(m, nullptr) << c.name;
    } else if (m == nullptr) {
      ADD_FAILURE() << c.name << ": none";
    } else {
      EXPECT_EQ(*m, N(c.number)) << c.name;
    }
  }
  // An array's items have no names.
  EXPECT_EQ(Member(ReadJson(R"(["a",1])"), "a"), nullptr);
}

}  // namespace

// A long line reads whole: an object of many names, each looked at once, is
// refused at the first name given again, wherever it stands; and a long
// array or object holds no room beyond its values.
TEST(Json, LongValuesReadWholeAndADuplicateNameIsFoundWhereItStands) {
  constexpr int kNames = 200000;
  std::string object = "{";
  for (int i = 0; i < kNames; ++i) object += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  struct Case {
    std::string name;
    std::string text;
    std::size_t byte;  // of the duplicate; 0: none
  };
  const std::string last = ",\"k" + std::to_string(kNames - 1) + "\"";
  const Case cases[] = {
      {"all distinct", object + "}", 0},
      {"the first name again at the end", object + ",\"k0\":1}", object.size() + 6},
      {"the last name again at the end", object + last + ":1}", object.size() + last.size() + 1},
      {"the first name again second", "{\"k0\":0,\"k0\":0}", 13},
  };
  for (const Case& c : cases) {
    if (c.byte == 0) {
      const TJson v = ReadJson(c.text);
      ASSERT_EQ(v.members.size(), std::size_t(kNames)) << c.name;
      EXPECT_EQ(v.members.capacity(), v.members.size()) << c.name;
      EXPECT_EQ(v.members.back().first, "k" + std::to_string(kNames - 1)) << c.name;
      continue;
    }
    try {
      ReadJson(c.text);
      ADD_FAILURE() << c.name << ": read";
    } catch (const TJsonProblem& p) {
      EXPECT_EQ(p.reason, "a name given twice") << c.name;
      EXPECT_EQ(p.byte, c.byte) << c.name;
    }
  }

  std::string array = "[0";
  for (int i = 1; i < kNames; ++i) array += ",0";
  const TJson v = ReadJson(array + "]");
  ASSERT_EQ(v.items.size(), std::size_t(kNames));
  EXPECT_EQ(v.items.capacity(), v.items.size());
  EXPECT_EQ(v.items.back(), N("0"));
}

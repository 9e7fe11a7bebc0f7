#include "json.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using json::Json;

std::string written(const Json& j) {
  std::string out, error;
  EXPECT_TRUE(json::write(j, out, error)) << error;
  return out;
}

TEST(JsonWriter, RealNumbersAreShortestWithPointZeroOnWholeValues) {
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {16100.0, "16100.0"},
      {2345.8, "2345.8"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {202.9 * 1.05, "213.04500000000002"},
      {200000.0, "200000.0"},
      {500000.0, "500000.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.25e16, "1.25e16"},
      {1e21, "1e21"},
      {123456.789, "123456.789"},
      {0.0001, "0.0001"},
      {0.00001234, "0.00001234"},
      {1.5e-7, "1.5e-7"},
      {-2.5e-300, "-2.5e-300"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(written(Json(c.x)), c.text) << c.x;
  EXPECT_EQ(written(Json(7)), "7");
  EXPECT_EQ(written(Json(std::uint64_t{18446744073709551615ULL})), "18446744073709551615");
  EXPECT_EQ(written(Json(-42)), "-42");
}

// The significant digits of a number's text, without sign, point, exponent
// or leading and trailing zeros.
std::string significant_digits(std::string_view text) {
  std::string digits;
  for (char c : text.substr(0, text.find('e')))
    if (c >= '0' && c <= '9') digits += c;
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return digits;
}

TEST(JsonWriter, RandomDoublesReadBackExactlyInTheShortestForm) {
  std::mt19937_64 rng(20261213);
  std::uniform_real_distribution<double> money(-1e7, 1e7);
  for (int i = 0; i < 300000; ++i) {
    // Any bit pattern, and amounts of the size the engine writes most.
    const double x = i % 2 ? std::bit_cast<double>(rng()) : std::round(money(rng) * 100) / 100;
    if (!std::isfinite(x)) continue;
    const std::string text = json::format_real(x);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)),
              std::bit_cast<std::uint64_t>(x))
        << text;
    // std::to_chars in exponent form gives the fewest significant digits
    // that read back (its plain form may print more, exact, digits).
    char shortest[32];
    auto [end, ec] =
        std::to_chars(shortest, shortest + sizeof shortest, x, std::chars_format::scientific);
    ASSERT_EQ(significant_digits(text), significant_digits(std::string_view(shortest, end)))
        << text;
    ASSERT_TRUE(nlohmann::json::accept(text)) << text;
  }
}

TEST(JsonWriter, CompactWithKeysInByteOrder) {
  Json j = {
      {"b", 1}, {"a", {1, 2.5, nullptr}}, {"\xc3\xa9", true}, {"Z", "x"}, {"a_b", Json::object()}};
  EXPECT_EQ(written(j), "{\"Z\":\"x\",\"a\":[1,2.5,null],\"a_b\":{},\"b\":1,\"\xc3\xa9\":true}");
}

TEST(JsonWriter, EscapesStringsAndRefusesBrokenUtf8) {
  EXPECT_EQ(written(Json("a\"b\\c\n\t\x01\xe2\x82\xac")), R"("a\"b\\c\n\t\u0001)"
                                                          "\xe2\x82\xac\"");
  for (const char* bad : {"\xff", "\xc3", "\xe2\x82", "\xed\xa0\x80", "\xc0\xaf"}) {
    std::string out, error;
    EXPECT_FALSE(json::write(Json(bad), out, error));
    EXPECT_EQ(error, "a text is not valid UTF-8");
  }
}

struct Sample {
  double d = 0;
  std::int32_t i = 0;
  std::uint32_t u = 0;
  std::uint8_t g = 0;
  bool b = false;
  std::string s;
  std::vector<double> v;
  std::array<double, 2> pair{};
  std::optional<double> opt;

  template <class Self, class F>
  static void fields(Self& x, F&& f) {
    f("d", x.d);
    f("i", x.i);
    f("u", x.u);
    f("g", x.g);
    f("b", x.b);
    f("s", x.s);
    f("v", x.v);
    f("pair", x.pair);
    f("opt", x.opt);
  }
};

std::string read_error(const std::string& text) {
  Sample sample;
  std::string error;
  return json::read_text(text, sample, error) ? "" : error;
}

TEST(JsonReader, RefusesWrongTypesWithLineAndColumn) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"i": 2030.5})",
       "invalid type: floating point `2030.5`, expected a 32-bit integer at line 1 column 12"},
      {R"({"i": 1960.0})",
       "invalid type: floating point `1960`, expected a 32-bit integer at line 1 column 12"},
      {R"({"i": "7"})", "invalid type: string \"7\", expected a 32-bit integer at line 1 column 9"},
      {R"({"i": true})",
       "invalid type: boolean `true`, expected a 32-bit integer at line 1 column 10"},
      {R"({"i": 2147483648})",
       "invalid value: integer `2147483648`, expected a 32-bit integer at line 1 column 16"},
      {R"({"u": -1})",
       "invalid value: integer `-1`, expected an integer from 0 to 4294967295 at line 1 column 8"},
      {R"({"u": 4294967296})", "invalid value: integer `4294967296`, expected an integer from 0 to "
                               "4294967295 at line 1 column 16"},
      {R"({"g": 256})",
       "invalid value: integer `256`, expected an integer from 0 to 255 at line 1 column 9"},
      {R"({"d": "60000"})",
       "invalid type: string \"60000\", expected a number at line 1 column 13"},
      {R"({"d": null})", "invalid type: null, expected a number at line 1 column 10"},
      {R"({"s": 5})", "invalid type: integer `5`, expected a string at line 1 column 7"},
      {R"({"b": 0})", "invalid type: integer `0`, expected a boolean at line 1 column 7"},
      {R"({"v": {}})", "invalid type: map, expected an array at line 1 column 7"},
      {R"({"pair": [1, 2, 3]})", "invalid length 3, expected an array of 2 at line 1 column 10"},
      {R"({"d": 1, "d": 2})", "duplicate field `d` at line 1 column 12"},
      {"{\n  \"v\": [1,\n    \"x\"]}",
       "invalid type: string \"x\", expected a number at line 3 column 7"},
      {"[1]", "invalid type: sequence, expected an object at line 1 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.error) << c.text;
}

TEST(JsonReader, AcceptsWhatTheRecordAllows) {
  Sample s;
  std::string error;
  ASSERT_TRUE(json::read_text(R"( {"d": 5, "i": -7, "u": 4294967295, "g": 255, "b": true, "s": "é",
      "v": [1, 2.5], "pair": [3, 4], "opt": null, "x": 1, "x": [null]} )",
                              s, error))
      << error;
  EXPECT_EQ(s.d, 5.0);
  EXPECT_EQ(s.i, -7);
  EXPECT_EQ(s.u, 4294967295U);
  EXPECT_EQ(s.g, 255);
  EXPECT_TRUE(s.b);
  EXPECT_EQ(s.s, "é");
  EXPECT_EQ(s.v, (std::vector<double>{1, 2.5}));
  EXPECT_EQ(s.pair[1], 4.0);
  EXPECT_FALSE(s.opt.has_value());
  ASSERT_TRUE(json::read_text(R"({"opt": 2})", s, error));
  EXPECT_EQ(s.opt, 2.0);
}

TEST(JsonReader, SyntaxFaultsEndWithLineAndColumn) {
  const struct {
    std::string text;
    const char* place;
  } cases[] = {
      {"", " at line 1 column 1"},
      {"{", " at line 1 column 2"},
      {"{\"a\": 1e400}", " at line 1 column 11"},
      {"{\"a\":}", " at line 1 column 6"},
      {"{}\n x", " at line 2 column 2"},
      {"{\"a\": tru}", " at line 1 column 10"},
      {"{\"a\": \"\xff\"}", " at line 1 column 8"},
      {"{\"a\": 1,}", " at line 1 column 9"},
      {std::string(100, '[') + std::string(100, ']'), " at line 1 column 65"},
  };
  for (const auto& c : cases) {
    json::Document doc;
    std::string error;
    EXPECT_FALSE(json::parse(c.text, doc, error)) << c.text;
    EXPECT_TRUE(error.ends_with(c.place)) << c.text << " -> " << error;
    EXPECT_EQ(error.find("json.exception"), std::string::npos) << error;
  }
}

} // namespace
} // namespace kestrova

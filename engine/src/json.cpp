/*
 * Reads JSON text into a flat Document and writes Json values back to text. parse checks the size
 * and the UTF-8 first, then drives nlohmann's SAX parser with a TreeBuilder whose callbacks append
 * values. Strings go into one shared buffer and each container's children into one node vector as
 * a contiguous block. Each Value keeps a span into these and the byte offset where its token
 * ended, which CountingIterator makes available. Reader and the read_json overloads later turn
 * Values into C++ fields, keeping only the first error with position's line and column. write and
 * format_real produce text without added whitespace, with escaped strings and shortest round-trip
 * numbers.
 */
#include "json.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <span>

namespace kestrova::json {
namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not one.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  std::size_t n = 0;
  unsigned lo = 0x80, hi = 0xBF;
  if (c < 0x80) return 1;
  // The ranges follow the UTF-8 well-formedness table: C0, C1 and F5 upward never lead. Narrowing
  // the second byte after E0, ED, F0 and F4 rejects overlong forms, surrogates and code points
  // past U+10FFFF; for example E0 80 80 fails because 0x80 is below 0xA0.
  if (c >= 0xC2 && c <= 0xDF)
    n = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Checked before any continuation byte is read, so a sequence cut off by the end of `s` counts
  // as invalid instead of being read past.
  if (i + n > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return n;
}

// The offset of the first byte that is not part of valid UTF-8, or npos.
std::size_t invalid_utf8_at(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_length(s, i);
    if (n == 0) return i;
    i += n;
  }
  return std::string_view::npos;
}

// A character iterator that reports how far the parser has read, so that each
// value can remember where its token ended.
class CountingIterator {
public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* p, const char** furthest) : p_(p), furthest_(furthest) {}
  reference operator*() const { return *p_; }
  // Every step stores the new position through the shared pointer, which TreeBuilder reads as how
  // far the parser has got.
  CountingIterator& operator++() {
    ++p_;
    *furthest_ = p_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& o) const { return p_ == o.p_; }

private:
  const char* p_;
  const char** furthest_;
};

// Builds the `Document` from the parser's events. The children of open lists
// and objects wait on a stack; when one closes they move to the document's
// node store as one block, so every list's items lie side by side.
class TreeBuilder {
public:
  TreeBuilder(std::string_view text, const char** furthest, Document& doc)
      : text_(text), furthest_(furthest), doc_(doc) {}

  const std::string& error() const { return error_; }

  // These member names form the SAX interface that Json::sax_parse calls; returning false from any
  // of them stops the parse.
  bool null() { return add(Value::Kind::Null, false) != nullptr; }
  bool boolean(bool b) {
    Value* v = add(Value::Kind::Bool, false);
    if (v) v->boolean = b;
    return v != nullptr;
  }
  bool number_integer(std::int64_t i) {
    Value* v = add(Value::Kind::Int, true);
    if (v) v->integer = i;
    return v != nullptr;
  }
  bool number_unsigned(std::uint64_t u) {
    Value* v = add(Value::Kind::Uint, true);
    if (v) v->uinteger = u;
    return v != nullptr;
  }
  bool number_float(double d, const std::string&) {
    Value* v = add(Value::Kind::Real, true);
    if (v) v->real = d;
    return v != nullptr;
  }
  bool string(std::string& s) { return add_string(s); }
  bool binary(std::vector<std::uint8_t>&) { return false; }
  bool start_object(std::size_t) { return open(Value::Kind::Object); }
  bool key(std::string& k) { return add_string(k); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Value::Kind::Array); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t at, const std::string&, const nlohmann::detail::exception& e) {
    // The library's text is "[json.exception.KIND] parse error at line L,
    // column C: WHAT", or "[json.exception.KIND] WHAT" for a number out of
    // range; keep WHAT, with what it quotes cut short, and put the place at
    // the end.
    std::string_view what = e.what();
    if (auto bracket = what.find("] "); bracket != std::string_view::npos)
      what.remove_prefix(bracket + 2);
    // Messages without a line and column get their place from the offset the library passes.
    std::string place = position(text_, at);
    if (what.starts_with("parse error at line ")) {
      const auto colon = what.find(": ");
      if (colon != std::string_view::npos) {
        place = std::string(what.substr(std::string_view("parse error").size(),
                                        colon - std::string_view("parse error").size()));
        if (auto comma = place.find(','); comma != std::string::npos) place.erase(comma, 1);
        what.remove_prefix(colon + 2);
      }
    }
    std::string described(what);
    const auto open_quote = described.find('\'');
    const auto close_quote = described.rfind('\'');
    // Only the text between the first and the last single quote is shortened, to 40 characters by
    // quoted_prefix.
    if (open_quote != std::string::npos && close_quote > open_quote) {
      described = described.substr(0, open_quote + 1) +
                  quoted_prefix(std::string_view(described).substr(open_quote + 1,
                                                                   close_quote - open_quote - 1)) +
                  described.substr(close_quote);
    }
    // The library may quote the first byte of a longer character alone.
    for (std::size_t bad; (bad = invalid_utf8_at(described)) != std::string::npos;)
      described.replace(bad, 1, "\xEF\xBF\xBD");
    fail(described + place);
    return false;
  }

private:
  // Bytes read so far, taken from the pointer that CountingIterator updates.
  std::size_t consumed() const { return static_cast<std::size_t>(*furthest_ - text_.data()); }

  // Keeps only the first message, so the first failure is the one reported.
  void fail(std::string what) {
    if (error_.empty()) error_ = std::move(what);
  }

  // Adds a value to the innermost open container (or as the root), unless
  // it would pass a limit. The parser has read one character past a number,
  // unless the input ended there.
  Value* add(Value::Kind kind, bool number) {
    // Keys count toward the limit too, since key events also come through add.
    if (++values_ > kMaxValues) {
      fail("more than " + std::to_string(kMaxValues) + " values" + position(text_, consumed()));
      return nullptr;
    }
    Value* v = nullptr;
    if (open_.empty()) {
      v = &doc_.root;
    } else {
      const std::size_t children = pending_.size() - open_.back();
      // A container sits in `pending_` just before its first child, so index open_.back() - 1 is
      // the innermost open container.
      const bool object = pending_[open_.back() - 1].kind == Value::Kind::Object;
      // An object's children are its keys and values: twice its members.
      if (children >= kMaxListItems * (object ? 2 : 1)) {
        fail(std::string(object ? "an object with more than " : "a list of more than ") +
             std::to_string(kMaxListItems) + (object ? " keys" : " items") +
             position(text_, consumed()));
        return nullptr;
      }
      v = &pending_.emplace_back();
    }
    v->kind = kind;
    std::size_t end = consumed();
    // Example: in "[12]" the parser has already read the closing bracket when it reports 12.
    // consumed is 4, and the end steps back to 3, just past the 2. JSON numbers end with a digit,
    // so a digit there means nothing extra was read.
    if (number && end > 0 && (text_[end - 1] < '0' || text_[end - 1] > '9')) --end;
    v->end = static_cast<std::uint32_t>(end);
    return v;
  }

  bool add_string(const std::string& s) {
    Value* v = add(Value::Kind::String, false);
    if (!v) return false;
    // The string is appended to the document's shared buffer, and the value keeps its offset and
    // length there.
    v->span = {static_cast<std::uint32_t>(doc_.strings.size()),
               static_cast<std::uint32_t>(s.size())};
    doc_.strings += s;
    return true;
  }

  bool open(Value::Kind kind) {
    if (open_.size() >= kMaxDepth) {
      fail("nested too deeply" + position(text_, consumed()));
      return false;
    }
    // add writes a root container into doc_.root, so a copy is pushed here to stand before its
    // children like any nested container.
    const bool root = open_.empty();
    if (!add(kind, false)) return false;
    // The container itself waits on the stack (the root too), its children
    // after it.
    if (root) pending_.push_back(doc_.root);
    open_.push_back(pending_.size());
    return true;
  }

  bool close() {
    const std::size_t first_child = open_.back();
    open_.pop_back();
    Value& container = pending_[first_child - 1];
    // An object's children alternate key and value, so {"a":1,"b":2} has 4 children and a count of
    // 2 members.
    const std::size_t count = pending_.size() - first_child;
    container.span = {
        static_cast<std::uint32_t>(doc_.nodes.size()),
        static_cast<std::uint32_t>(container.kind == Value::Kind::Object ? count / 2 : count)};
    // Children move to the node store only on closing, so inner containers' blocks are written
    // before their parent's, and each block stays contiguous.
    doc_.nodes.insert(doc_.nodes.end(), pending_.begin() + static_cast<std::ptrdiff_t>(first_child),
                      pending_.end());
    // The container itself remains as the last pending entry, now one child of its parent.
    pending_.resize(first_child);
    if (open_.empty()) {
      // When the root closes, its filled-in span is copied back to doc_.root.
      doc_.root = pending_.back();
      pending_.clear();
    }
    return true;
  }

  std::string_view text_;
  const char** furthest_;
  Document& doc_;
  std::vector<Value> pending_;    // children of the open containers, each after its container
  std::vector<std::size_t> open_; // where each open container's children start in `pending_`
  std::size_t values_ = 0;
  std::string error_;
};

// `text` is the value's own text when it is a string.
std::string describe(const Value& v, std::string_view text) {
  switch (v.kind) {
  case Value::Kind::Null:
    return "null";
  case Value::Kind::Bool:
    return v.boolean ? "boolean `true`" : "boolean `false`";
  case Value::Kind::Int:
    return "integer `" + std::to_string(v.integer) + "`";
  case Value::Kind::Uint:
    return "integer `" + std::to_string(v.uinteger) + "`";
  case Value::Kind::Real: {
    std::string shown = format_real(v.real);
    // format_real(3.0) gives "3.0"; trimming the ".0" describes the value as `3`.
    if (shown.size() > 2 && shown.ends_with(".0")) shown.resize(shown.size() - 2);
    return "floating point `" + shown + "`";
  }
  case Value::Kind::String:
    return "string \"" + quoted_prefix(text) + "\"";
  case Value::Kind::Array:
    return "sequence";
  case Value::Kind::Object:
    return "map";
  }
  return "value";
}

bool write_string(std::string_view s, std::string& out, std::string& error) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t n = utf8_length(s, i);
    if (n == 0) {
      // On failure `out` keeps what was already appended.
      error = "a text is not valid UTF-8";
      return false;
    }
    if (n > 1) {
      out.append(s.substr(i, n));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\b') {
      out += "\\b";
    } else if (c == '\f') {
      out += "\\f";
    } else if (c < 0x20) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
    i += n;
  }
  out += '"';
  return true;
}

template <class Int>
void write_integer(Int i, std::string& out) {
  // 24 bytes hold the 20 digits of the largest 64-bit unsigned value, or a sign and 19 digits.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, i);
  out.append(buf, end);
}

} // namespace

bool parse(std::string_view text, Document& doc, std::string& error) {
  // The document is cleared on entry and again on failure, so a failed parse leaves it empty.
  doc = Document{};
  if (text.size() > kMaxInputBytes) {
    error = "the input is larger than " + std::to_string(kMaxInputBytes / (1024 * 1024)) + " MiB" +
            position(text, kMaxInputBytes + 1);
    return false;
  }
  if (const std::size_t bad = invalid_utf8_at(text); bad != std::string_view::npos) {
    // bad + 1 because position takes the offset just past the character, which makes the column
    // 1-based.
    error = "invalid UTF-8" + position(text, bad + 1);
    return false;
  }
  // No value takes less than two bytes of input, counting its separator (a
  // key and its value four), so this is all the node store can need.
  doc.nodes.reserve(std::min(text.size() / 2 + 1, kMaxValues));
  const char* furthest = text.data();
  TreeBuilder builder(text, &furthest, doc);
  CountingIterator first(text.data(), &furthest);
  CountingIterator last(text.data() + text.size(), &furthest);
  const bool ok = Json::sax_parse(first, last, &builder);
  if (!ok) {
    // Falls back to a generic message when no callback recorded one.
    error = builder.error().empty() ? "unreadable input" : builder.error();
    doc = Document{};
  }
  return ok;
}

std::string quoted_prefix(std::string_view text) {
  constexpr std::size_t kShown = 40; // characters, the ellipsis included
  std::size_t characters = 0, cut = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes (10xxxxxx) start no character and are skipped, so the count is in
    // characters, not bytes.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Example: `cut` marks the start of the 40th character. If a 41st character follows, the first
    // 39 characters plus the ellipsis are returned, 40 in all; a text of exactly 40 characters is
    // returned whole.
    if (characters == kShown - 1) cut = i;
    if (++characters > kShown) return std::string(text.substr(0, cut)) + "\xE2\x80\xA6";
  }
  return std::string(text);
}

std::string_view Document::text(const Value& v) const {
  return std::string_view(strings).substr(v.span.first, v.span.count);
}

std::span<const Value> Document::items(const Value& v) const {
  return std::span(nodes).subspan(v.span.first, v.span.count);
}

std::span<const Value> Document::members(const Value& v) const {
  // Keys and values alternate in the block, so a count of members covers twice as many nodes.
  return std::span(nodes).subspan(v.span.first, std::size_t{v.span.count} * 2);
}

std::string position(std::string_view text, std::size_t end) {
  end = std::min(end, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  // Lines are counted by the newlines before `end`, and the column is in bytes from the line's
  // start, so an `end` just past a line's third byte gives column 3.
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(end - line_start);
}

std::string format_real(double x) {
  // NaN and infinities have no JSON form, so they are written as null.
  if (!std::isfinite(x)) return "null";
  // The shortest digits that read back to x, as d.ddde±N.
  char buf[32];
  const auto result = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(result.ptr - buf));
  std::string out;
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const std::size_t e = sci.find('e');
  std::string digits(sci.substr(0, e));
  if (digits.size() > 1) digits.erase(1, 1); // the point after the first digit
  int exponent = 0;
  const char* exp_begin = sci.data() + e + 1;
  if (*exp_begin == '+') ++exp_begin;
  std::from_chars(exp_begin, sci.data() + sci.size(), exponent);

  // The value is 0.DIGITS × 10^point. Plain decimals from 1e-5 up to 1e16,
  // exponent form outside that, as most JSON writers do.
  const int n = static_cast<int>(digits.size());
  // Example: 1234.5 comes as 1.2345e+03, so digits is 12345 and point is 4, giving 1234.5. 100
  // comes as 1e+02, point 3 past its one digit, giving 100.0. 0.001 comes as 1e-03, point -2,
  // giving 0.001.
  const int point = exponent + 1;
  if (point >= n && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(point - n), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out += digits.front();
    if (n > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(point - 1);
  }
  return out;
}

bool write(const Json& value, std::string& out, std::string& error) {
  switch (value.type()) {
  case Json::value_t::null:
  case Json::value_t::discarded:
    out += "null";
    return true;
  case Json::value_t::boolean:
    out += value.get_ref<const Json::boolean_t&>() ? "true" : "false";
    return true;
  case Json::value_t::number_integer:
    write_integer(value.get_ref<const Json::number_integer_t&>(), out);
    return true;
  case Json::value_t::number_unsigned:
    write_integer(value.get_ref<const Json::number_unsigned_t&>(), out);
    return true;
  case Json::value_t::number_float:
    out += format_real(value.get_ref<const Json::number_float_t&>());
    return true;
  case Json::value_t::string:
    return write_string(value.get_ref<const Json::string_t&>(), out, error);
  case Json::value_t::array: {
    out += '[';
    bool first = true;
    for (const Json& item : value.get_ref<const Json::array_t&>()) {
      if (!first) out += ',';
      first = false;
      if (!write(item, out, error)) return false;
    }
    out += ']';
    return true;
  }
  case Json::value_t::object: {
    out += '{';
    bool first = true;
    for (const auto& [key, item] : value.get_ref<const Json::object_t&>()) {
      if (!first) out += ',';
      first = false;
      // Keys are escaped like any other string and fail the same way on invalid UTF-8.
      if (!write_string(key, out, error)) return false;
      out += ':';
      if (!write(item, out, error)) return false;
    }
    out += '}';
    return true;
  }
  case Json::value_t::binary:
    error = "binary data has no JSON form";
    return false;
  }
  error = "unknown value";
  return false;
}

void Reader::fail(std::size_t end, std::string_view what) {
  // Only the first error is kept, with the place of the value's end appended.
  if (error_.empty()) error_ = std::string(what) + position(text_, end);
}

void Reader::fail_type(const Value& v, std::string_view expected) {
  // A string is quoted, shortened, in the message, e.g. invalid type: string "abc", expected a
  // number; other kinds need no text.
  fail(v.end, "invalid type: " + describe(v, v.kind == Value::Kind::String ? doc_.text(v) : "") +
                  ", expected " + std::string(expected));
}

bool Reader::expect(const Value& v, Value::Kind kind, std::string_view expected) {
  if (v.kind == kind) return true;
  fail_type(v, expected);
  return false;
}

// Integers of either sign are accepted as numbers and converted to double.
void read_json(Reader& r, const Value& v, double& out) {
  switch (v.kind) {
  case Value::Kind::Real:
    out = v.real;
    return;
  case Value::Kind::Int:
    out = static_cast<double>(v.integer);
    return;
  case Value::Kind::Uint:
    out = static_cast<double>(v.uinteger);
    return;
  default:
    r.fail_type(v, "a number");
  }
}

namespace {

// Integers of any JSON width, checked against [lo, hi].
template <class Int>
void read_integer(Reader& r, const Value& v, Int& out, std::int64_t lo, std::uint64_t hi,
                  std::string_view expected) {
  // nlohmann's parser reports integers with a minus sign as signed and those without as unsigned.
  // A signed value therefore needs only the lower bound checked and an unsigned one only the
  // upper: -1 read as uint8 fails at 0, and 300 fails at 255.
  if (v.kind == Value::Kind::Int) {
    if (v.integer >= lo) {
      out = static_cast<Int>(v.integer);
      return;
    }
    r.fail(v.end, "invalid value: " + describe(v, "") + ", expected " + std::string(expected));
  } else if (v.kind == Value::Kind::Uint) {
    if (v.uinteger <= hi) {
      out = static_cast<Int>(v.uinteger);
      return;
    }
    r.fail(v.end, "invalid value: " + describe(v, "") + ", expected " + std::string(expected));
  } else {
    // Reals are refused even when whole, so 3.0 is not read as a 32-bit integer.
    r.fail_type(v, expected);
  }
}

} // namespace

void read_json(Reader& r, const Value& v, std::int32_t& out) {
  read_integer(r, v, out, std::numeric_limits<std::int32_t>::min(),
               std::numeric_limits<std::int32_t>::max(), "a 32-bit integer");
}

void read_json(Reader& r, const Value& v, std::uint32_t& out) {
  read_integer(r, v, out, 0, std::numeric_limits<std::uint32_t>::max(),
               "an integer from 0 to 4294967295");
}

void read_json(Reader& r, const Value& v, std::uint8_t& out) {
  read_integer(r, v, out, 0, 255, "an integer from 0 to 255");
}

void read_json(Reader& r, const Value& v, bool& out) {
  if (r.expect(v, Value::Kind::Bool, "a boolean")) out = v.boolean;
}

void read_json(Reader& r, const Value& v, std::string& out) {
  if (r.expect(v, Value::Kind::String, "a string")) out = r.text(v);
}

} // namespace kestrova::json

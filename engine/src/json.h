#pragma once
// JSON in and out of the engine.
//
// Reading: the text is parsed into a flat tree of 16-byte nodes that remember
// where each token ended, so a wrong type deep inside a request is still
// reported with its line and column. The input's size, each list's length and
// the count of values are limited while parsing, before memory is spent on
// them, so that any input costs at most a few times its own size. Records
// are read from that tree by `Reader`, driven by each record's static
// `fields` list, the same list that writes the record.
//
// Writing: answers are built as `Json` trees, whose objects keep their keys in
// ascending byte order, and written compactly by `write` with real numbers in
// their shortest form that reads back to the same double.
//
// Nothing here throws: faults are returned as sentences.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrova::json {

using Json = nlohmann::json;

// What a request may hold. The largest household worth planning has a few
// hundred tax lots and far fewer pensions and events (the planner uses the
// first 8 lots, 6 pensions and 40 events); "compare" plans six versions. The
// limits leave that several times over and bound the memory of any input.
inline constexpr std::size_t kMaxInputBytes = 4 * 1024 * 1024; // 4 MiB
inline constexpr std::size_t kMaxListItems = 1000;             // items of a list, keys of an object
inline constexpr std::size_t kMaxValues = 250'000;             // values in one input
inline constexpr std::size_t kMaxDepth = 64;                   // lists and objects nested

// One parsed JSON value, 16 bytes. Strings and the children of lists and
// objects live in the `Document`; objects keep their members in input order,
// repeated keys included, so that a record reader can refuse a known key
// given twice.
struct Value {
  enum class Kind : std::uint8_t { Null, Bool, Int, Uint, Real, String, Array, Object };
  // String: its bytes in Document::strings. Array: its items in
  // Document::nodes. Object: its members there, key and value alternating.
  struct Span {
    std::uint32_t first;
    std::uint32_t count;
  };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint32_t end = 0; // offset just past the token's last byte
  union {
    std::int64_t integer = 0; // Kind::Int (negative integers)
    std::uint64_t uinteger;   // Kind::Uint (integers from 0 up)
    double real;              // Kind::Real
    Span span;                // String, Array, Object
  };
};

// A parsed input: its root and the storage its values point into.
struct Document {
  Value root;
  std::vector<Value> nodes;
  std::string strings;

  std::string_view text(const Value& v) const;
  std::span<const Value> items(const Value& v) const;
  // Key and value nodes alternating; the key's `end` is just past the key.
  std::span<const Value> members(const Value& v) const;
};

// Parses `text` as one JSON value with only white space around it. On a fault
// returns false and sets `error` to a description ending in its line and column.
bool parse(std::string_view text, Document& doc, std::string& error);

// A quoted value for a sentence: at most a short prefix of it, cut at a
// character boundary and ended with "…" when longer.
std::string quoted_prefix(std::string_view text);

// " at line L column C" for the byte just before `end`.
std::string position(std::string_view text, std::size_t end);

// Writes `value` compactly. Returns false, with `error` set, when it holds a
// string that is not valid UTF-8.
bool write(const Json& value, std::string& out, std::string& error);

// `x` in the fewest significant digits that read back to it: plain decimals
// (whole values with ".0") from 1e-5 up to 1e16, exponent form outside that;
// null for infinities and not-a-number.
std::string format_real(double x);

// A record lists its fields once, as
//   template <class Self, class F> static void fields(Self& s, F&& f)
// calling f("key", s.member) for every JSON key in declaration order. The same
// list serves a mutable record (reading) and a const one (writing).
struct FieldProbe {
  template <class X>
  void operator()(const char*, X&) const {}
};
template <class T>
concept Record = requires(T& t) { T::fields(t, FieldProbe{}); };

template <Record T>
std::size_t field_count() {
  std::size_t n = 0;
  T probe{};
  T::fields(probe, [&](const char*, auto&) { ++n; });
  return n;
}

// Reads typed records from a parsed tree, keeping the first fault only (later
// ones follow from it). Types with a reading of their own provide a
// non-template `read_json(Reader&, const Value&, T&)` found by argument lookup.
class Reader {
public:
  Reader(std::string_view text, const Document& doc) : text_(text), doc_(doc) {}

  std::string_view text(const Value& v) const { return doc_.text(v); }
  std::span<const Value> items(const Value& v) const { return doc_.items(v); }
  std::span<const Value> members(const Value& v) const { return doc_.members(v); }

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // Records "WHAT at line L column C" unless a fault is already recorded.
  void fail(std::size_t end, std::string_view what);
  // "invalid type: string "x", expected EXPECTED".
  void fail_type(const Value& v, std::string_view expected);
  // False, with a fault recorded, unless `v` is of `kind`.
  bool expect(const Value& v, Value::Kind kind, std::string_view expected);

  template <Record T>
  void read_object(const Value& v, T& out);
  // The record's fields as an array of values in declaration order.
  template <Record T>
  void read_tuple(const Value& v, T& out);

private:
  std::string_view text_;
  const Document& doc_;
  std::string error_;
};

void read_json(Reader& r, const Value& v, double& out);
void read_json(Reader& r, const Value& v, std::int32_t& out);
void read_json(Reader& r, const Value& v, std::uint32_t& out);
void read_json(Reader& r, const Value& v, std::uint8_t& out);
void read_json(Reader& r, const Value& v, bool& out);
void read_json(Reader& r, const Value& v, std::string& out);
template <class T>
void read_json(Reader& r, const Value& v, std::vector<T>& out);
template <class T, std::size_t N>
void read_json(Reader& r, const Value& v, std::array<T, N>& out);
template <class T>
void read_json(Reader& r, const Value& v, std::optional<T>& out);
template <Record T>
void read_json(Reader& r, const Value& v, T& out);

template <class T>
void read_json(Reader& r, const Value& v, std::vector<T>& out) {
  if (!r.expect(v, Value::Kind::Array, "an array")) return;
  const std::span<const Value> items = r.items(v);
  out.clear();
  out.resize(items.size());
  for (std::size_t i = 0; i < items.size() && r.ok(); ++i) read_json(r, items[i], out[i]);
}

template <class T, std::size_t N>
void read_json(Reader& r, const Value& v, std::array<T, N>& out) {
  if (!r.expect(v, Value::Kind::Array, "an array")) return;
  const std::span<const Value> items = r.items(v);
  if (items.size() != N) {
    r.fail(v.end, "invalid length " + std::to_string(items.size()) + ", expected an array of " +
                      std::to_string(N));
    return;
  }
  for (std::size_t i = 0; i < N && r.ok(); ++i) read_json(r, items[i], out[i]);
}

// Null reads as absent, the one place where null is accepted.
template <class T>
void read_json(Reader& r, const Value& v, std::optional<T>& out) {
  if (v.kind == Value::Kind::Null) {
    out.reset();
    return;
  }
  out.emplace();
  read_json(r, v, *out);
}

template <Record T>
void read_json(Reader& r, const Value& v, T& out) {
  r.read_object(v, out);
}

template <Record T>
void Reader::read_object(const Value& v, T& out) {
  // Records have fewer than 64 fields, so one word marks the keys seen.
  if (!expect(v, Value::Kind::Object, "an object")) return;
  std::uint64_t seen = 0;
  const std::span<const Value> members = doc_.members(v);
  for (std::size_t k = 0; k + 1 < members.size(); k += 2) {
    const std::string_view name = doc_.text(members[k]);
    std::size_t index = 0;
    bool known = false;
    T::fields(out, [&](const char* key, auto& field) {
      if (!known && name == key) {
        known = true;
        if (seen >> index & 1U) {
          fail(members[k].end, "duplicate field `" + std::string(name) + "`");
        } else {
          seen |= std::uint64_t{1} << index;
          read_json(*this, members[k + 1], field);
        }
      }
      ++index;
    });
    if (!ok()) return;
  }
}

template <Record T>
void Reader::read_tuple(const Value& v, T& out) {
  const std::size_t n = field_count<T>();
  if (!expect(v, Value::Kind::Array, "an array")) return;
  const std::span<const Value> items = doc_.items(v);
  if (items.size() != n) {
    fail(v.end, "invalid length " + std::to_string(items.size()) + ", expected an array of " +
                    std::to_string(n));
    return;
  }
  std::size_t index = 0;
  T::fields(out, [&](const char*, auto& field) {
    if (ok()) read_json(*this, items[index], field);
    ++index;
  });
}

// Parses `text` and reads it as a `T`; on a fault returns false and sets
// `error` to the reader's description.
template <class T>
bool read_text(std::string_view text, T& out, std::string& error) {
  Document doc;
  if (!parse(text, doc, error)) return false;
  Reader r(text, doc);
  read_json(r, doc.root, out);
  if (!r.ok()) error = r.error();
  return r.ok();
}

} // namespace kestrova::json

namespace kestrova {

// Every record writes itself as an object of its fields.
template <json::Record T>
void to_json(json::Json& j, const T& rec) {
  j = json::Json::object();
  T::fields(rec, [&](const char* key, const auto& field) { j[key] = field; });
}

// An absent record is written as null.
template <json::Record T>
void to_json(json::Json& j, const std::optional<T>& rec) {
  if (rec)
    to_json(j, *rec);
  else
    j = nullptr;
}

} // namespace kestrova

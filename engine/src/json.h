#pragma once
// JSON in and out of the engine.
//
// Reading: the text is parsed into a small tree that remembers where each
// token ended, so a wrong type deep inside a request is still reported with
// its line and column. Records are read from that tree by `Reader`, driven by
// each record's static `fields` list, the same list that writes the record.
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
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrova::json {

using Json = nlohmann::json;

struct Member;

// One parsed JSON value. Objects keep their members in input order, repeated
// keys included, so that a record reader can refuse a known key given twice.
struct Value {
  enum class Kind : std::uint8_t { Null, Bool, Int, Uint, Real, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;    // Kind::Int (negative integers)
  std::uint64_t uinteger = 0;  // Kind::Uint (integers from 0 up)
  double real = 0;             // Kind::Real
  std::string text;            // Kind::String
  std::vector<Value> items;    // Kind::Array
  std::vector<Member> members; // Kind::Object
  std::size_t end = 0;         // offset just past the token's last byte
};

struct Member {
  std::string key;
  std::size_t end = 0; // offset just past the key
  Value value;
};

// Parses `text` as one JSON value with only white space around it. On a fault
// returns false and sets `error` to a description ending in its line and column.
bool parse(std::string_view text, Value& root, std::string& error);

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
  explicit Reader(std::string_view text) : text_(text) {}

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
  out.clear();
  out.resize(v.items.size());
  for (std::size_t i = 0; i < v.items.size() && r.ok(); ++i) read_json(r, v.items[i], out[i]);
}

template <class T, std::size_t N>
void read_json(Reader& r, const Value& v, std::array<T, N>& out) {
  if (!r.expect(v, Value::Kind::Array, "an array")) return;
  if (v.items.size() != N) {
    r.fail(v.end, "invalid length " + std::to_string(v.items.size()) + ", expected an array of " +
                      std::to_string(N));
    return;
  }
  for (std::size_t i = 0; i < N && r.ok(); ++i) read_json(r, v.items[i], out[i]);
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
  for (const Member& m : v.members) {
    std::size_t index = 0;
    bool known = false;
    T::fields(out, [&](const char* key, auto& field) {
      if (!known && m.key == key) {
        known = true;
        if (seen >> index & 1U) {
          fail(m.end, "duplicate field `" + m.key + "`");
        } else {
          seen |= std::uint64_t{1} << index;
          read_json(*this, m.value, field);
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
  if (v.items.size() != n) {
    fail(v.end, "invalid length " + std::to_string(v.items.size()) + ", expected an array of " +
                    std::to_string(n));
    return;
  }
  std::size_t index = 0;
  T::fields(out, [&](const char*, auto& field) {
    if (ok()) read_json(*this, v.items[index], field);
    ++index;
  });
}

// Parses `text` and reads it as a `T`; on a fault returns false and sets
// `error` to the reader's description.
template <class T>
bool read_text(std::string_view text, T& out, std::string& error) {
  Value root;
  if (!parse(text, root, error)) return false;
  Reader r(text);
  read_json(r, root, out);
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

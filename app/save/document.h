#pragma once
// Save documents: every save file is one BSON document, and every record type
// describes its document with ONE ordered list of descriptors. The list order
// is the key order on disk; a field that sits behind a property is listed once,
// under the property's name, with the property's setter (and its clamp).
//
// Example:
//
//   struct SaveExample : ISave {
//     int coins = 0;                                // int32
//     int64_t bigTotal = 0;                         // int64, whatever its value
//     std::map<IDcooldowns, std::vector<Cooldown>> queues;  // keys by member name
//     std::vector<int32_t> line{9, 9, 9};           // replaced, not appended
//     int Level() const { return level_; }
//     void Level(int v) { level_ = std::max(v, 0); }
//
//     static const save::Schema<SaveExample>& SaveSchema() {
//       static const save::Schema<SaveExample> schema{
//           save::Field("coins", &SaveExample::coins),
//           save::Field("bigTotal", &SaveExample::bigTotal),
//           save::Field("queues", &SaveExample::queues),
//           save::Field("line", &SaveExample::line, save::Fill::Replace),
//           save::Property("Level", &SaveExample::Level, &SaveExample::Level),
//       };
//       return schema;
//     }
//     void DisableApp() override { HelperSaving::Save(*this, "SaveExample"); }
//     void EnableApp() override { SaveExample r; if (HelperSaving::Load(r, "SaveExample")) ...; }
//    private:
//     int level_ = 0;  // on disk only as "Level"
//   };
//
// Types you do not own get their list through a specialization:
//   template <> struct save::SchemaOf<Foo> { static const save::Schema<Foo>& Get(); };
// Enumerations used as map keys name their members through save::EnumMembers.
//
// Element types: int32 for 32-bit ints and enums, int64 for 64-bit ints, double
// for float and double, bool, UTF-8 string (std::optional<std::string> for a
// string that may be null), UTC datetime for save::DateTime, arrays for
// std::vector / std::array, embedded documents for std::map and records.
//
// Reading: unknown keys are skipped; a missing key keeps what the constructor
// gave; an element of the wrong type is skipped (and logged), the member keeps
// its value; so are NaN, infinities and dates outside the years the wall clock
// keeps. A field listed with a save::Range clamps what it reads. Lists and maps made by the constructor are filled in place (a list
// gets the file's elements appended, a map gets the file's entries key by key)
// unless the descriptor says Fill::Replace; records and everything else are
// replaced.
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <bson/bson.h>

#include "app/save/wall_clock.h"

namespace save {

enum class Fill { InPlace, Replace };

// The values a member may hold. A value read from a file outside them is
// brought to the nearer end (and logged), so a damaged or hand-made file never
// hands the game a count or a timer its arithmetic cannot take.
template <class V>
struct Range {
  V lo;
  V hi;
  V Clamp(V v) const { return v < lo ? lo : (hi < v ? hi : v); }
  bool Holds(V v) const { return !(v < lo) && !(hi < v); }
};

// Timers and other spans of seconds read from a file, either way.
inline constexpr Range<float> kSecondsRange{static_cast<float>(-kMaxSpanSeconds),
                                            static_cast<float>(kMaxSpanSeconds)};

// Nesting deeper than this is not something a record writes; such files are refused.
inline constexpr int kMaxDepth = 32;

// Tracks where a read is, so skipped elements can be named in the log.
class ReadContext {
 public:
  explicit ReadContext(std::string_view record) : record_(record) {}
  // The log's counts of skipped elements are written when the read ends.
  ~ReadContext();
  ReadContext(const ReadContext&) = delete;
  ReadContext& operator=(const ReadContext&) = delete;
  // element: key is a list index or a map key rather than a member's name.
  void Push(std::string_view key, bool element = false);
  void Pop();
  // Logs and counts an element that could not go into its member. The elements of one
  // list or map that are skipped alike are logged as the first and then their number.
  void Skip(std::string_view expected, bson_type_t got);
  void SkipText(std::string_view why);
  // Logs and counts a value that was read but brought into its member's range.
  void Clamped(std::string_view why);
  int Skipped() const { return skipped_; }
  // Where the first skipped element stood ("dictHousesWorld00.3"); empty when none was.
  const std::string& FirstSkipped() const { return firstSkipped_; }
  int ClampedCount() const { return clamped_; }

 private:
  const std::string& LogKey();

  std::string record_;
  std::string path_;   // "globalListSlots.7"
  std::string shape_;  // "globalListSlots.*": one for all of a list's elements
  std::vector<std::pair<size_t, size_t>> marks_;
  std::vector<std::string> logKeys_;                      // in the order first logged
  std::unordered_map<std::string, size_t> logKeyIndex_;  // into logKeys_
  std::string firstSkipped_;
  int skipped_ = 0;
  int clamped_ = 0;
};

class PathScope {
 public:
  PathScope(ReadContext& ctx, std::string_view key, bool element = false) : ctx_(ctx) { ctx_.Push(key, element); }
  ~PathScope() { ctx_.Pop(); }
  PathScope(const PathScope&) = delete;
  PathScope& operator=(const PathScope&) = delete;

 private:
  ReadContext& ctx_;
};

// The document being written (bson_t's alignment attribute does not survive
// being a template argument, so it travels wrapped).
struct DocOut {
  bson_t* doc;
};

template <class R>
struct FieldDesc {
  std::string name;
  std::function<void(const R&, DocOut)> write;
  std::function<void(R&, const bson_iter_t*, ReadContext&)> read;
};

template <class R>
class Schema {
 public:
  Schema(std::initializer_list<FieldDesc<R>> fields) : fields_(fields) {}
  const std::vector<FieldDesc<R>>& Fields() const { return fields_; }
  const FieldDesc<R>* Find(std::string_view key) const {
    for (const auto& f : fields_)
      if (f.name == key) return &f;
    return nullptr;
  }

 private:
  std::vector<FieldDesc<R>> fields_;
};

// Specialize for record types whose header you do not own.
template <class T>
struct SchemaOf {};

template <class T>
concept HasMemberSchema = requires {
  { T::SaveSchema() } -> std::same_as<const Schema<T>&>;
};
template <class T>
concept HasExternalSchema = requires {
  { SchemaOf<T>::Get() } -> std::same_as<const Schema<T>&>;
};
template <class T>
concept Record = HasMemberSchema<T> || HasExternalSchema<T>;

template <Record T>
const Schema<T>& SchemaFor() {
  if constexpr (HasExternalSchema<T>)
    return SchemaOf<T>::Get();
  else
    return T::SaveSchema();
}

// Specialize with `static constexpr std::array<std::pair<E, std::string_view>, N> list`
// to key maps by member name.
template <class E>
struct EnumMembers {};
template <class E>
concept NamedEnum = std::is_enum_v<E> && requires { EnumMembers<E>::list; };

std::string_view TypeName(bson_type_t type);

// ---- element codecs --------------------------------------------------------
// Write appends one element under key; Read returns false (and has logged)
// when the element cannot go into the member, leaving a scalar untouched.

template <class V>
struct Codec;

template <class V>
concept Int32Like = (std::is_integral_v<V> && std::is_signed_v<V> && sizeof(V) == 4) ||
                    (std::is_enum_v<V> && sizeof(V) == 4);

template <class V>
  requires Int32Like<V>
struct Codec<V> {
  static void Write(bson_t* doc, const char* key, const V& v) {
    bson_append_int32(doc, key, -1, static_cast<int32_t>(v));
  }
  static bool Read(const bson_iter_t* it, V& out, ReadContext& ctx) {
    int64_t v;
    switch (bson_iter_type(it)) {
      case BSON_TYPE_INT32: v = bson_iter_int32(it); break;
      case BSON_TYPE_INT64: v = bson_iter_int64(it); break;
      default: ctx.Skip("int32", bson_iter_type(it)); return false;
    }
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
      ctx.SkipText("int64 value does not fit an int32 member");
      return false;
    }
    out = static_cast<V>(static_cast<int32_t>(v));
    return true;
  }
};

template <class V>
  requires(std::is_integral_v<V> && std::is_signed_v<V> && sizeof(V) == 8)
struct Codec<V> {
  static void Write(bson_t* doc, const char* key, const V& v) {
    bson_append_int64(doc, key, -1, static_cast<int64_t>(v));
  }
  static bool Read(const bson_iter_t* it, V& out, ReadContext& ctx) {
    switch (bson_iter_type(it)) {
      case BSON_TYPE_INT32: out = bson_iter_int32(it); return true;
      case BSON_TYPE_INT64: out = bson_iter_int64(it); return true;
      default: ctx.Skip("int64", bson_iter_type(it)); return false;
    }
  }
};

template <>
struct Codec<bool> {
  static void Write(bson_t* doc, const char* key, bool v) { bson_append_bool(doc, key, -1, v); }
  static bool Read(const bson_iter_t* it, bool& out, ReadContext& ctx) {
    if (bson_iter_type(it) != BSON_TYPE_BOOL) {
      ctx.Skip("bool", bson_iter_type(it));
      return false;
    }
    out = bson_iter_bool(it);
    return true;
  }
};

template <class V>
  requires std::is_floating_point_v<V>
struct Codec<V> {
  static void Write(bson_t* doc, const char* key, const V& v) {
    bson_append_double(doc, key, -1, static_cast<double>(v));
  }
  static bool Read(const bson_iter_t* it, V& out, ReadContext& ctx) {
    double d;
    switch (bson_iter_type(it)) {
      case BSON_TYPE_DOUBLE: d = bson_iter_double(it); break;
      case BSON_TYPE_INT32: d = bson_iter_int32(it); break;
      case BSON_TYPE_INT64: d = static_cast<double>(bson_iter_int64(it)); break;
      default: ctx.Skip("double", bson_iter_type(it)); return false;
    }
    // The game never writes NaN or an infinity; a timer holding one would never run out.
    if (!std::isfinite(d)) {
      ctx.SkipText("not a finite number");
      return false;
    }
    if constexpr (std::is_same_v<V, float>) {
      // Narrowing an out-of-range double is undefined; a float member never wrote one.
      if (std::fabs(d) > std::numeric_limits<float>::max()) {
        ctx.SkipText("double out of float range");
        return false;
      }
    }
    out = static_cast<V>(d);
    return true;
  }
};

template <>
struct Codec<std::string> {
  static void Write(bson_t* doc, const char* key, const std::string& v) {
    bson_append_utf8(doc, key, -1, v.data(), static_cast<int>(v.size()));
  }
  static bool Read(const bson_iter_t* it, std::string& out, ReadContext& ctx) {
    if (bson_iter_type(it) == BSON_TYPE_NULL) {
      out.clear();
      return true;
    }
    if (bson_iter_type(it) != BSON_TYPE_UTF8) {
      ctx.Skip("string", bson_iter_type(it));
      return false;
    }
    uint32_t len = 0;
    const char* s = bson_iter_utf8(it, &len);
    out.assign(s, len);
    return true;
  }
};

// A value that may be null (a null string, above all).
template <class V>
struct Codec<std::optional<V>> {
  static void Write(bson_t* doc, const char* key, const std::optional<V>& v) {
    if (v)
      Codec<V>::Write(doc, key, *v);
    else
      bson_append_null(doc, key, -1);
  }
  static bool Read(const bson_iter_t* it, std::optional<V>& out, ReadContext& ctx) {
    if (bson_iter_type(it) == BSON_TYPE_NULL) {
      out.reset();
      return true;
    }
    V v{};
    if (!Codec<V>::Read(it, v, ctx)) return false;
    out = std::move(v);
    return true;
  }
};

template <>
struct Codec<DateTime> {
  static void Write(bson_t* doc, const char* key, const DateTime& v) {
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(v).time_since_epoch().count();
    bson_append_date_time(doc, key, -1, ms);
  }
  static bool Read(const bson_iter_t* it, DateTime& out, ReadContext& ctx) {
    if (bson_iter_type(it) != BSON_TYPE_DATE_TIME) {
      ctx.Skip("datetime", bson_iter_type(it));
      return false;
    }
    const int64_t ms = bson_iter_date_time(it);
    // Only instants the game keeps; this also keeps the conversion to clock ticks from overflowing.
    using Dur = DateTime::duration;
    constexpr auto toMs = [](DateTime t) {
      return std::chrono::floor<std::chrono::milliseconds>(t).time_since_epoch().count();
    };
    if (ms < toMs(kEarliestInstant) || ms > toMs(kLatestInstant)) {
      ctx.SkipText("datetime outside the years the game keeps");
      return false;
    }
    out = DateTime(std::chrono::duration_cast<Dur>(std::chrono::milliseconds(ms)));
    return true;
  }
};

// Reads one element into a member under the descriptor's fill rule.
template <class V>
void ReadMember(const bson_iter_t* it, V& member, Fill fill, ReadContext& ctx) {
  if (fill == Fill::Replace) {
    V fresh{};
    if (Codec<V>::Read(it, fresh, ctx)) member = std::move(fresh);
  } else {
    Codec<V>::Read(it, member, ctx);
  }
}

namespace detail {
inline const char* IndexKey(uint32_t i, char (&buf)[16]) {
  const char* key = nullptr;
  bson_uint32_to_string(i, &key, buf, sizeof buf);
  return key;
}
}  // namespace detail

// A list: elements are appended (in place) to what the member already holds.
template <class V>
struct Codec<std::vector<V>> {
  static void Write(bson_t* doc, const char* key, const std::vector<V>& v) {
    bson_t child;
    bson_append_array_begin(doc, key, -1, &child);
    char buf[16];
    uint32_t i = 0;
    for (const auto& e : v) Codec<V>::Write(&child, detail::IndexKey(i++, buf), e);
    bson_append_array_end(doc, &child);
  }
  static bool Read(const bson_iter_t* it, std::vector<V>& out, ReadContext& ctx) {
    bson_iter_t child;
    if (bson_iter_type(it) != BSON_TYPE_ARRAY || !bson_iter_recurse(it, &child)) {
      ctx.Skip("array", bson_iter_type(it));
      return false;
    }
    while (bson_iter_next(&child)) {
      PathScope scope(ctx, bson_iter_key(&child), true);
      V e{};
      if (Codec<V>::Read(&child, e, ctx)) out.push_back(std::move(e));
    }
    return true;
  }
};

// A fixed-size array is replaced as a whole, and only by an array of its size.
template <class V, size_t N>
struct Codec<std::array<V, N>> {
  static void Write(bson_t* doc, const char* key, const std::array<V, N>& v) {
    bson_t child;
    bson_append_array_begin(doc, key, -1, &child);
    char buf[16];
    for (uint32_t i = 0; i < N; ++i) Codec<V>::Write(&child, detail::IndexKey(i, buf), v[i]);
    bson_append_array_end(doc, &child);
  }
  static bool Read(const bson_iter_t* it, std::array<V, N>& out, ReadContext& ctx) {
    std::vector<V> items;
    const int before = ctx.Skipped();
    if (!Codec<std::vector<V>>::Read(it, items, ctx)) return false;
    if (items.size() != N || ctx.Skipped() != before) {
      ctx.SkipText("array of the wrong length or with unreadable elements");
      return false;
    }
    for (size_t i = 0; i < N; ++i) out[i] = std::move(items[i]);
    return true;
  }
};

// Map keys as text: enum members by name, integers in decimal, strings as they are.
template <class K>
struct KeyCodec;

template <class K>
  requires(std::is_integral_v<K> || std::is_enum_v<K>)
struct KeyCodec<K> {
  static std::string ToText(K k) {
    if constexpr (NamedEnum<K>) {
      for (const auto& [value, name] : EnumMembers<K>::list)
        if (value == k) return std::string(name);
    }
    using U = typename std::conditional_t<std::is_enum_v<K>, std::underlying_type<K>, std::type_identity<K>>::type;
    return std::to_string(static_cast<U>(k));
  }
  static bool FromText(std::string_view text, K& out) {
    if constexpr (NamedEnum<K>) {
      for (const auto& [value, name] : EnumMembers<K>::list)
        if (name == text) {
          out = value;
          return true;
        }
    }
    using U = typename std::conditional_t<std::is_enum_v<K>, std::underlying_type<K>, std::type_identity<K>>::type;
    U v{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    out = static_cast<K>(v);
    return true;
  }
};

template <>
struct KeyCodec<std::string> {
  static std::string ToText(const std::string& k) { return k; }
  static bool FromText(std::string_view text, std::string& out) {
    out.assign(text);
    return true;
  }
};

// A map: the file's entries go over the member's entries key by key; each
// entry's value is replaced; entries the file lacks stay.
template <class K, class V, class C, class A>
struct Codec<std::map<K, V, C, A>> {
  using Map = std::map<K, V, C, A>;
  static void Write(bson_t* doc, const char* key, const Map& m) {
    bson_t child;
    bson_append_document_begin(doc, key, -1, &child);
    for (const auto& [k, v] : m) {
      const std::string text = KeyCodec<K>::ToText(k);
      if (text.find('\0') != std::string::npos) continue;  // not expressible as a BSON key
      Codec<V>::Write(&child, text.c_str(), v);
    }
    bson_append_document_end(doc, &child);
  }
  static bool Read(const bson_iter_t* it, Map& out, ReadContext& ctx) {
    bson_iter_t child;
    if (bson_iter_type(it) != BSON_TYPE_DOCUMENT || !bson_iter_recurse(it, &child)) {
      ctx.Skip("document", bson_iter_type(it));
      return false;
    }
    while (bson_iter_next(&child)) {
      const char* text = bson_iter_key(&child);
      PathScope scope(ctx, text, true);
      K k{};
      if (!KeyCodec<K>::FromText(text, k)) {
        ctx.SkipText("unknown map key");
        continue;
      }
      V v{};
      if (Codec<V>::Read(&child, v, ctx)) out.insert_or_assign(std::move(k), std::move(v));
    }
    return true;
  }
};

template <Record R>
void WriteFields(const R& r, bson_t* doc) {
  for (const auto& f : SchemaFor<R>().Fields()) f.write(r, DocOut{doc});
}

// iter stands before the first element of the record's document.
template <Record R>
void ReadFields(R& r, bson_iter_t& iter, ReadContext& ctx) {
  const Schema<R>& schema = SchemaFor<R>();
  while (bson_iter_next(&iter)) {
    const char* key = bson_iter_key(&iter);
    const FieldDesc<R>* f = schema.Find(key);
    if (!f) continue;  // a key this record does not have
    PathScope scope(ctx, key);
    f->read(r, &iter, ctx);
  }
}

// A nested record is replaced by a freshly made and filled one.
template <Record R>
struct Codec<R> {
  static void Write(bson_t* doc, const char* key, const R& r) {
    bson_t child;
    bson_append_document_begin(doc, key, -1, &child);
    WriteFields(r, &child);
    bson_append_document_end(doc, &child);
  }
  static bool Read(const bson_iter_t* it, R& out, ReadContext& ctx) {
    bson_iter_t child;
    if (bson_iter_type(it) != BSON_TYPE_DOCUMENT || !bson_iter_recurse(it, &child)) {
      ctx.Skip("document", bson_iter_type(it));
      return false;
    }
    R fresh{};
    ReadFields(fresh, child, ctx);
    // An entry that holds none of its members (a house replaced by {}) is not
    // one the game wrote: the start values stand, and the loss is told.
    bson_iter_t probe;
    bool any = false;
    if (bson_iter_recurse(it, &probe))
      while (!any && bson_iter_next(&probe)) any = SchemaFor<R>().Find(bson_iter_key(&probe)) != nullptr;
    if (!any && !SchemaFor<R>().Fields().empty()) ctx.SkipText("an entry without any of its members");
    out = std::move(fresh);
    return true;
  }
};

// ---- descriptors -----------------------------------------------------------

// A public field, on disk under its own name.
template <class R, class V>
FieldDesc<R> Field(std::string name, V R::*member, Fill fill = Fill::InPlace) {
  FieldDesc<R> d;
  d.name = name;
  d.write = [member, key = name](const R& r, DocOut out) { Codec<V>::Write(out.doc, key.c_str(), r.*member); };
  d.read = [member, fill](R& r, const bson_iter_t* it, ReadContext& ctx) { ReadMember(it, r.*member, fill, ctx); };
  return d;
}

// A number field whose value from a file is clamped into range:
//   Field("crystal", &SaveNewC::crystal, Range<int32_t>{0, INT32_MAX})
template <class R, class V>
  requires std::is_arithmetic_v<V>
FieldDesc<R> Field(std::string name, V R::*member, Range<V> range) {
  FieldDesc<R> d = Field(std::move(name), member);
  d.read = [member, range](R& r, const bson_iter_t* it, ReadContext& ctx) {
    V v = r.*member;
    if (!Codec<V>::Read(it, v, ctx)) return;
    if (!range.Holds(v)) {
      ctx.Clamped(std::to_string(v) + " is outside " + std::to_string(range.lo) + " .. " +
                  std::to_string(range.hi));
      v = range.Clamp(v);
    }
    r.*member = v;
  };
  return d;
}

namespace detail {
template <class R, class V, class Get, class Set>
FieldDesc<R> MakeProperty(std::string name, Get get, Set set, Fill fill) {
  FieldDesc<R> d;
  d.name = name;
  d.write = [get, key = name](const R& r, DocOut out) {
    const V v = std::invoke(get, r);
    Codec<V>::Write(out.doc, key.c_str(), v);
  };
  d.read = [get, set, fill](R& r, const bson_iter_t* it, ReadContext& ctx) {
    V v = fill == Fill::Replace ? V{} : V(std::invoke(get, r));
    if (Codec<V>::Read(it, v, ctx)) std::invoke(set, r, std::move(v));
  };
  return d;
}
}  // namespace detail

// A property: written from the getter, read back through the setter.
//   save::Property<R, int>("Count", [](const R& r) { return r.Count(); },
//                                   [](R& r, int v) { r.Count(v); })
template <class R, class V, class Get, class Set>
  requires std::invocable<Get, const R&> && std::invocable<Set, R&, V>
FieldDesc<R> Property(std::string name, Get get, Set set, Fill fill = Fill::Replace) {
  return detail::MakeProperty<R, V>(std::move(name), get, set, fill);
}

// The same from member functions: Property("Count", &R::Count, &R::Count) picks
// the const getter and the one-argument setter of an overloaded name.
template <class R, class V>
FieldDesc<R> Property(std::string name, V (R::*get)() const, void (R::*set)(V)) {
  return detail::MakeProperty<R, V>(std::move(name), get, set, Fill::Replace);
}
template <class R, class V>
FieldDesc<R> Property(std::string name, V (R::*get)() const, void (R::*set)(const V&)) {
  return detail::MakeProperty<R, V>(std::move(name), get, set, Fill::Replace);
}

// ---- whole documents -------------------------------------------------------

template <Record R>
std::vector<uint8_t> Encode(const R& record) {
  bson_t doc;
  bson_init(&doc);
  WriteFields(record, &doc);
  const uint8_t* data = bson_get_data(&doc);
  std::vector<uint8_t> bytes(data, data + doc.len);
  bson_destroy(&doc);
  return bytes;
}

// Checks that bytes hold exactly one well-formed document (lengths, nesting,
// terminators) and points iter before its first element. bytes must outlive iter.
bool OpenDocument(std::span<const uint8_t> bytes, bson_iter_t& iter, std::string& why);

// Fills record (which the caller made fresh) from bytes. False when the bytes
// are not a document; element-level problems are skipped and counted in ctx.
template <Record R>
bool Decode(std::span<const uint8_t> bytes, R& record, ReadContext& ctx, std::string& why) {
  bson_iter_t iter;
  if (!OpenDocument(bytes, iter, why)) return false;
  ReadFields(record, iter, ctx);
  return true;
}

}  // namespace save

// The document layer: element types, key order and the reading rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>

#include "app/save/document.h"
#include "log_capture.h"

namespace {

// Stored in two forms: as a member's value it is an int32, as a map key it is the name listed for
// it. Hue::green is 1 under "hue" but "green" inside "byHue".
enum class Hue : int32_t { red = 0, green = 1, blue = 2 };

// A nested record with its own schema. Its defaults, 0 and an empty string, differ from what Every
// puts in its member, so a test can tell a fresh Inner from the constructor's one.
struct Inner {
  int32_t a = 0;
  std::string s;
  bool operator==(const Inner&) const = default;
  static const save::Schema<Inner>& SaveSchema() {
    static const save::Schema<Inner> schema{save::Field("a", &Inner::a), save::Field("s", &Inner::s)};
    return schema;
  }
};

}  // namespace

// A specialization has to stand in a namespace that encloses the template, so the unnamed
// namespace is closed before it and opened again after. It must also come before the first code
// that needs the names of Hue. A key outside this list, such as "purple", is treated as unknown
// and skipped.
template <>
struct save::EnumMembers<Hue> {
  static constexpr std::array<std::pair<Hue, std::string_view>, 3> list{
      {{Hue::red, "red"}, {Hue::green, "green"}, {Hue::blue, "blue"}}};
};

namespace {

// One member of every element type; constructor values are not the defaults,
// so "kept the constructor's value" is visible.
struct Every {
  int32_t i32 = 42;
  int64_t i64 = 7;
  float f = 1.5f;
  double d = 2.25;
  bool b = true;
  std::string s = "start";
  // Starts with a value, so a null that was really read shows as an empty optional instead of
  // looking like an untouched member.
  std::optional<std::string> ns = std::string("maybe");
  save::DateTime when = save::DateTime(std::chrono::milliseconds(1'700'000'000'123));
  Hue hue = Hue::green;
  std::vector<int32_t> list{1};
  std::vector<int32_t> line{9, 9, 9};  // replaced as a whole
  std::array<int32_t, 3> arr{7, 8, 9};
  // Blue is left out on purpose of the merge rule: a file can overwrite green, add blue and leave
  // red as it was, all in one map.
  std::map<Hue, int32_t> byHue{{Hue::red, 1}, {Hue::green, 2}};
  std::map<int32_t, std::string> byInt;
  // Both values differ from Inner's own defaults. A file that gives just s must end with a at 0; a
  // 5 there would mean the old record was filled in place.
  Inner inner{5, "x"};
  std::vector<Inner> inners;

  int32_t Level() const { return level; }
  // Negative input becomes 0, so a file holding -4 reads as 0. Reading goes through this setter,
  // which is how the tests see that a property is not written straight into its field.
  void Level(int32_t v) { level = v < 0 ? 0 : v; }

  // Compares the private level as well, so a wrong property read shows up in a whole-object
  // comparison. A NaN in f or d would make two equal objects differ.
  bool operator==(const Every&) const = default;

  // The order of this list is the order of keys in the file, and the key test spells it out again,
  // so a new member has to be added in both places. Level is passed twice because the name is
  // overloaded: one pointer resolves to the getter, the other to the setter.
  static const save::Schema<Every>& SaveSchema() {
    static const save::Schema<Every> schema{
        save::Field("i32", &Every::i32),
        save::Field("i64", &Every::i64),
        save::Field("f", &Every::f),
        save::Field("d", &Every::d),
        save::Field("b", &Every::b),
        save::Field("s", &Every::s),
        save::Field("ns", &Every::ns),
        save::Field("when", &Every::when),
        save::Field("hue", &Every::hue),
        save::Field("list", &Every::list),
        save::Field("line", &Every::line, save::Fill::Replace),
        save::Field("arr", &Every::arr),
        save::Field("byHue", &Every::byHue),
        save::Field("byInt", &Every::byInt),
        save::Field("inner", &Every::inner),
        save::Field("inners", &Every::inners),
        save::Property("Level", &Every::Level, &Every::Level),
    };
    return schema;
  }

 private:
  // Saved under the key "Level" through the property. A file key spelled "level" matches nothing
  // and leaves this at 3.
  int32_t level = 3;
};

// Copies the bytes out, so the result stays valid after the document is destroyed. bson_get_data
// points into the document itself, which must still be alive here.
std::vector<uint8_t> Bytes(const bson_t* doc) {
  const uint8_t* p = bson_get_data(doc);
  return {p, p + doc->len};
}

// Builds a document by hand, as a file from elsewhere would hold it.
// Plain function pointers: bson_t's alignment attribute upsets std::function.
using Filler = void (*)(bson_t*);

// The copy is taken before bson_destroy, which releases the buffer that the data pointer refers
// to. The filler only appends; setting up and freeing the document stay here.
std::vector<uint8_t> Doc(Filler fill) {
  bson_t doc;
  bson_init(&doc);
  fill(&doc);
  auto bytes = Bytes(&doc);
  bson_destroy(&doc);
  return bytes;
}

// Decodes into a constructor-made Every, so members the file does not set keep their start values.
// It returns a value, which rules out the ASSERT macros; after a failed decode the caller still
// gets the object and the skip count.
Every DecodeOk(const std::vector<uint8_t>& bytes, int* skipped = nullptr) {
  Every e;
  save::ReadContext ctx("Every");
  std::string why;
  EXPECT_TRUE(save::Decode(bytes, e, ctx, why)) << why;
  if (skipped) *skipped = ctx.Skipped();
  return e;
}

// Lists the keys of the top level in file order. Nested documents are not entered, and a repeated
// key would appear twice.
std::vector<std::string> Keys(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> keys;
  bson_iter_t it;
  std::string why;
  EXPECT_TRUE(save::OpenDocument(bytes, it, why));
  while (bson_iter_next(&it)) keys.emplace_back(bson_iter_key(&it));
  return keys;
}

// BSON_TYPE_EOD stands for both an unreadable document and a missing key. No stored element has
// that type, so a comparison with the expected type fails in either case.
bson_type_t TypeOf(const std::vector<uint8_t>& bytes, const char* key) {
  bson_iter_t it;
  std::string why;
  if (!save::OpenDocument(bytes, it, why) || !bson_iter_find(&it, key)) return BSON_TYPE_EOD;
  return bson_iter_type(&it);
}

TEST(SaveDocument, KeysFollowTheDescriptorListWithPropertiesUnderTheirOwnName) {
  const auto keys = Keys(save::Encode(Every{}));
  const std::vector<std::string> expected{"i32", "i64",  "f",     "d",     "b",     "s",      "ns",   "when", "hue",
                                          "list", "line", "arr", "byHue", "byInt", "inner", "inners", "Level"};
  EXPECT_EQ(keys, expected);
}

struct RoundTripCase {
  const char* key;
  bson_type_t type;
  std::function<void(Every&)> change;
};

TEST(SaveDocument, EveryElementTypeRoundTrips) {
  // Each row changes one member and names the type its element must have. The string row passes
  // its length, 9, because the text has a zero byte inside it: three letters, two bytes for the
  // accented one, a space, the zero, a space and x. Without the length it would end at the zero.
  const RoundTripCase cases[] = {
      {"i32", BSON_TYPE_INT32, [](Every& e) { e.i32 = -2147483647 - 1; }},
      // A 64-bit member stays int64 even when the value would fit 32 bits.
      {"i64", BSON_TYPE_INT64, [](Every& e) { e.i64 = 5; }},
      {"i64", BSON_TYPE_INT64, [](Every& e) { e.i64 = 1LL << 40; }},
      {"f", BSON_TYPE_DOUBLE, [](Every& e) { e.f = 0.1f; }},
      {"d", BSON_TYPE_DOUBLE, [](Every& e) { e.d = -1e300; }},
      {"b", BSON_TYPE_BOOL, [](Every& e) { e.b = false; }},
      {"s", BSON_TYPE_UTF8, [](Every& e) { e.s = std::string("caf\xc3\xa9 \0 x", 9); }},
      {"ns", BSON_TYPE_NULL, [](Every& e) { e.ns.reset(); }},
      {"ns", BSON_TYPE_UTF8, [](Every& e) { e.ns = ""; }},
      {"when", BSON_TYPE_DATE_TIME, [](Every& e) { e.when = save::DateTime(std::chrono::milliseconds(-86'400'000)); }},
      {"hue", BSON_TYPE_INT32, [](Every& e) { e.hue = Hue::blue; }},
      {"list", BSON_TYPE_ARRAY, [](Every& e) { e.list.clear(); }},
      {"line", BSON_TYPE_ARRAY, [](Every& e) { e.line = {1, 2}; }},
      {"arr", BSON_TYPE_ARRAY, [](Every& e) { e.arr = {-1, 0, 1}; }},
      {"byHue", BSON_TYPE_DOCUMENT, [](Every& e) { e.byHue = {{Hue::red, 10}, {Hue::green, 20}, {Hue::blue, 30}}; }},
      {"byInt", BSON_TYPE_DOCUMENT, [](Every& e) { e.byInt = {{-3, "minus"}, {12, "twelve"}}; }},
      {"inner", BSON_TYPE_DOCUMENT, [](Every& e) { e.inner = {0, "y"}; }},
      {"inners", BSON_TYPE_ARRAY, [](Every& e) { e.inners = {{1, "a"}, {2, "b"}}; }},
      {"Level", BSON_TYPE_INT32, [](Every& e) { e.Level(11); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Every written;
    c.change(written);
    const auto bytes = save::Encode(written);
    EXPECT_EQ(TypeOf(bytes, c.key), c.type);
    // The reader starts from the constructor's list and map, which the round
    // trip has to account for: the list is filled in place, the map merged.
    Every expected = written;
    // The constructor's 1 stays in front of what the file holds: a list written empty comes back
    // as {1}, and an untouched {1} comes back as {1, 1}.
    expected.list.insert(expected.list.begin(), 1);
    // try_emplace adds a key only where it is absent, so written values win over the
    // constructor's. The temporary Every lives through the loop because the range binds directly
    // to its member.
    for (const auto& [k, v] : Every{}.byHue) expected.byHue.try_emplace(k, v);
    EXPECT_EQ(DecodeOk(bytes), expected);
  }
}

TEST(SaveDocument, FloatIsWidenedExactlyAndReadsBackAsTheSameFloat) {
  Every e;
  e.f = 0.1f;
  const auto bytes = save::Encode(e);
  bson_iter_t it;
  std::string why;
  ASSERT_TRUE(save::OpenDocument(bytes, it, why));
  ASSERT_TRUE(bson_iter_find(&it, "f"));
  // 0.1f is not the same number as the double 0.1, so the expected value is the float widened.
  // Comparing with 0.1 would fail although nothing was lost.
  EXPECT_EQ(bson_iter_double(&it), static_cast<double>(0.1f));
  EXPECT_EQ(DecodeOk(bytes).f, 0.1f);
}

TEST(SaveDocument, DatesKeepMillisecondsOnlyAndTheLocalWallTime) {
  // A zone with a half-hour offset and no data files needed.
  const char* old = std::getenv("TZ");
  // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  // In this notation the sign is the opposite of the usual one: -5:30 means five and a half hours
  // ahead of UTC, so 14:30 local time is 09:00 UTC.
  setenv("TZ", "XST-5:30", 1);
  tzset();
  std::tm local{};
  local.tm_year = 2024 - 1900;
  local.tm_mon = 5;
  local.tm_mday = 3;
  local.tm_hour = 14;
  local.tm_min = 30;
  // A negative value lets mktime work out from the zone whether summer time applies.
  local.tm_isdst = -1;
  const std::time_t t = std::mktime(&local);
  Every e;
  // 1999 microseconds are 1.999 ms. The file must hold 1 ms, which tells cutting off from rounding
  // to 2.
  e.when = std::chrono::system_clock::from_time_t(t) + std::chrono::microseconds(1999);
  const auto bytes = save::Encode(e);

  bson_iter_t it;
  std::string why;
  ASSERT_TRUE(save::OpenDocument(bytes, it, why));
  ASSERT_TRUE(bson_iter_find(&it, "when"));
  EXPECT_EQ(bson_iter_date_time(&it), static_cast<int64_t>(t) * 1000 + 1);  // the UTC instant

  const Every back = DecodeOk(bytes);
  EXPECT_EQ(back.when, std::chrono::system_clock::from_time_t(t) + std::chrono::milliseconds(1));
  // The instant is turned back into local time in the same zone, so hour and minute must be those
  // set at the start. A reader that shifted the value by the offset would show another time.
  const std::time_t backT = std::chrono::system_clock::to_time_t(back.when);
  std::tm shown{};
  localtime_r(&backT, &shown);
  EXPECT_EQ(shown.tm_hour, 14);
  EXPECT_EQ(shown.tm_min, 30);

  // An unset TZ is put back as unset, since an empty string is a setting of its own. The tzset
  // below makes the C library take up the restored zone for the tests that follow.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

struct ReadRuleCase {
  const char* name;
  Filler file;
  std::function<void(Every&)> expect;  // applied to a constructor-made Every
  int skipped;
};

TEST(SaveDocument, ReadingRules) {
  // Expected results are written as changes to a fresh Every, so whatever a row does not mention
  // must still have its start value. Unknown keys of a record do not count as skipped, but an
  // unknown enum key in a map does: the first has 0 in the last column, the second 1.
  const ReadRuleCase cases[] = {
      {"empty document keeps every constructor value", [](bson_t*) {}, [](Every&) {}, 0},
      {"extra keys are skipped",
       [](bson_t* d) {
         BSON_APPEND_UTF8(d, "unknown", "x");
         BSON_APPEND_INT32(d, "i32", 5);
         BSON_APPEND_DOUBLE(d, "alsoUnknown", 1.0);
       },
       [](Every& e) { e.i32 = 5; }, 0},
      {"a list is filled after the constructor's elements",
       [](bson_t* d) {
         bson_t a;
         // The child array writes into the parent's buffer until it is ended, so nothing may be
         // appended to the parent in between. The keys "0" and "1" are the usual names for array
         // elements.
         BSON_APPEND_ARRAY_BEGIN(d, "list", &a);
         BSON_APPEND_INT32(&a, "0", 2);
         BSON_APPEND_INT32(&a, "1", 3);
         bson_append_array_end(d, &a);
       },
       [](Every& e) { e.list = {1, 2, 3}; }, 0},
      {"a replaced list takes exactly the file's elements",
       [](bson_t* d) {
         bson_t a;
         BSON_APPEND_ARRAY_BEGIN(d, "line", &a);
         BSON_APPEND_INT32(&a, "0", 4);
         bson_append_array_end(d, &a);
       },
       [](Every& e) { e.line = {4}; }, 0},
      {"a map takes the file's entries over the constructor's",
       [](bson_t* d) {
         bson_t m;
         BSON_APPEND_DOCUMENT_BEGIN(d, "byHue", &m);
         BSON_APPEND_INT32(&m, "green", 20);
         BSON_APPEND_INT32(&m, "blue", 30);
         bson_append_document_end(d, &m);
       },
       [](Every& e) { e.byHue = {{Hue::red, 1}, {Hue::green, 20}, {Hue::blue, 30}}; }, 0},
      {"an unknown enum key is skipped, the rest read",
       [](bson_t* d) {
         bson_t m;
         BSON_APPEND_DOCUMENT_BEGIN(d, "byHue", &m);
         // The bad key comes first to show that reading goes on after it: red becomes 6, green
         // keeps the constructor's 2, and one skip is counted.
         BSON_APPEND_INT32(&m, "purple", 5);
         BSON_APPEND_INT32(&m, "red", 6);
         bson_append_document_end(d, &m);
       },
       [](Every& e) { e.byHue[Hue::red] = 6; }, 1},
      {"a nested record is replaced by a fresh one",
       [](bson_t* d) {
         bson_t m;
         BSON_APPEND_DOCUMENT_BEGIN(d, "inner", &m);
         BSON_APPEND_UTF8(&m, "s", "y");
         bson_append_document_end(d, &m);
       },
       [](Every& e) { e.inner = {0, "y"}; }, 0},
      {"the property setter clamps what it reads",
       [](bson_t* d) { BSON_APPEND_INT32(d, "Level", -4); }, [](Every& e) { e.Level(0); }, 0},
      {"the private field behind a property is not a key",
       [](bson_t* d) { BSON_APPEND_INT32(d, "level", 9); }, [](Every&) {}, 0},
      {"an int64 that fits goes into an int32 member",
       [](bson_t* d) { BSON_APPEND_INT64(d, "i32", -12); }, [](Every& e) { e.i32 = -12; }, 0},
      {"an int32 goes into an int64 and a double member",
       [](bson_t* d) {
         BSON_APPEND_INT32(d, "i64", 3);
         BSON_APPEND_INT32(d, "d", 4);
       },
       [](Every& e) {
         e.i64 = 3;
         e.d = 4.0;
       },
       0},
      {"null reads as an empty string",
       [](bson_t* d) { BSON_APPEND_NULL(d, "s"); }, [](Every& e) { e.s.clear(); }, 0},
      {"wrong element types keep the constructor's values",
       [](bson_t* d) {
         // Each element is judged as it is met, also when its key comes twice, so two for i32, two
         // for when and one for each of the seven other keys make 11 skips. The second i32 has an
         // accepted type but 2^40 does not fit 32 bits, and 1e300 is beyond what a float holds.
         BSON_APPEND_UTF8(d, "i32", "five");
         BSON_APPEND_INT64(d, "i32", 1LL << 40);
         BSON_APPEND_INT32(d, "b", 1);
         BSON_APPEND_DOUBLE(d, "f", 1e300);
         BSON_APPEND_INT32(d, "s", 1);
         BSON_APPEND_INT32(d, "when", 1);
         BSON_APPEND_DATE_TIME(d, "when", INT64_MAX);
         BSON_APPEND_UTF8(d, "list", "x");
         BSON_APPEND_INT32(d, "byHue", 1);
         BSON_APPEND_BOOL(d, "inner", true);
         BSON_APPEND_DOUBLE(d, "hue", 1.0);
       },
       [](Every&) {}, 11},
      {"bad elements of a list are left out, good ones kept",
       [](bson_t* d) {
         bson_t a;
         BSON_APPEND_ARRAY_BEGIN(d, "list", &a);
         BSON_APPEND_UTF8(&a, "0", "x");
         BSON_APPEND_INT32(&a, "1", 5);
         bson_append_array_end(d, &a);
       },
       [](Every& e) { e.list = {1, 5}; }, 1},
      {"a fixed array of the wrong length is not taken",
       [](bson_t* d) {
         bson_t a;
         BSON_APPEND_ARRAY_BEGIN(d, "arr", &a);
         // Two elements for an array of three: none of them is used, so {7, 8, 9} stays whole, and
         // the array counts as one skip, not two.
         BSON_APPEND_INT32(&a, "0", 1);
         BSON_APPEND_INT32(&a, "1", 2);
         bson_append_array_end(d, &a);
       },
       [](Every&) {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No row expects -1, so a count that was not filled in cannot pass.
    int skipped = -1;
    const Every got = DecodeOk(Doc(c.file), &skipped);
    Every expected;
    c.expect(expected);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(skipped, c.skipped);
  }
}

// Members with a range in their descriptor, and an unranged double and date.
struct Bounded {
  // The start values of the ranged members lie inside their ranges and away from the ends. A
  // result of 5 therefore means "not read", while 0 or 100 means "clamped".
  int32_t count = 5;
  float timer = 1.0f;
  double plain = 2.0;
  save::DateTime when = save::DateTime(std::chrono::milliseconds(1'700'000'000'000));
  bool operator==(const Bounded&) const = default;
  static const save::Schema<Bounded>& SaveSchema() {
    static const save::Schema<Bounded> schema{
        save::Field("count", &Bounded::count, save::Range<int32_t>{0, 100}),
        save::Field("timer", &Bounded::timer, save::Range<float>{-10.0f, 10.0f}),
        save::Field("plain", &Bounded::plain),
        save::Field("when", &Bounded::when),
    };
    return schema;
  }
};

// Skipped and clamped are separate counts: a clamped value is still taken, a skipped one leaves
// the start value.
struct BoundedCase {
  const char* name;
  Filler file;
  std::function<void(Bounded&)> expect;  // applied to a constructor-made Bounded
  int skipped;
  int clamped;
};

TEST(SaveDocument, RangedMembersAreClampedAndOnlyFiniteNumbersAndKeptYearsRead) {
  constexpr int64_t k2100 = 4'102'444'800'000;  // 2100-01-01, the last instant kept
  constexpr int64_t k1900 = -2'208'988'800'000;
  // The range check follows the type check. 2^40 does not fit an int32 and is skipped, while
  // INT32_MAX fits and is then clamped to 100. Dates are not clamped: one millisecond outside the
  // kept years means the element is skipped.
  const BoundedCase cases[] = {
      {"values in range are taken as they are",
       [](bson_t* d) {
         BSON_APPEND_INT32(d, "count", 100);
         BSON_APPEND_DOUBLE(d, "timer", -10.0);
       },
       [](Bounded& b) {
         b.count = 100;
         b.timer = -10.0f;
       },
       0, 0},
      {"values outside go to the nearer end",
       [](bson_t* d) {
         BSON_APPEND_INT32(d, "count", -5);
         BSON_APPEND_INT32(d, "timer", 1'000'000);
       },
       [](Bounded& b) {
         b.count = 0;
         b.timer = 10.0f;
       },
       0, 2},
      {"the largest count goes to the end too",
       [](bson_t* d) { BSON_APPEND_INT64(d, "count", INT32_MAX); }, [](Bounded& b) { b.count = 100; }, 0, 1},
      {"NaN and infinities are not read",
       [](bson_t* d) {
         // NaN has no nearer end, and infinities are refused even for the member without a range.
         // The two elements under "plain" count separately, which gives 3 skips and no clamp.
         BSON_APPEND_DOUBLE(d, "timer", std::numeric_limits<double>::quiet_NaN());
         BSON_APPEND_DOUBLE(d, "plain", std::numeric_limits<double>::infinity());
         BSON_APPEND_DOUBLE(d, "plain", -std::numeric_limits<double>::infinity());
       },
       [](Bounded&) {}, 3, 0},
      {"a count that does not fit is not read, not clamped",
       [](bson_t* d) { BSON_APPEND_INT64(d, "count", 1LL << 40); }, [](Bounded&) {}, 1, 0},
      {"dates from 1900 to 2100 are kept",
       [](bson_t* d) { BSON_APPEND_DATE_TIME(d, "when", k2100); },
       [](Bounded& b) { b.when = save::kLatestInstant; }, 0, 0},
      {"the first date kept", [](bson_t* d) { BSON_APPEND_DATE_TIME(d, "when", k1900); },
       [](Bounded& b) { b.when = save::kEarliestInstant; }, 0, 0},
      {"dates outside are not read",
       [](bson_t* d) {
         BSON_APPEND_DATE_TIME(d, "when", k2100 + 1);
         BSON_APPEND_DATE_TIME(d, "when", k1900 - 1);
         BSON_APPEND_DATE_TIME(d, "when", -9'223'372'036'854);
         BSON_APPEND_DATE_TIME(d, "when", INT64_MIN);
       },
       [](Bounded&) {}, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bounded got;
    save::ReadContext ctx("Bounded");
    std::string why;
    ASSERT_TRUE(save::Decode(Doc(c.file), got, ctx, why)) << why;
    Bounded expected;
    c.expect(expected);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(ctx.Skipped(), c.skipped);
    EXPECT_EQ(ctx.ClampedCount(), c.clamped);
  }
}

struct BadBytesCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> damage;
};

TEST(SaveDocument, DamagedBytesAreRefusedNotRead) {
  Every e;
  e.inners = {{1, "a"}};
  const auto good = save::Encode(e);
  // BSON lengths are little-endian, so the bytes are written lowest first whatever the machine's
  // own order: 0x7fffffff becomes ff ff ff 7f.
  auto putLength = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // Where the "s" string's length sits: after i32, i64, f, d, b and the "s" key.
  auto stringLengthAt = [&](const std::vector<uint8_t>& b) {
    bson_iter_t it;
    std::string why;
    EXPECT_TRUE(save::OpenDocument(b, it, why));
    EXPECT_TRUE(bson_iter_find(&it, "s"));
    return static_cast<size_t>(it.d1);  // offset of the string's length field
  };
  // Every row edits or replaces a copy of a valid document. Byte 4 is the type of the first
  // element, right after the four bytes of the total length, and a total length of 0xffffffff
  // reads as -1.
  const BadBytesCase cases[] = {
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
      {"truncated", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }},
      {"trailing bytes", [](std::vector<uint8_t>& b) { b.push_back(0); }},
      {"length larger than the data", [&](std::vector<uint8_t>& b) { putLength(b, 0, 0x7fffffff); }},
      {"negative length", [&](std::vector<uint8_t>& b) { putLength(b, 0, 0xffffffff); }},
      {"missing terminator", [](std::vector<uint8_t>& b) { b.back() = 1; }},
      {"unknown element type", [](std::vector<uint8_t>& b) { b[4] = 0x77; }},
      {"absurd string length", [&](std::vector<uint8_t>& b) { putLength(b, stringLengthAt(b), 0x7ffffff0); }},
      {"string length one short", [&](std::vector<uint8_t>& b) {
         const size_t at = stringLengthAt(b);
         // The two low bytes are enough here: "start" is stored with length 6, its closing zero
         // included. With 5 the place where that zero must stand holds the letter t.
         uint32_t len = b[at] | (b[at + 1] << 8);
         putLength(b, at, len - 1);
       }},
      {"a key that is not UTF-8 behind a string that is not either",
       [](std::vector<uint8_t>& b) {
         bson_t doc, map;
         bson_init(&doc);
         // The byte 0xff cannot occur in UTF-8. The escape ends before the y because y is not a
         // hex digit.
         bson_append_utf8(&doc, "s", -1, "\xffy", -1);
         bson_append_document_begin(&doc, "byInt", -1, &map);
         bson_append_utf8(&map, "1\xff", -1, "x", -1);
         bson_append_document_end(&doc, &map);
         b = Bytes(&doc);
         bson_destroy(&doc);
       }},
      {"nesting deeper than any record",
       [](std::vector<uint8_t>& b) {
         // Each document is begun inside the one before and they are ended from the innermost
         // outwards, as libbson requires. The children write into the buffer of docs[0], so that
         // one alone is destroyed.
         bson_t docs[40];
         bson_init(&docs[0]);
         for (int i = 1; i < 40; ++i) bson_append_document_begin(&docs[i - 1], "n", 1, &docs[i]);
         for (int i = 39; i >= 1; --i) bson_append_document_end(&docs[i - 1], &docs[i]);
         b = Bytes(&docs[0]);
         bson_destroy(&docs[0]);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = good;
    c.damage(bytes);
    Every out;
    save::ReadContext ctx("Every");
    std::string why;
    EXPECT_FALSE(save::Decode(bytes, out, ctx, why));
    EXPECT_FALSE(why.empty());
  }
}

// A list of 200,000 wrong elements: the log names the first and then gives their
// number, instead of a line each; the next read of such a file says so again.
TEST(SaveDocument, AFloodOfSkippedElementsLogsTheFirstAndTheirNumber) {
  // Keeps the expected warnings off the console. The level is put back after the captured text has
  // been taken.
  engine::SetStderrLevel(spdlog::level::off);
  LogCapture log("skipped");
  const auto bytes = Doc([](bson_t* doc) {
    bson_t list;
    bson_append_array_begin(doc, "inners", -1, &list);
    char key[16];
    for (int i = 0; i < 200000; ++i) {
      const char* k;
      // For small numbers k is set to a constant string and the buffer stays unused, so the key
      // has to be taken from k and not from the buffer.
      bson_uint32_to_string(static_cast<uint32_t>(i), &k, key, sizeof key);
      bson_append_null(&list, k, -1);
    }
    bson_append_array_end(doc, &list);
  });
  int skipped = 0;
  // DecodeOk makes a new ReadContext for each read, so the count starts from 0 again and the
  // second read reports 200000, not 400000.
  for (int read = 0; read < 2; ++read) {
    EXPECT_TRUE(DecodeOk(bytes, &skipped).inners.empty());
    EXPECT_EQ(skipped, 200000);
  }
  const std::string text = log.Text();
  engine::SetStderrLevel(spdlog::level::info);
  // Two reads with two lines each: the first skipped element, then the number of the rest, 200000
  // - 1 = 199999.
  EXPECT_EQ(LogCapture::Lines(text, "save Every"), 4) << text.substr(0, 2000);
  EXPECT_EQ(LogCapture::Lines(text, "[warning] save Every: inners.0 holds null, expected document; kept the start value"), 2);
  EXPECT_EQ(LogCapture::Lines(text, "[199999 more like this in "), 2);
  EXPECT_LT(text.size(), 2000u);
}

}  // namespace

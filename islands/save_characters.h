#pragma once
// The characters' saved choices: the chosen pet and the owned pets. Not a
// registered record: the characters' save actor reads the file once at its
// start and writes it at every pause and every pet choice, under the
// component's type name.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/save/document.h"
#include "app/save/helper_saving.h"

enum class id_name_pets : int32_t { id_name_dog = 0, id_name_cat = 1, id_name_wolf = 2 };

// A pet's name is the text of its member; it is also the store id of a paid pet.
constexpr std::string_view PetName(id_name_pets pet) {
  switch (pet) {
    case id_name_pets::id_name_cat: return "id_name_cat";
    case id_name_pets::id_name_wolf: return "id_name_wolf";
    default: return "id_name_dog";
  }
}

// A text-keyed map that keeps insertion order: the island pet's look is the
// position of the chosen name in it, so the order is data.
template <class V>
struct InsertionMap {
  std::vector<std::pair<std::string, V>> entries;

  InsertionMap() = default;
  InsertionMap(std::initializer_list<std::pair<std::string, V>> init) : entries(init) {}

  const V* Find(std::string_view key) const {
    for (const auto& [k, v] : entries)
      if (k == key) return &v;
    return nullptr;
  }
  V* Find(std::string_view key) { return const_cast<V*>(std::as_const(*this).Find(key)); }
  // Replaces the entry in its place, or appends a new one.
  void Set(std::string_view key, V value) {
    if (V* v = Find(key))
      *v = std::move(value);
    else
      entries.emplace_back(std::string(key), std::move(value));
  }
  // Position of key, or -1.
  int IndexOf(std::string_view key) const {
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].first == key) return static_cast<int>(i);
    return -1;
  }
  size_t size() const { return entries.size(); }
  friend bool operator==(const InsertionMap&, const InsertionMap&) = default;
};

namespace save {

// On disk an embedded document in the map's order; read over the member's
// entries key by key, new keys after them.
template <class V>
struct Codec<InsertionMap<V>> {
  static void Write(bson_t* doc, const char* key, const InsertionMap<V>& m) {
    bson_t child;
    bson_append_document_begin(doc, key, -1, &child);
    for (const auto& [k, v] : m.entries) {
      if (k.find('\0') != std::string::npos) continue;  // not expressible as a BSON key
      Codec<V>::Write(&child, k.c_str(), v);
    }
    bson_append_document_end(doc, &child);
  }
  static bool Read(const bson_iter_t* it, InsertionMap<V>& out, ReadContext& ctx) {
    bson_iter_t child;
    if (bson_iter_type(it) != BSON_TYPE_DOCUMENT || !bson_iter_recurse(it, &child)) {
      ctx.Skip("document", bson_iter_type(it));
      return false;
    }
    // Keys are found through an index, not by walking the entries: a long file reads in linear time.
    std::unordered_map<std::string, size_t> at;
    at.reserve(out.entries.size());
    for (size_t i = 0; i < out.entries.size(); ++i) at.try_emplace(out.entries[i].first, i);
    while (bson_iter_next(&child)) {
      const char* text = bson_iter_key(&child);
      // One log line (and its count) for all the entries read alike, not a line per key.
      PathScope scope(ctx, text, true);
      V v{};
      if (!Codec<V>::Read(&child, v, ctx)) continue;
      std::string key(text);
      const auto [slot, fresh] = at.try_emplace(key, out.entries.size());
      if (fresh)
        out.entries.emplace_back(std::move(key), std::move(v));
      else
        out.entries[slot->second].second = std::move(v);  // replaced in its place, as Set does
    }
    return true;
  }
};

}  // namespace save

struct ComponentSaveLayerCharacters {
  std::string namePetSelectedPlayer{PetName(id_name_pets::id_name_dog)};
  InsertionMap<bool> dictNamePetBuy{{std::string(PetName(id_name_pets::id_name_dog)), true},
                                    {std::string(PetName(id_name_pets::id_name_cat)), false},
                                    {std::string(PetName(id_name_pets::id_name_wolf)), false}};

  static const save::Schema<ComponentSaveLayerCharacters>& SaveSchema();
};

struct SaveLayerCharacters {
  static constexpr std::string_view kFileName = "ComponentSaveLayerCharacters";
  // The pause and pet-choice write.
  static bool Write(const ComponentSaveLayerCharacters& component);
  // The one read at the actor's start: the file's values, or the dog chosen
  // and the owned pets kept when there is no file; a file that cannot be
  // opened leaves the component as it is. True when a file was read.
  static bool Read(ComponentSaveLayerCharacters& component);
};

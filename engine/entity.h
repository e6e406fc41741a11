#pragma once
// Entities, component storages and the per-entity component mask that drives
// processor groups. Components live in pages, so a reference to one stays valid
// for as long as the entity carries it.
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class Layer;

// An entity id with a generation: a handle to a released entity reads as dead.
struct Entity {
  uint32_t id = 0;
  uint32_t gen = 0;  // 0 is the empty entity
  bool Empty() const { return gen == 0; }
  friend bool operator==(Entity a, Entity b) { return a.id == b.id && a.gen == b.gen; }
};
inline constexpr Entity kNoEntity{};

constexpr size_t kMaxComponentTypes = 128;
using ComponentMask = std::bitset<kMaxComponentTypes>;

namespace detail {
uint32_t NextComponentTypeId();
}
template <class T>
uint32_t ComponentTypeId() {
  static const uint32_t id = detail::NextComponentTypeId();
  return id;
}

class StorageBase {
 public:
  virtual ~StorageBase() = default;
  virtual void Reset(uint32_t id) = 0;
};

// Paged storage indexed by entity id; released components are reset for reuse.
template <class T>
class Storage final : public StorageBase {
 public:
  static constexpr uint32_t kPage = 256;
  T& At(uint32_t id) {
    uint32_t p = id / kPage;
    if (p >= pages_.size()) pages_.resize(p + 1);
    if (!pages_[p]) pages_[p] = std::make_unique<std::array<T, kPage>>();
    return (*pages_[p])[id % kPage];
  }
  void Reset(uint32_t id) override { At(id) = T{}; }

 private:
  std::vector<std::unique_ptr<std::array<T, kPage>>> pages_;
};

class World {
 public:
  static World& Get();

  Entity Create(Layer* layer);
  // Leaves every group at once, then resets the entity's components.
  void Release(Entity e);
  bool IsAlive(Entity e) const {
    return !e.Empty() && e.id < records_.size() && records_[e.id].gen == e.gen;
  }
  Layer* LayerOf(Entity e) const { return IsAlive(e) ? records_[e.id].layer : nullptr; }
  const ComponentMask& Mask(Entity e) const { return records_[e.id].mask; }
  size_t AliveCount() const { return alive_; }

  template <class T>
  T& Add(Entity e) {
    T& c = StorageOf<T>().At(e.id);
    auto& r = records_[e.id];
    uint32_t t = ComponentTypeId<T>();
    if (!r.mask.test(t)) {
      ComponentMask old = r.mask;
      r.mask.set(t);
      MaskChanged(e, old, r.mask);
    }
    return c;
  }
  template <class T>
  bool Has(Entity e) const {
    return IsAlive(e) && records_[e.id].mask.test(ComponentTypeId<T>());
  }
  template <class T>
  T& GetComp(Entity e) {
    return StorageOf<T>().At(e.id);
  }
  template <class T>
  void Remove(Entity e) {
    if (!Has<T>(e)) return;
    auto& r = records_[e.id];
    ComponentMask old = r.mask;
    r.mask.reset(ComponentTypeId<T>());
    MaskChanged(e, old, r.mask);  // leave groups while the component is still readable
    StorageOf<T>().Reset(e.id);
  }
  template <class T>
  Storage<T>& StorageOf() {
    uint32_t t = ComponentTypeId<T>();
    if (t >= storages_.size()) storages_.resize(t + 1);
    if (!storages_[t]) storages_[t] = std::make_unique<Storage<T>>();
    return static_cast<Storage<T>&>(*storages_[t]);
  }

 private:
  struct Record {
    uint32_t gen = 0;
    Layer* layer = nullptr;
    ComponentMask mask;
  };
  void MaskChanged(Entity e, const ComponentMask& old, const ComponentMask& now);

  std::vector<Record> records_{1};  // id 0 is never handed out
  std::vector<uint32_t> free_;
  std::vector<std::unique_ptr<StorageBase>> storages_;
  size_t alive_ = 0;
};

template <class T>
T& Get(Entity e) {
  return World::Get().GetComp<T>(e);
}

}  // namespace engine

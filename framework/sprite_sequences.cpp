/*
 * Loads named placeholder frames into a cache, groups them under integer keys and orders an
 * entity's animator to play one group. The sequences hold plain pointers into the cache, which
 * never drops an entry, so they stay valid while the cache lives. An order looks its key up in the
 * animator's own map, shows the starting frame at once and leaves the rest in the animator
 * component, where a reset can end it.
 */
#include "framework/sprite_sequences.h"

#include <map>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/render/colors.h"
#include "engine/scene.h"
#include "framework/animator.h"
#include "framework/random.h"

namespace {

// An unknown shape name falls through to a rectangle.
engine::Sprite::Shape ShapeOf(const std::string& s) {
  using S = engine::Sprite::Shape;
  return s == "circle" ? S::Circle : s == "round" ? S::Round : s == "triangle" ? S::Triangle
         : s == "diamond" ? S::Diamond : S::Rect;
}

struct FrameStore {
  // Frames are held by pointer, so the addresses handed out stay the same as the map grows.
  std::map<std::string, std::unique_ptr<SpriteFrame>> frames;
  nlohmann::json data;
  bool read = false;
};

FrameStore& Store() {
  static FrameStore s;
  return s;
}

}  // namespace

void SpriteFrame::ShowOn(engine::Sprite* sprite) const {
  if (!sprite) return;
  sprite->shape = shape;
  sprite->size = size;
  sprite->color = color;
  sprite->label = label;
  // Only x and y are written; the object's z scale is kept.
  if (scale && sprite->gameObject) {
    sprite->gameObject->transform.localScale.x = scale->x;
    sprite->gameObject->transform.localScale.y = scale->y;
  }
}

const SpriteFrame* SpriteFrames::Load(const std::string& path) {
  FrameStore& store = Store();
  if (auto it = store.frames.find(path); it != store.frames.end()) return it->second.get();
  if (!store.read) {
    store.read = true;
    try {
      store.data = engine::Assets::LoadJson("data", "sprite_frames");
    } catch (const std::exception& e) {
      engine::Log().error("sprite frames unreadable: {}", e.what());
    }
  }
  auto f = std::make_unique<SpriteFrame>();
  f->name = path;
  const nlohmann::json* j = nullptr;
  if (store.data.is_object() && store.data.contains(path)) j = &store.data[path];
  if (j && j->is_object()) {
    f->shape = ShapeOf(j->value("shape", std::string("rect")));
    if (j->contains("size")) f->size = {(*j)["size"][0].get<float>(), (*j)["size"][1].get<float>()};
    // A colour that does not parse leaves the frame's default white.
    if (auto c = engine::ParseColor(j->value("color", std::string("#ffffff")))) f->color = *c;
    f->label = j->value("label", std::string());
    if (j->contains("scale")) {
      auto& s = (*j)["scale"];
      // A single number scales both axes alike; otherwise the first two array items are x and y.
      f->scale = s.is_number() ? engine::Vec2{s.get<float>(), s.get<float>()}
                               : engine::Vec2{s[0].get<float>(), s[1].get<float>()};
    }
  } else {
    engine::Log().warn("sprite frame '{}' missing; showing a stand-in", path);
    f->color = engine::Hex(0xFF00FF);
    f->label.assign(1, '?');
  }
  const SpriteFrame* out = f.get();
  store.frames.emplace(path, std::move(f));
  return out;
}

// --- sequences ---

sequences::sequences() : elements(3), keys(3, 0) {}

// Grows both vectors together by two when full: the fourth pair takes the room from 3 to 5. They
// must keep equal sizes, since one index serves both.
void sequences::Add(int32_t key, sequence value) {
  if (length >= static_cast<int32_t>(elements.size())) {
    elements.resize(elements.size() + 2);
    keys.resize(keys.size() + 2, 0);
  }
  elements[static_cast<size_t>(length)] = std::move(value);
  keys[static_cast<size_t>(length)] = key;
  ++length;
}

sequence& sequences::operator[](int32_t key) {
  return const_cast<sequence&>(static_cast<const sequences&>(*this)[key]);
}

const sequence& sequences::operator[](int32_t key) const {
  for (int32_t i = 0; i < length; ++i)
    if (keys[static_cast<size_t>(i)] == key) return elements[static_cast<size_t>(i)];
  if (length > 0) return elements[0];
  static const sequence none;
  return none;
}

const sequences& sequences::Empty() {
  static const sequences empty;
  return empty;
}

void collectAnim::setup() {
  auto frames = [](std::initializer_list<const char*> names) {
    sequence s;
    for (const char* n : names) s.sprites.push_back(SpriteFrames::Load(path_spr + n));
    return s;
  };
  animations_pawn_shovel = sequences();
  animations_pawn_shovel.Add(1, frames({"cursor_idle_01", "cursor_idle_02"}));
  animations_pawn_shovel.Add(4, frames({"coinanim1", "coinanim2", "coinanim3", "coinanim4", "coinanim5", "coinanim6",
                                        "coinanim7", "coinanim8"}));
  animations_pawn_shovel.Add(5, frames({"coinanim8", "coinanim7", "coinanim6", "coinanim5", "coinanim4", "coinanim3",
                                        "coinanim2", "coinanim1"}));
}

// --- draw ---

float draw::animation(engine::Entity entity, int32_t animation_id, int32_t animPlayСount, float animSpeedMulti,
                      int32_t frame) {
  auto& w = engine::World::Get();
  if (!w.Has<ComponentAnimator>(entity)) {
    engine::Log().warn("draw.animation {} on an entity without an animator", animation_id);
    return 0;
  }
  ComponentAnimator& a = w.GetComp<ComponentAnimator>(entity);
  // Set before the same-key return below, so repeating an order renews the play count without
  // restarting the frames.
  a.animPlayСount = animPlayСount;
  if (animation_id == a.animNext) return a.totalTimeThisOneAnim;
  const sequence& s = (*a.map)[animation_id];
  const int32_t n = s.Count();
  if (frame == -1) frame = Rand::Set.Range(0, n);
  a.frame = frame;
  // The sequence does not check its index, so an out-of-range start frame, or any frame of an
  // empty sequence, shows nothing here.
  if (w.Has<ComponentRenderer>(entity) && frame >= 0 && frame < n)
    ShowSprite(w.GetComp<ComponentRenderer>(entity), s[frame]);
  a.animNext = animation_id;
  a.overriding = true;
  // In double: endless play times eight frames would overflow a 32-bit product.
  const double step = 0.5 * static_cast<double>(animSpeedMulti);
  // Full plays minus the frames skipped at the start. Two plays of eight frames at multiplier 1
  // take 16 * 0.5 = 8; starting at frame 3 takes off 1.5, leaving 6.5. A larger multiplier
  // lengthens the time.
  const float total = static_cast<float>(static_cast<double>(animPlayСount) * n * step - frame * step);
  a.totalTimeThisOneAnim = total;
  a.anim_speedMulti = animSpeedMulti;
  return total;
}

void draw::animationReset(engine::Entity entity) {
  auto& w = engine::World::Get();
  if (!w.Has<ComponentAnimator>(entity)) return;
  ComponentAnimator& a = w.GetComp<ComponentAnimator>(entity);
  // Without an order in force the frame and play count are left alone, so a second reset does
  // nothing.
  if (!a.overriding) return;
  a.overriding = false;
  a.frame = 0;
  a.animPlayСount = 1;
}

/*
 * Runs three effects that start when their component is enabled: dust clouds that cover a house
 * while it is shrunk, changed and regrown, a stream of fire particles, and a single animator
 * state. The first two launch a routine on the layer in OnEnable and stop it in OnDisable. Their
 * particles come from cached JSON templates, get random size, picture and path, and destroy
 * themselves when the path ends. The dust's creator has one frame to fill in its fields before Run
 * reads them.
 */
#include "islands/house_anims.h"

#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/panels.h"
#include "engine/animation.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/view.h"
#include "framework/moves.h"
#include "framework/random.h"
#include "framework/segments.h"
#include "islands/house_tables.h"

TARVELLE_REGISTER_COMPONENT(AnimConstructionBuilding);
TARVELLE_REGISTER_COMPONENT(MonoAnimBurningBuilding);
TARVELLE_REGISTER_COMPONENT(MonoPlayOnEnable);

using engine::GameObject;
using engine::NextFrame;
using engine::Vec3;
using engine::WaitSeconds;

namespace {

constexpr float kTwoPi = 6.28318530718f;

// The pictures of an effect object: the holder's sprites, or every sprite under it.
std::vector<engine::Sprite*> SpritesOf(GameObject* o) {
  std::vector<engine::Sprite*> out;
  if (auto* pics = o->GetComponentInChildren<MonoPictures>(true)) {
    for (auto& s : pics->sprites)
      if (auto* sp = s.Get()) out.push_back(sp);
  }
  return out;
}

// Turns one picture of the effect on and the others off; null without pictures.
engine::Sprite* PickSprite(GameObject* o, int k) {
  std::vector<engine::Sprite*> sprites = SpritesOf(o);
  if (sprites.empty()) return nullptr;
  for (auto* s : sprites) s->enabled = false;
  // The remainder keeps k inside a short list: k = 3 with two sprites picks index 1.
  engine::Sprite* chosen = sprites[static_cast<size_t>(k) % sprites.size()];
  chosen->enabled = true;
  chosen->visible = true;
  if (chosen->gameObject) chosen->gameObject->SetActive(true);
  return chosen;
}

// Effects are made many times a second: their templates are read once.
GameObject* MakeEffect(const std::string& templ, engine::Layer* layer, Vec3 at) {
  static std::map<std::string, nlohmann::json> kept;
  auto it = kept.find(templ);
  if (it == kept.end()) {
    // If loading throws, nothing is cached and the caller's catch handles it.
    nlohmann::json t = engine::Assets::LoadJson("templates", templ);
    if (!t.contains("name")) t["name"] = templ;
    it = kept.emplace(templ, std::move(t)).first;
  }
  return db::Create(it->second, layer, at);
}

}  // namespace

// ---- construction dust -----------------------------------------------------

void AnimConstructionBuilding::Configure(const nlohmann::json& j) { goCloud = j.value("goCloud", goCloud); }

void AnimConstructionBuilding::OnEnable() {
  if (engine::Layer* layer = GetLayer()) run_ = layer->Run(Run());
}

void AnimConstructionBuilding::OnDisable() {
  routineCall.Stop();
  run_.Stop();
}

void AnimConstructionBuilding::Release() {
  // self, when set, names the object to remove; otherwise, or if that object is gone, the
  // component's own object goes.
  GameObject* o = self.Empty() ? gameObject : engine::ObjectOf(self);
  if (!o) o = gameObject;
  engine::SceneManager::Get().Destroy(o);
}

engine::Routine AnimConstructionBuilding::Run() {
  co_await NextFrame{};  // the creator has set self, actorOut and action by now
  engine::Layer* layer = GetLayer();
  if (!layer) co_return;
  routineCall = layer->Run(Clouds());
  engine::Actor* house = actorOut.Get();
  // With no house attached the dust lives for kAloneLife and removes itself.
  if (!actorOut.Held()) {
    co_await WaitSeconds{kAloneLife};
    Release();
    co_return;
  }
  co_await WaitSeconds{kShrinkDelay};
  house = actorOut.Get();
  if (!house) {
    Release();
    co_return;
  }
  engine::Ref<AnimConstructionBuilding> me = this;
  GoRef houseObj = house->gameObject;
  // The house shrinks to nothing, action runs while it has zero size, and then it grows back,
  // after which the dust is released.
  HelperBuffers::AddResize(house->gameObject, {0, 0, 0}, kResizeTime, TypeTween::InCubic, [me, houseObj] {
    AnimConstructionBuilding* a = me.Get();
    if (a && a->action) a->action();
    // Looked up after action, which may have destroyed the house; the dust must still be released
    // then.
    GameObject* h = houseObj.Get();
    if (!h) {
      if (a) a->Release();
      return;
    }
    HelperBuffers::AddResize(h, {1, 1, 0}, kResizeTime, TypeTween::InCubic, [me] {
      if (AnimConstructionBuilding* b = me.Get()) b->Release();
    });
  });
}

engine::Routine AnimConstructionBuilding::Clouds() {
  // Three clouds plus the first one of the loop make four at the start, then one follows per
  // kCloudEvery until OnDisable stops the routine.
  for (int i = 0; i < 3; ++i) MakeCloud();
  for (;;) {
    MakeCloud();
    co_await WaitSeconds{kCloudEvery};
  }
}

void AnimConstructionBuilding::MakeCloud() {
  engine::Layer* layer = GetLayer();
  if (!layer || goCloud.empty()) return;
  const Vec3 at = gameObject->Position();
  GameObject* cloud = nullptr;
  try {
    cloud = MakeEffect(goCloud, layer, at);
  } catch (const std::exception& ex) {
    engine::Log().error("construction cloud '{}' not made: {}", goCloud, ex.what());
    goCloud.clear();  // said once
    return;
  }
  if (!cloud) return;
  engine::Entity e = engine::EntityOf(cloud);
  const float c = Rand::Set.Range(0.9f, 1.5f);
  cloud->transform.localScale = {c, c, 0};
  const int k = Rand::Set.Range(0, 4);
  engine::Sprite* sprite = PickSprite(cloud, k);
  if (sprite) sprite->order = ScreenOrder(orderLayerSprite);
  // The fade lasts the same t as the move, so the cloud is clear by the time it is destroyed.
  const float t = Rand::Set.Range(0.7f, 1.1f);
  if (sprite) {
    engine::Color to = sprite->color;
    to.a = 0;
    HelperBuffers::AddChangeColor(sprite, to, t, TypeTween::InCubic);
  }
  // Start and end are points on two rings around the dust, with separate angles, so a cloud can
  // cross the middle: r1 = 70 at angle 0 and r2 = 200 at half a turn go from at.x + 70 to at.x -
  // 200.
  const float r1 = Rand::Set.Range(60.0f, 80.0f);
  const float a1 = Rand::Set.Range(0.0f, kTwoPi);
  const float r2 = Rand::Set.Range(160.0f, 300.0f);
  const float a2 = Rand::Set.Range(0.0f, kTwoPi);
  const Vec3 from{at.x + r1 * std::cos(a1), at.y + r1 * std::sin(a1), 0};
  const Vec3 to{at.x + r2 * std::cos(a2), at.y + r2 * std::sin(a2), 0};
  GoRef ref = cloud;
  // Guards against the move calling back again, so Destroy is asked for once.
  auto fired = std::make_shared<bool>(false);
  U::SetMoveBezierLine(e, {from, to}, t, false, TypeTween::Linear, [ref, fired] {
    if (*fired) return;
    *fired = true;
    if (GameObject* o = ref.Get()) engine::SceneManager::Get().Destroy(o);
  });
  --orderLayerSprite;
}

// ---- ruin fire ---------------------------------------------------------------

void MonoAnimBurningBuilding::Configure(const nlohmann::json& j) {
  goMove = j.value("goMove", goMove);
  boundsName_ = j.value("boundsMove", std::string());
}

void MonoAnimBurningBuilding::Awake() {
  GameObject* o = boundsName_.empty() ? gameObject : viewholders::Resolve(gameObject, boundsName_);
  if (o) boundsMove = o->GetComponentInChildren<MonoMoveBoundsPos>(true);
}

void MonoAnimBurningBuilding::OnEnable() {
  if (engine::Layer* layer = GetLayer()) routHandle = layer->Run(Emit());
}

void MonoAnimBurningBuilding::OnDisable() { routHandle.Stop(); }

engine::Routine MonoAnimBurningBuilding::Emit() {
  for (;;) {
    MakeParticle();
    MakeParticle();
    co_await WaitSeconds{kEvery};
  }
}

void MonoAnimBurningBuilding::MakeParticle() {
  engine::Layer* layer = GetLayer();
  MonoMoveBoundsPos* bounds = boundsMove.Get();
  // Without bounds there is no path to draw, so no particle is made.
  if (!layer || goMove.empty() || !bounds) return;
  const Float3x3 path = Utils::GetRandomMoveFloat3x3(*bounds);
  GameObject* p = nullptr;
  try {
    p = MakeEffect(goMove, layer, gameObject->Position());
  } catch (const std::exception& ex) {
    engine::Log().error("fire particle '{}' not made: {}", goMove, ex.what());
    // An empty name stops further attempts, so a broken template is logged once instead of at each
    // step.
    goMove.clear();
    return;
  }
  if (!p) return;
  engine::Entity e = engine::EntityOf(p);
  const int k = Rand::Set.Range(0, 3);
  engine::Sprite* sprite = PickSprite(p, k);
  if (sprite) {
    // Set before the fade below copies the colour, which therefore runs from 0.5 to 0.
    sprite->color.a = 0.5f;
    if (sprite->gameObject) sprite->gameObject->transform.localRotation = Rand::Set.Range(0.0f, 300.0f);
  }
  const float s = Rand::Set.Range(1.35f, 2.28f);
  // Starts between 0.27 and 0.456 and grows to m, at least 1.2.
  p->transform.localScale = {0.2f * s, 0.2f * s, 0};
  const float m = Rand::Set.Range(1.2f, 1.5f);
  HelperBuffers::AddResize(p, {m, m, 0}, kGrowTime, TypeTween::Linear);
  // T scales both times: T = 3 fades in 5.7 s and moves for 9.6 s. The factor 1.9 being smaller
  // than 3.2 means that the particle is already invisible when it is destroyed.
  const float T = Rand::Set.Range(2.1f, 4.7f);
  if (sprite) {
    engine::Color to = sprite->color;
    to.a = 0;
    HelperBuffers::AddChangeColor(sprite, to, 1.9f * T, TypeTween::InCubic);
  }
  GoRef ref = p;
  UtilsComponent::SetMoveBezierKromlijn(e, path, 3.2f * T, TypeTween::OutCubic, [ref] {
    if (GameObject* o = ref.Get()) engine::SceneManager::Get().Destroy(o);
  });
}

// ---- effects that play themselves -------------------------------------------------

void MonoPlayOnEnable::Configure(const nlohmann::json& j) { state = j.value("state", state); }

void MonoPlayOnEnable::OnEnable() {
  // An object without an Animator is left alone.
  if (auto* a = gameObject->GetComponent<engine::Animator>()) a->Play(state);
}

#include "slots/win_animation.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/identity.h"
#include "app/layer_app.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "framework/animator.h"
#include "framework/ballistic.h"
#include "framework/moves.h"
#include "framework/segments.h"
#include "framework/sprite_sequences.h"

TARVELLE_REGISTER_COMPONENT(AnimSlotWin);
TARVELLE_REGISTER_COMPONENT(ActorTargetWinSlots);

using engine::Entity;
using engine::Vec3;

namespace {

float Between(float lo, float span, float u) { return lo + span * u; }

engine::Vec3 PointIn(const engine::Rect& r) {
  const float x = Between(r.x, r.w, Rand::Set.Value());
  const float y = Between(r.y, r.h, Rand::Set.Value());
  return {x, y, 0};
}

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// ---- coin counts ------------------------------------------------------------

WinCoins WinCoins::Main(int32_t gold, RandomGenerator& rng) {
  struct Row {
    int32_t upTo, coinsFrom, coinsTo;
    float seconds;
  };
  static constexpr Row rows[] = {{20, 1, 2, 0.06f},    {40, 3, 5, 0.09f},     {80, 6, 9, 0.15f},
                                 {100, 12, 16, 0.26f}, {500, 17, 24, 0.35f},  {1000, 25, 49, 0.45f}};
  if (gold <= 0) return {};
  for (const Row& r : rows)
    if (gold <= r.upTo) return {rng.Range(r.coinsFrom, r.coinsTo), r.seconds};
  return {rng.Range(50, 69), 0.55f};
}

// ---- fountain -----------------------------------------------------------------

void AnimSlotWin::Configure(const nlohmann::json& j) {
  goCoins = j.value("goCoins", goCoins);
  boundsNames_ = viewholders::Names(j, "monoBoundsArr");
}

void AnimSlotWin::Awake() {
  monoBoundsArr.clear();
  for (auto& n : boundsNames_) {
    engine::GameObject* o = viewholders::Resolve(gameObject, n);
    monoBoundsArr.emplace_back(o ? o->GetComponent<MonoMoveBoundsPos>() : nullptr);
  }
  if (monoBoundsArr.empty()) {
    std::vector<MonoMoveBoundsPos*> found;
    gameObject->GetComponentsInChildren(found);
    for (auto* b : found) monoBoundsArr.emplace_back(b);
  }
}

void AnimSlotWin::OnEnable() {
  orderLayerSprite = 0;
  if (engine::Layer* l = GetLayer()) routineCall = l->Run(Launch());
}

void AnimSlotWin::OnDisable() { routineCall.Stop(); }

engine::Routine AnimSlotWin::Launch() {
  engine::Ref<AnimSlotWin> self = this;
  coinEnts.clear();
  orderLayerSprite = 0;
  while (self && self->coinNum > 0) {
    self->coinNum -= 6;
    for (int i = 0; i < 6; ++i)
      if (Entity c = self->Create(); !c.Empty()) self->coinEnts.push_back(c);
    co_await engine::WaitSeconds{0.02};
  }
  AnimSlotWin* s = self.Get();
  if (!s) co_return;
  auto& w = engine::World::Get();
  std::vector<Entity> coins;
  for (Entity c : s->coinEnts)
    if (w.Has<ComponentAnimCoinParams>(c)) coins.push_back(c);
  std::stable_sort(coins.begin(), coins.end(), [&w](Entity a, Entity b) {
    return w.GetComp<ComponentAnimCoinParams>(a).size < w.GetComp<ComponentAnimCoinParams>(b).size;
  });
  for (Entity c : coins)
    if (engine::Sprite* sp = w.Has<ComponentRenderer>(c) ? w.GetComp<ComponentRenderer>(c).sourceSr.Get() : nullptr)
      sp->order = kCoinOrderBase + s->orderLayerSprite++;
  // The coins fly on; the fountain itself goes.
  if (engine::GameObject* o = engine::ObjectOf(s->entSelf)) engine::SceneManager::Get().Destroy(o);
  else engine::SceneManager::Get().Destroy(s->gameObject);
}

Vec3 AnimSlotWin::LaunchVelocity(Vec3 from, Vec3 to, float R) {
  constexpr float g = HelperBallistic::g;
  const float v = std::sqrt(g * (to.y + std::sqrt(to.y * to.y + (R + 0.25001f) * (R + 0.25001f))));
  if (!std::isfinite(v)) return {};
  const float hx = to.x - from.x, hz = to.z - from.z;
  const float d = std::sqrt(hx * hx + hz * hz);
  // Straight above or below: there is no direction to lean in, so the coin goes up.
  if (!(d > 1e-3f)) return {0, v, 0};
  const float v2 = v * v;
  // Out of reach (d beyond R + 0.25): the farthest arc there is, not a NaN.
  const float disc = std::max(0.0f, v2 * v2 - g * (2.0f * to.y * v2 + g * d * d));
  const float tanTheta = (v2 + std::sqrt(disc)) / (g * d);
  const float c = std::cos(std::atan(tanTheta));
  const Vec3 vel{v * c * hx / d, v * c * tanTheta, v * c * hz / d};
  return Finite(vel) ? vel : Vec3{0, v, 0};
}

Entity AnimSlotWin::Create() {
  std::vector<MonoMoveBoundsPos*> live;
  for (auto& b : monoBoundsArr)
    if (b) live.push_back(b.Get());
  if (live.empty()) {
    engine::Log().warn("coin fountain '{}' has no launch areas", gameObject ? gameObject->name : "");
    return {};
  }
  MonoMoveBoundsPos* bounds = live[static_cast<size_t>(Rand::Set.Range(0, static_cast<int32_t>(live.size())))];
  const Vec3 L = PointIn(bounds->Area(0));
  PointIn(bounds->Area(1));  // drawn and unused: the same sequence of draws as the landing spots
  const Vec3 T = PointIn(bounds->Area(2));
  const float R = Rand::Set.Value() * 1500.0f + 800.0f;
  targetingRange = R;
  const Vec3 velocity = LaunchVelocity(L, T, R);

  engine::Layer* root = LayerApp::inst ? static_cast<engine::Layer*>(LayerApp::inst) : GetLayer();
  if (!root || !root->GetScene() || !engine::Assets::Exists("templates", goCoins)) return {};
  engine::GameObject* coin = engine::SceneManager::Get().Instantiate(goCoins, root, gameObject->Position());
  if (!coin) return {};
  const Entity e = engine::EntityOf(coin);
  auto& w = engine::World::Get();
  auto& params = w.Add<ComponentAnimCoinParams>(e);
  auto& anim = w.Add<ComponentAnimator>(e);
  auto& renderer = w.Add<ComponentRenderer>(e);
  if (auto* pics = coin->GetComponentInChildren<MonoPictures>(true); pics && !pics->sprites.empty())
    renderer.sourceSr = pics->sprites[0];
  else renderer.sourceSr = coin->GetComponentInChildren<engine::Sprite>(true);

  anim.map = &collectAnim::animations_pawn_shovel;
  anim.guide = &AnimatorGuidePawn::Instance();
  const int32_t sequence = Rand::Set.Bool() ? 4 : 5;
  draw::animation(e, sequence, draw::kEndless, Rand::Set.Value() * 0.15f + 0.05f, -1);

  const bool flip = Rand::Set.Bool();
  const float sx = flip ? -1.0f : 1.0f;
  coin->transform.localScale = {0.2f * sx, 0.2f, 1};
  params.size = Rand::Set.Value() * 1.1f + 0.4f;
  HelperBuffers::AddResize(coin, {params.size * sx, params.size, 1}, 1.5f, TypeTween::Linear);
  if (Rand::Set.Value() < 0.3f) coin->transform.localRotation = Rand::Set.Value() * 290.0f + 10.0f;
  else coin->transform.localRotation = 0;

  auto& flight = w.Add<ComponentMoveBallistic>(e);
  if (auto* m = coin->GetComponent<MonoFloatValueChange>()) {
    m->deltaFromTo = m->val_from;
    HelperBuffers::AddSegmentFloatValueChange(m, TypeTween::InCubic);
    flight.monoFloatValueChange = m;
  }
  GoRef held = coin;
  flight.Initialize(L, T, velocity, [held] {
    if (engine::GameObject* o = held.Get()) {
      o->SetActive(false);
      engine::SceneManager::Get().Destroy(o);
    }
  });
  return e;
}

AnimSlotWin* StartCoinFountain(const std::string& templateName, engine::Layer* layer, int32_t coinNum) {
  if (!layer || !layer->GetScene() || coinNum <= 0) return nullptr;
  if (!engine::Assets::Exists("templates", templateName)) {
    engine::Log().warn("coin fountain template '{}' is missing", templateName);
    return nullptr;
  }
  engine::GameObject* obj = engine::SceneManager::Get().Instantiate(templateName, layer, {540, 960, 0});
  if (!obj) return nullptr;
  auto* fountain = obj->GetComponentInChildren<AnimSlotWin>(true);
  if (!fountain) {
    engine::SceneManager::Get().Destroy(obj);
    return nullptr;
  }
  fountain->coinNum = coinNum;
  fountain->entSelf = engine::EntityOf(obj);
  return fountain;
}

// ---- targets ----------------------------------------------------------------------

void ActorTargetWinSlots::Setup() {
  single = this;
  monoGo = gameObject->GetComponent<MonoGo>();
}

Vec3 ActorTargetWinSlots::PosMoveEnd(Enums::TypeSlot typeSlot) const {
  const auto i = static_cast<int32_t>(typeSlot);
  if (typeSlot == Enums::TypeSlot::none) return {};
  if (i < 0 || i > static_cast<int32_t>(Enums::TypeSlot::none)) {
    engine::Log().error("ActorTargetWinSlots.PosMoveEnd: {} is no symbol", i);
    return {};
  }
  MonoGo* go = monoGo.Get();
  if (!go || static_cast<size_t>(i) >= go->goList.size() || !go->goList[static_cast<size_t>(i)]) {
    engine::Log().error("ActorTargetWinSlots.PosMoveEnd: no target for {}", Enums::Name(typeSlot));
    return {};
  }
  return go->goList[static_cast<size_t>(i)]->Position();
}

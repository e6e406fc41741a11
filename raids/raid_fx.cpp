/*
 * Builds the short-lived effects of a raid: smoke, coins, the loot number and the hit flash. Each
 * one is created from a template, given its scale, fade or movement, and released when its
 * movement or its time is over. A coin runs through a chain of callbacks: a hop, a pause, a second
 * hop, another pause and the flight to its destination. The callbacks hold references and not
 * pointers, so a coin released early simply ends its chain.
 */
#include "raids/raid_fx.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/layer_app.h"
#include "app/switching_screens.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/view.h"
#include "framework/animator.h"
#include "framework/ballistic.h"
#include "framework/helper_routine.h"
#include "framework/moves.h"
#include "framework/random.h"
#include "framework/segments.h"
#include "framework/shake.h"
#include "framework/sprite_sequences.h"

using engine::GameObject;
using engine::Vec3;

namespace raid_fx {
namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr float kDegToRad = 0.01745329252f;

engine::Sprite* SpriteAt(GameObject* o, size_t i) {
  auto* pics = o ? o->GetComponentInChildren<MonoPictures>(true) : nullptr;
  return pics && i < pics->sprites.size() ? pics->sprites[i].Get() : nullptr;
}

void FadeOut(engine::Sprite* s, float time, TypeTween tween, SegmentCallback done = {}) {
  if (!s) return;
  engine::Color to = s->color;
  to.a = 0;
  HelperBuffers::AddChangeColor(s, to, time, tween, std::move(done));
}

engine::Layer* RootLayer(engine::Layer* fallback) {
  return LayerApp::inst ? static_cast<engine::Layer*>(LayerApp::inst) : fallback;
}

// One ballistic hop of a coin; `landed` runs once, when it comes down.
void Hop(const GoRef& coin, Vec3 from, float speedFrom, float speedTo, float speedTime, float distance, float angleDeg,
         float range, std::function<void()> landed) {
  GameObject* o = coin.Get();
  if (!o) return;
  const engine::Entity e = engine::EntityOf(o);
  if (auto* m = o->GetComponent<MonoFloatValueChange>()) {
    m->val_from = speedFrom;
    m->val_to = speedTo;
    m->timeTo = speedTime;
  }
  const float c = std::cos(angleDeg * kDegToRad), s = std::sin(angleDeg * kDegToRad);
  // With a distance of 100, an angle of 0 lands the coin 100 to the right of its start and an
  // angle of 90 lands it 100 above. The aim point shares the landing x but stays at y 0.
  const Vec3 aim{from.x + distance * c, 0, from.z};
  const Vec3 end{from.x + distance * c, from.y + distance * s, from.z};
  auto& flight = engine::World::Get().Add<ComponentMoveBallistic2>(e);
  flight.CoreLaunch(e, from, aim, end, range, [e, landed = std::move(landed)] {
    // The processor runs a finished flight's action every frame until the flight goes.
    auto& w = engine::World::Get();
    if (w.IsAlive(e) && w.Has<ComponentMoveBallistic2>(e)) w.Remove<ComponentMoveBallistic2>(e);
    if (landed) landed();
  });
}

// After the landing: the wait on the clock layer, then `next` if the coin is still there.
void After(engine::Layer* clock, int frames, const GoRef& coin, std::function<void()> next) {
  if (!clock) {
    // The screen that threw the coin is gone: so is the coin.
    Release(coin);
    return;
  }
  HelperRoutine::WaitFrame(clock, frames, [coin, next = std::move(next)] {
    // The flock may have released the coin during the wait; the chain then stops here.
    if (coin.Get()) next();
  });
}

void FlyOff(const GoRef& coin, Vec3 destination) {
  GameObject* o = coin.Get();
  if (!o) return;
  const Vec3 p = o->Position();
  const float h = Rand::Set.Range(0.3f, 0.6f);
  const Vec3 control = UtilsComponent::CenterSidePos2(p, destination, h);
  const float time = Rand::Set.Range(0.3f, 0.7f);
  if (!UtilsComponent::SetMoveBezierKromlijn(engine::EntityOf(o), {p, control, destination}, time, TypeTween::InCubic,
                                             [coin] { Release(coin); }))
    Release(coin);
}

engine::Routine ReleaseAfter(GoRef o, double seconds) {
  co_await engine::WaitSeconds{seconds};
  Release(o);
}

}  // namespace

// Carries the falling smoke order into the effects band: a puff 3 below kFirstSmokeOrder is drawn
// at kSmokeTopOrder - 3, and once the band is used up further puffs share kSmokeLowestOrder.
int SmokeScreenOrder(int orderLayerSprite) {
  return std::max(kSmokeLowestOrder, kSmokeTopOrder - (kFirstSmokeOrder - orderLayerSprite));
}

// Gives null for a missing layer or scene and for a template that throws, so callers must check
// the result. Only the first failure is logged, whatever its template.
GameObject* Create(const std::string& templ, engine::Layer* layer, Vec3 at) {
  if (!layer || !layer->GetScene()) return nullptr;
  try {
    return engine::SceneManager::Get().Instantiate(templ, layer, at);
  } catch (const std::exception& ex) {
    static bool logged = false;
    if (!logged) engine::Log().error("effect '{}' not created: {}", templ, ex.what());
    logged = true;
    return nullptr;
  }
}

void Release(const GoRef& o) {
  if (GameObject* g = o.Get()) engine::SceneManager::Get().Destroy(g);
}

GameObject* CreateSmoke(engine::Layer* layer, Vec3 p, int orderLayerSprite) {
  GameObject* puff = Create("Smoke", layer, p);
  if (!puff) return nullptr;
  GoRef ref = puff;
  // One time T drives the growth and the flight, while the fade takes 0.6 of it: with T at 0.5 s
  // the puff is invisible at 0.3 s and released at 0.5 s.
  const float T = Rand::Set.Range(0.3f, 0.7f);
  const float d = Rand::Set.Range(0.6f, 0.8f);
  const float g = Rand::Set.Range(1.3f, 1.7f);
  puff->transform.localScale = {d, d, 0};
  HelperBuffers::AddResize(puff, {g, g, 0}, T, TypeTween::Linear);
  if (engine::Sprite* s = SpriteAt(puff, static_cast<size_t>(Rand::Set.Range(0, 4)))) {
    s->enabled = true;
    s->order = SmokeScreenOrder(orderLayerSprite);
    FadeOut(s, 0.6f * T, TypeTween::InCubic);
  }
  const float a = Rand::Set.Range(0.0f, kTwoPi);
  const float G = Rand::Set.Range(160.0f, 250.0f);
  const Vec3 dir{std::cos(a), std::sin(a), 0};
  const Vec3 from{p.x + 10 * dir.x, p.y + 10 * dir.y, 0};
  const Vec3 to{p.x + G * dir.x, p.y + G * dir.y, 0};
  if (!U::SetMoveBezierLine(engine::EntityOf(puff), {from, to}, T, false, TypeTween::OutCubic, [ref] { Release(ref); }))
    Release(ref);
  // Read through the reference, since the release above may already have taken the puff.
  return ref.Get();
}

// ---- coins ------------------------------------------------------------------------

void CoinFlock::Add(GameObject* coin) {
  // Dead entries go first, so the list does not grow with coins that have already flown off;
  // thrown_ still counts them.
  std::erase_if(coins_, [](const GoRef& c) { return !c.Get(); });
  if (!coin) return;
  coins_.emplace_back(coin);
  ++thrown_;
}

void CoinFlock::ReleaseAll() {
  // The list is taken out before the releases, so nothing done while a coin is destroyed can
  // disturb the loop; clear() puts the moved-from vector into a known empty state.
  auto coins = std::move(coins_);
  coins_.clear();
  for (const GoRef& c : coins) Release(c);
}

size_t CoinFlock::Alive() const {
  std::erase_if(coins_, [](const GoRef& c) { return !c.Get(); });
  return coins_.size();
}

GameObject* CreateCoin(engine::Layer* clock, engine::Layer* fallback, Vec3 at, const CoinFlight& f, CoinFlock& flock) {
  GameObject* coin = Create("coin", RootLayer(fallback), at);
  if (!coin) return nullptr;
  flock.Add(coin);
  GoRef ref = coin;
  const engine::Entity e = engine::EntityOf(coin);
  auto& w = engine::World::Get();

  const float c = Rand::Set.Range(f.scaleFrom, f.scaleTo) * f.pictureScale;
  if (f.popIn) {
    coin->transform.localScale = {0, 0, 0};
    HelperBuffers::AddResize(coin, {c, c, 0}, 0.12f, TypeTween::OutCubic);
  } else {
    coin->transform.localScale = {c, c, 0};
  }

  engine::Sprite* sprite = SpriteAt(coin, 0);
  if (!sprite) sprite = coin->GetComponentInChildren<engine::Sprite>(true);
  if (sprite) sprite->order = kCoinOrder;
  auto& renderer = w.Add<ComponentRenderer>(e);
  renderer.sourceSr = sprite;
  auto& anim = w.Add<ComponentAnimator>(e);
  anim.map = &collectAnim::animations_pawn_shovel;
  anim.guide = &AnimatorGuidePawn::Instance();
  const int32_t sequence = Rand::Set.Bool() ? 5 : 4;
  draw::animation(e, sequence, draw::kEndless, Rand::Set.Range(0.05f, 0.2f), -1);
  // Mirrored and turned on the picture, so the coin's own scale stays the pop-in's.
  GameObject* view = sprite ? sprite->gameObject : nullptr;
  const bool flip = Rand::Set.Bool();
  const float turn = Rand::Set.Value() < 0.3f ? Rand::Set.Range(10.0f, 300.0f) : 0.0f;
  // When the sprite sits on the coin itself, the mirroring and the turn are skipped, as they would
  // overwrite the scale the pop-in is changing.
  if (view && view != coin) {
    view->transform.localScale.x = flip ? -std::abs(view->transform.localScale.x) : std::abs(view->transform.localScale.x);
    view->transform.localRotation = turn;
  }

  const float speed1 = Rand::Set.Range(34.0f, 38.0f);
  float H = 0, theta = 0;
  // The flag changes only the order of the two draws. The ranges are the same, yet the same
  // generator state gives a different hop.
  if (f.angleBeforeDistance) {
    theta = Rand::Set.Range(0.0f, 360.0f);
    H = Rand::Set.Range(f.hop1From, f.hop1To);
  } else {
    H = Rand::Set.Range(f.hop1From, f.hop1To);
    theta = Rand::Set.Range(0.0f, 360.0f);
  }
  const float range1 = Rand::Set.Range(f.range1From, f.range1To);
  // Held as a reference because the coin can outlive the layer that times its pauses; After then
  // finds null and releases the coin.
  engine::LayerRef<> clockRef = clock;
  // The flight settings are captured by value, because these callbacks run after CreateCoin has
  // returned and the caller's own CoinFlight may be gone.
  Hop(ref, at, speed1, 30, 0.4f, H, theta, range1, [ref, clockRef, f] {
    After(clockRef.Get(), f.framesAfterLanding, ref, [ref, clockRef, f] {
      GameObject* o = ref.Get();
      if (!o) return;
      const float speed2 = Rand::Set.Range(24.0f, 26.0f);
      const float H2 = Rand::Set.Range(f.hop2From, f.hop2To);
      const float theta2 = Rand::Set.Range(0.0f, 360.0f);
      const float range2 = Rand::Set.Range(f.range2From, f.range2To);
      Hop(ref, o->Position(), speed2, 20, 0.3f, H2, theta2, range2, [ref, clockRef, f] {
        After(clockRef.Get(), f.framesAfterLanding, ref, [ref, f] { FlyOff(ref, f.destination); });
      });
    });
  });
  return coin;
}

// ---- loot number, hit flash, camera ---------------------------------------------------

engine::Routine AttackTextWin(engine::LayerRef<> layer, int32_t valueWin, Vec3 from, Vec3 to) {
  // The layer is passed as a reference and read only after this frame; if it has gone by then,
  // Create returns null and no number appears.
  co_await engine::NextFrame{};
  GameObject* obj = Create("AttackTextWin", layer.Get(), from);
  if (!obj) co_return;
  GoRef ref = obj;
  if (auto* txt = obj->GetComponentInChildren<MonoTxt>(true); txt && !txt->numParam.empty())
    if (engine::TextMesh* t = txt->numParam[0].Get()) {
      t->color.a = 1;
      t->text = std::to_string(valueWin);
      engine::Color faded = t->color;
      faded.a = 0;
      HelperBuffers::AddChangeColorTxt(t, faded, 1.5f, TypeTween::InCubic);
    }
  // The rise takes the same 1.5 s as the fade, so the number is released just as it becomes
  // invisible.
  if (!U::SetMoveBezierLine(engine::EntityOf(obj), {from, to}, 1.5f, false, TypeTween::Linear, [ref] { Release(ref); }))
    Release(ref);
  // Only the first child pops, from 0 to 1.3 in 0.2 s and back to 1 in 0.1 s, leaving the root's
  // scale alone.
  if (!obj->Children().empty()) {
    GoRef first = obj->Children()[0].get();
    first->transform.localScale = {0, 0, 0};
    HelperBuffers::AddResize(first.Get(), {1.3f, 1.3f, 1}, 0.2f, TypeTween::Linear, [first] {
      if (GameObject* g = first.Get()) HelperBuffers::AddResize(g, {1, 1, 1}, 0.1f, TypeTween::Linear);
    });
  }
}

GameObject* RockHit(engine::Layer* layer, Vec3 p) {
  GameObject* fx = Create("FX_RockHit", layer, p);
  // Past this check the layer is known to be non-null too, since Create gives null without one;
  // the routine started at the end relies on that.
  if (!fx) return nullptr;
  GoRef ref = fx;
  constexpr float kLife = 0.45f;
  fx->transform.localScale = {0.4f, 0.4f, 1};
  HelperBuffers::AddResize(fx, {1.3f, 1.3f, 1}, kLife, TypeTween::OutCubic);
  std::vector<engine::Sprite*> sprites;
  fx->GetComponentsInChildren(sprites);
  for (engine::Sprite* s : sprites) FadeOut(s, kLife, TypeTween::InCubic);
  // Released when its flash has faded, whatever the segments did.
  layer->Run(ReleaseAfter(ref, kLife));
  return fx;
}

}  // namespace raid_fx

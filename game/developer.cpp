/*
 * Developer helpers driven by key presses: one component launches a test ball, saves a screenshot,
 * plays an animation, adds crystals or moves to the next island, and a mortar throws smoke and
 * coins. The first polls its keys from a routine on its layer, the second from its actor tick, so
 * Q reaches both when both are running. Their routines hold weak references and look the owner up
 * again after each wait, ending once it is gone.
 */
#include "game/developer.h"

#include <box2d/box2d.h>

#include <cmath>
#include <limits>
#include <numbers>

#include <nlohmann/json.hpp>

#include "app/layer_app.h"
#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render/canvas.h"
#include "engine/scene.h"
#include "framework/random.h"
#include "framework/segments.h"
#include "islands/save_islands.h"

TARVELLE_REGISTER_COMPONENT(MonoDebugSingleton);
TARVELLE_REGISTER_COMPONENT(NewBehaviourScript);
TARVELLE_REGISTER_COMPONENT(MortarBallistic);

using engine::GameObject;
using engine::SceneManager;

namespace {

// A developer key must never stop the game: a missing template is a log line.
GameObject* TryInstantiate(const char* name, engine::Layer* layer) {
  try {
    return SceneManager::Get().Instantiate(name, layer, {0, 0, 0});
  } catch (const std::exception& ex) {
    engine::Log().error("debug key: template '{}' not created: {}", name, ex.what());
    return nullptr;
  }
}

// Stops at the largest balance instead of wrapping to a negative one.
void AddDebugCrystals() {
  constexpr int32_t kStep = 10;
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  int32_t& crystal = SaveNewC_static::crystal;
  // The comparison subtracts from the maximum, since adding first could overflow. A balance of
  // 2147483640 is above 2147483637 and becomes 2147483647; 100 becomes 110.
  crystal = crystal > kMax - kStep ? kMax : crystal + kStep;
}

}  // namespace

MonoDebugSingleton::MonoDebugSingleton() {
  // Converts the physics world's gravity from metres to game units, because launch distances and
  // speeds here are in units. The sign is kept.
  g = engine::Physics::Get().World().GetGravity().y * engine::Physics::kUnitsPerMetre;
}

void MonoDebugSingleton::Configure(const nlohmann::json& j) {
  const char* keys[] = {"txtDebug0", "txtDebug1", "txtDebug2"};
  // A missing key leaves an empty name, which Setup skips. Passing it to Resolve would select this
  // object itself.
  for (int i = 0; i < 3; ++i) names_[i] = j.value(keys[i], std::string());
  angleInDegrees = j.value("angleInDegrees", angleInDegrees);
  developerOnly = j.value("developerOnly", developerOnly);
}

void MonoDebugSingleton::Setup() {
  engine::Ref<engine::TextMesh>* texts[] = {&txtDebug0, &txtDebug1, &txtDebug2};
  for (int i = 0; i < 3; ++i)
    if (!names_[i].empty())
      if (GameObject* o = viewholders::Resolve(gameObject, names_[i])) *texts[i] = o->GetComponent<engine::TextMesh>();
  MonoSingleton::Setup();
  // Placed after the base set-up, so the singleton and its debug texts work even when the keys
  // stay off.
  if (developerOnly && !engine::Engine::Get().Options().developer) return;
  if (engine::Layer* l = GetLayer()) keys_ = l->Run(CorKeys(this));
}

void MonoDebugSingleton::OnDestroy() { keys_.Stop(); }

engine::Routine MonoDebugSingleton::CorKeys(engine::Ref<MonoDebugSingleton> self) {
  // The reference is resolved anew each frame, so a destroyed component ends the loop instead of
  // being called.
  while (MonoDebugSingleton* s = self.Get()) {
    s->Update();
    co_await engine::NextFrame{};
  }
}

void MonoDebugSingleton::To0(const std::string& inTxt) {
  if (auto* t = txtDebug0.Get()) t->text = inTxt;
}

// Speed at which a shot at this angle comes back to launch height after distance d. For d = 100,
// 45 degrees and gravity -10: -100000 / (0.5 * -200) = 1000, whose root is about 31.6. The
// absolute value makes the sign of gravity irrelevant. Distance and angle must not be zero, as
// both are factors of the divisor.
float MonoDebugSingleton::LaunchSpeed(float d, float angleDeg, float gravity) {
  const float theta = angleDeg * std::numbers::pi_v<float> / 180.0f;
  const float c = std::cos(theta);
  return std::sqrt(std::abs(d * (d * gravity) / (c * c * ((0.0f - d * std::tan(theta)) * 2.0f))));
}

std::filesystem::path MonoDebugSingleton::ScreenshotPath(uint32_t n) {
  return HelperSaving::GetDataDir() / ("Screenshots" + std::to_string(n) + ".png");
}

// The tests are independent, so several keys pressed in one frame all act.
void MonoDebugSingleton::Update() {
  if (engine::Input::KeyDown("Z")) LaunchBall();
  if (engine::Input::KeyDown("P")) Screenshot();
  if (engine::Input::KeyDown("A")) AnimTest();
  if (engine::Input::KeyDown("Q")) AddDebugCrystals();
  if (engine::Input::KeyDown("D")) {
    const int cur = DataSaveIslands::inst ? DataSaveIslands::inst->CurIslands() : 0;
    engine::Log().info("debug: next island from {}", cur);
    if (DataSaveIslands::inst) DataSaveIslands::inst->CurIslands(cur + 1);
  }
}

void MonoDebugSingleton::LaunchBall() {
  // Prefers the app's layer, so the ball isn't tied to the layer of this component; its own layer
  // is the fallback.
  engine::Layer* root = LayerApp::inst ? static_cast<engine::Layer*>(LayerApp::inst) : GetLayer();
  GameObject* ball = TryInstantiate("ball", root);
  if (!ball) return;
  tr = ball;
  const float v = LaunchSpeed(kBallDistance, angleInDegrees, g);
  // The ball's forward direction in the plane: its own turn plus the launch angle.
  const float a = (ball->Rotation() + angleInDegrees) * std::numbers::pi_v<float> / 180.0f;
  ballVelocity = {v * std::cos(a), v * std::sin(a)};
  if (auto* body = ball->GetComponent<engine::Rigidbody2D>()) body->SetVelocity(ballVelocity);
  else engine::Log().warn("debug ball: template 'ball' has no Rigidbody2D, it stays put");
  engine::Log().info("debug ball launched at {} units/s", v);
}

void MonoDebugSingleton::Screenshot() {
  engine::Log().info("debug: screenshot");
  const uint32_t n = static_cast<uint32_t>(Rand::Set.Range(0, 400000000));
  const auto& eng = engine::Engine::Get();
  // The frame is drawn again into a canvas of twice the width and height, so the picture has four
  // times the pixels of the screen.
  engine::Canvas canvas(eng.screenWidth * 2, eng.screenHeight * 2);
  canvas.Clear(engine::Hex(0x000000));
  engine::DrawFrame(canvas);
  const auto path = ScreenshotPath(n);
  if (!canvas.SavePNG(path)) engine::Log().error("screenshot not written: {}", path.string());
}

void MonoDebugSingleton::AnimTest() {
  GameObject* o = TryInstantiate("SlotsAnimTextDeltaWin", GetLayer());
  // The pulsation is applied to the first child, so a template without children is left
  // unanimated.
  if (!o || o->Children().empty()) return;
  HelperBuffers::AddSegmentPulsationScaleGo(o->Children().front().get(), {10.8f, 10.8f, 10.8f}, 0.5f, 10.0f,
                                            TypeTween::Linear);
}

// ---- mortar ------------------------------------------------------------------------

void MortarBallistic::HandleEnable() {
  // Without the developer option the tick isn't registered, so the mortar never sees the key.
  if (engine::Engine::Get().Options().developer) RegisterTick();
}

void MortarBallistic::HandleDisable() { UnregisterTick(); }

void MortarBallistic::OnDestroy() {
  // Its coins fly on the root layer; they go with the mortar.
  coins_.ReleaseAll();
  Actor::OnDestroy();
}

void MortarBallistic::Tick() {
  if (engine::Input::KeyDown("Q")) Fire();
}

// Starts both bursts side by side; pressing again adds new ones without stopping those still
// running.
void MortarBallistic::Fire() {
  if (!layer) return;
  layer->Run(SmokeBurst(this));
  layer->Run(CoinBurst(this));
}

size_t MortarBallistic::CoinsInFlight() const { return coins_.Alive(); }

engine::Routine MortarBallistic::SmokeBurst(engine::Ref<MortarBallistic> self) {
  int n = Rand::Set.Range(35, 45);
  while (n > 0) {
    MortarBallistic* m = self.Get();
    if (!m) co_return;
    // Each puff takes the next lower sorting order. The counter is a member, so a later burst
    // carries on from where this one stopped.
    for (int k = 0; k < 7; ++k) raid_fx::CreateSmoke(m->layer, m->gameObject->Position(), m->orderLayerSprite--);
    // Full groups of seven are made even when fewer remain: a draw of 38 takes six frames and
    // makes 42 puffs.
    n -= 7;
    co_await engine::NextFrame{};
  }
}

engine::Routine MortarBallistic::CoinBurst(engine::Ref<MortarBallistic> self) {
  co_await engine::WaitSeconds{kCoinDelay};
  raid_fx::CoinFlight f;
  f.popIn = false;
  f.scaleFrom = 0.17f;
  f.scaleTo = 0.27f;
  f.angleBeforeDistance = true;
  f.framesAfterLanding = 1;  // two frames later
  f.destination = kCoinsTo;
  // The limit is drawn again before each coin. With draws starting at 20, frames 0 to 19 always
  // pass, and from then on each further coin depends on a new draw.
  for (int frame = 0; frame < Rand::Set.Range(20, 45); ++frame) {
    MortarBallistic* m = self.Get();
    if (!m) co_return;
    // The flight is recorded in coins_, which lets OnDestroy release coins still in the air.
    raid_fx::CreateCoin(m->layer, m->layer, m->gameObject->Position(), f, m->coins_);
    co_await engine::NextFrame{};
  }
}

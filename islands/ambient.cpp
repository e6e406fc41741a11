/*
 * Chooses the island's backdrop and rain, draws a wind, and moves foliage and water frame by
 * frame. Configure has to come before Setup or Awake, since those draw their random values from
 * the configured bounds. The wind velocity is drawn once and its x part pushes the foliage at each
 * step, while water drifts on its own speed. Foliage and water keep their motion between steps and
 * pass it to the sprite's material or texture offset. The chosen effect and the wind can be read
 * from the state dump.
 */
#include "islands/ambient.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/scene_layers.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "framework/random.h"
#include "islands/save_islands.h"

TARVELLE_REGISTER_COMPONENT(ActorMainBackground);
TARVELLE_REGISTER_COMPONENT(WeatherData);
TARVELLE_REGISTER_COMPONENT(FoliageWaver);
TARVELLE_REGISTER_COMPONENT(WaterWave);

using engine::Vec2;
using engine::Vec3;

namespace {

// A two-number setting; anything else keeps the default.
Vec2 Vec2Of(const nlohmann::json& j, const char* key, Vec2 fallback) {
  if (!j.contains(key)) return fallback;
  const auto& v = j[key];
  if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return fallback;
  return {v[0].get<float>(), v[1].get<float>()};
}

// The order of the two numbers is not checked: [0.5, 0.3] is kept as it stands, and At then runs
// from 0.5 down to 0.3.
MinMax PairOf(const nlohmann::json& j, const char* key, MinMax fallback) {
  const Vec2 v = Vec2Of(j, key, {fallback.min, fallback.max});
  return {v.x, v.y};
}

float SquaredDistance(Vec2 a, Vec2 b) {
  const Vec2 d = a - b;
  return d.x * d.x + d.y * d.y;
}

}  // namespace

std::mt19937& AmbientRandom::Source() {
  // Created and seeded at the first draw. Seed replaces that state, so it has to be called before
  // the draws that should be repeatable.
  static std::mt19937 source{std::random_device{}()};
  return source;
}

float AmbientRandom::Value() {
  // Both ends can come up, as the engine's own draw allows.
  return static_cast<float>(Source()() - std::mt19937::min()) /
         static_cast<float>(std::mt19937::max() - std::mt19937::min());
}

// ---- backdrop and rain ------------------------------------------------------------------

std::string ActorMainBackground::EffectFor(int island, float draw) {
  if (island != 0) return "";
  // The bound counts as rain: draws of 0.05 and 0.1 give rain, 0.5 does not.
  return draw <= kRainChance ? "FX_Rain" : "FX_NoRain";
}

void ActorMainBackground::Setup() {
  ParentActorAI::Setup();
  single = this;
  monoGo = gameObject->GetComponent<MonoGo>();
}

void ActorMainBackground::HandleEnable() {
  const int island = DataSaveIslands::inst ? DataSaveIslands::inst->CurIslands() : 0;
  // Entry 0 of the holder's list is the first island's backdrop and entry 1 the later islands'. A
  // missing holder or a short list just leaves that backdrop untouched.
  engine::GameObject* first = monoGo && !monoGo->goList.empty() ? monoGo->goList[0].Get() : nullptr;
  engine::GameObject* later = monoGo && monoGo->goList.size() > 1 ? monoGo->goList[1].Get() : nullptr;
  if (first) first->SetActive(island == 0);
  if (later) later->SetActive(island != 0);
  // Cleared ahead of the early return, so the state dump does not go on naming the first island's
  // effect on a later island.
  effect.clear();
  if (island != 0) return;
  // This draw comes from the generator that also splits a raid's gold, not from AmbientRandom, so
  // adding or removing a draw here changes what later users of it get.
  effect = EffectFor(island, Rand::Set.Value());
  engine::Layer* target = LayerGame::inst.Get();
  if (!target) target = layer;
  // A template that cannot be created costs only the effect; the backdrop is already switched by
  // now.
  try {
    engine::SceneManager::Get().Instantiate(effect, target, effect == "FX_Rain" ? kRainAt : kNoRainAt);
  } catch (const std::exception& ex) {
    engine::Log().error("'{}' not created: {}", effect, ex.what());
  }
}

// ---- wind -------------------------------------------------------------------------------

void WindProperties::Reset(Vec2 frequency, Vec2 minVelocity, Vec2 maxVelocity) {
  // Compared with squared distances, so bounds less than 0.00001 apart count as the same. New
  // properties start with zero bounds, so a first call with all zeros draws nothing and the
  // velocity stays zero.
  constexpr float kSame = 1e-10f;
  if (SquaredDistance(frequency, _frequency) < kSame && SquaredDistance(minVelocity, _min_velocity) < kSame &&
      SquaredDistance(maxVelocity, _max_velocity) < kSame)
    return;
  _frequency = frequency;
  _min_velocity = minVelocity;
  _max_velocity = maxVelocity;
  _ran_for_frequency = AmbientRandom::Value();
  _ran_for_velocity.x = AmbientRandom::Value();
  _ran_for_velocity.y = AmbientRandom::Value();
  // The frequency's x and y serve as minimum and maximum, while each velocity axis has its own
  // bounds and its own draw. Bounds of 1 and 3 with a draw of 0.25 give 1.5.
  _random_frequency = MinMax{frequency.x, frequency.y}.At(_ran_for_frequency);
  _random_velocity.x = MinMax{minVelocity.x, maxVelocity.x}.At(_ran_for_velocity.x);
  _random_velocity.y = MinMax{minVelocity.y, maxVelocity.y}.At(_ran_for_velocity.y);
}

void WeatherData::Configure(const nlohmann::json& j) {
  activateWind = j.value("activateWind", activateWind);
  minMaxFrequency = Vec2Of(j, "minMaxFrequency", minMaxFrequency);
  minVelocity = Vec2Of(j, "minVelocity", minVelocity);
  maxVelocity = Vec2Of(j, "maxVelocity", maxVelocity);
}

void WeatherData::Awake() {
  // The wind exists only if the flag is set by now. Setting activateWind later creates none, which
  // is why readers test the pointer as well as the flag.
  if (activateWind) {
    _wind = std::make_unique<WindProperties>();
    _wind->Reset(minMaxFrequency, minVelocity, maxVelocity);
  }
  _previous_activateWind = activateWind;
  _previous_minMaxFrequency = minMaxFrequency;
  _previous_minVelocity = minVelocity;
  _previous_maxVelocity = maxVelocity;
}

// ---- foliage ----------------------------------------------------------------------------

void FoliageWaver::Configure(const nlohmann::json& j) {
  waveDissipation = PairOf(j, "waveDissipation", waveDissipation);
  waveFriction = PairOf(j, "waveFriction", waveFriction);
  shakeBending = PairOf(j, "shakeBending", shakeBending);
  shakeSpeed = PairOf(j, "shakeSpeed", shakeSpeed);
  coordinateApplication = Vec2Of(j, "coordinateApplication", coordinateApplication);
  rotationPivot = Vec2Of(j, "rotationPivot", rotationPivot);
  rotationStrength = PairOf(j, "rotationStrength", rotationStrength);
  rotationLimits = j.value("rotationLimits", rotationLimits);
  rotationWaveSpeed = j.value("rotationWaveSpeed", rotationWaveSpeed);
  rotationBounciness = j.value("rotationBounciness", rotationBounciness);
  underWater = j.value("underWater", underWater);
}

void FoliageWaver::Setup() {
  renderer = gameObject->GetComponent<engine::Sprite>();
  pivot = rotationPivot;
  // Each plant draws its own fractions, so neighbours with the same settings do not sway alike.
  for (float& f : fractions) f = AmbientRandom::Value();
  dissipation = waveDissipation.At(fractions[0]);
  friction = waveFriction.At(fractions[1]);
  bending = shakeBending.At(fractions[2]);
  speed = shakeSpeed.At(fractions[3]);
  strength = rotationStrength.At(fractions[4]);
}

// The wind feeds force, force feeds skew and turn, and friction and dissipation wear them down.
// Only the clock is scaled by dt; the rest changes by a set amount per call.
void FoliageWaver::Step(float dt) {
  clock += dt;
  WeatherData* weather = WeatherData::Existing();
  if (weather && weather->enabled && weather->gameObject->ActiveInHierarchy() && weather->windProperties() &&
      weather->activateWind)
    force += 0.1f * weather->windProperties()->randomVelocity().x;
  // Skew takes the force before the next line weakens it. From rest, with a wind of 1, friction
  // 0.4 and dissipation 0.55, force is 0.1, skew becomes 0.06 and force drops to 0.0945.
  skew = (skew + force) * (1 - friction);
  force = force * (1 - 0.1f * dissipation);
  float a = rotationAmount + force * strength * 0.05f;
  a += rotationBounciness * 0.005f * std::sin(force * rotationWaveSpeed) + force * 0.005f;
  a *= 1 - friction;
  // A bad setting (a negative bound) must not turn the clamp into undefined behaviour.
  const float limit = std::fabs(rotationLimits);
  // The finite test is needed because a NaN passes through std::clamp and would then feed every
  // later turn.
  rotationAmount = std::isfinite(a) ? std::clamp(a, -limit, limit) : 0;
  // The pivot changes side with the lean: a rotationPivot.x of 2 stays 2 while skew is positive
  // and becomes -2 at zero or below.
  pivot = {skew > 0 ? rotationPivot.x : -rotationPivot.x, rotationPivot.y};
  // Without a sprite the sway still advances; only the material writes are skipped.
  if (!renderer) return;
  const Vec3 at = gameObject->Position();
  constexpr float kDegToRad = 0.017453292f;
  renderer->material[kShake] = {underWater ? 1.0f : 0.0f, skew, bending, speed};
  renderer->material[kZoneApplicationAndTime] = {coordinateApplication.x, coordinateApplication.y, clock / 20, 0};
  // The pivot is an offset, so the object's position is added to it afresh at each step and the
  // turn follows a moving object.
  renderer->material[kRotation] = {at.x + pivot.x, at.y + pivot.y, rotationAmount, 0};
  renderer->material[kTransformRotation] = {0, 0, gameObject->Rotation() * kDegToRad, 0};
}

// ---- water ------------------------------------------------------------------------------

void WaterWave::Configure(const nlohmann::json& j) { speed = Vec2Of(j, "speed", speed); }

void WaterWave::Setup() { rend = gameObject->GetComponent<engine::Sprite>(); }

void WaterWave::Step(float dt) {
  if (!rend) return;
  // The texture repeats, so the offset is kept in [0, 1): a long run never loses precision.
  Vec2 o = rend->textureOffset + speed * dt;
  // Subtracting the floor wraps both ways: 1.25 becomes 0.25 and -0.25 becomes 0.75.
  o.x -= std::floor(o.x);
  o.y -= std::floor(o.y);
  if (o.x >= 1) o.x = 0;  // a tiny negative rounds up to 1 after the floor
  if (o.y >= 1) o.y = 0;
  // The offset builds on its own last value, so a NaN let through once would stay for good;
  // starting again from zero ends it.
  rend->textureOffset = std::isfinite(o.x) && std::isfinite(o.y) ? o : Vec2{0, 0};
}

// ---- state ------------------------------------------------------------------------------

namespace {

// Works with no backdrop or weather in the scene: the effect is then empty and wind false. The
// velocity appears only when a wind was created, and the ordered type keeps the keys in the order
// written.
nlohmann::ordered_json WeatherState() {
  nlohmann::ordered_json j;
  ActorMainBackground* bg = ActorMainBackground::single.Get();
  j["effect"] = bg ? bg->effect : "";
  const WeatherData* weather = WeatherData::Existing();
  const WindProperties* wind = weather ? weather->windProperties() : nullptr;
  j["wind"] = weather && weather->activateWind;
  if (wind) j["windVelocity"] = {wind->randomVelocity().x, wind->randomVelocity().y};
  return j;
}

const bool stateRegistered = (engine::StateDump::Register("weather", WeatherState), true);

}  // namespace

/*
 * Loads clips from JSON and plays them by writing sampled track values onto an object tree.
 * Animator keeps a normalised position and ArmatureAnimation keeps seconds and a play count, but
 * both hand a clip and a time to AnimPose, which offsets or scales a remembered rest pose. A
 * routine started in OnEnable and stopped in OnDisable or OnDestroy calls Update with the layer's
 * time. Loaded assets are shared and constant, so changing state such as parameter values lives in
 * the components, whose clip pointers stay valid only while they hold that asset.
 */
#include "engine/animation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/scene.h"
#include "engine/view.h"

namespace engine {

TARVELLE_REGISTER_COMPONENT(Animator);
TARVELLE_REGISTER_COMPONENT(Armature);

namespace {

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Empty parts are skipped, so "" gives the root itself and "a//b" means "a/b". A child that is not
// found makes the result null and ends the walk.
GameObject* FindPath(GameObject* root, const std::string& path) {
  GameObject* o = root;
  size_t start = 0;
  while (o && start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!part.empty()) o = o->FindChild(part);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return o;
}

// Drives an animated component once per frame with its layer's scaled time.
template <class C>
Routine Drive(Ref<C> self) {
  // The reference is resolved again after each wait and no raw pointer is kept across one; an
  // empty reference ends the routine.
  for (;;) {
    C* c = self.Get();
    if (!c) co_return;
    Layer* layer = c->GetLayer();
    c->Update(layer ? layer->DeltaTime() : 0.0f);
    co_await NextFrame{};
  }
}

template <class C>
RoutineHandle StartDriver(C* c) {
  Layer* layer = c->GetLayer();
  if (!layer) return {};
  return layer->Run(Drive(Ref<C>(c)));
}

}  // namespace

float AnimTrack::Sample(float time) const {
  if (keys.empty()) return 0;
  if (time <= keys.front().t) return keys.front().v;
  if (time >= keys.back().t) return keys.back().v;
  // The first key at or after the time closes the segment: with keys (0, 0) and (0.5, 120), time
  // 0.125 is a quarter of the way and gives 30.
  for (size_t i = 1; i < keys.size(); ++i) {
    const AnimKey& b = keys[i];
    if (time <= b.t) {
      const AnimKey& a = keys[i - 1];
      float span = b.t - a.t;
      return span > 0 ? Lerp(a.v, b.v, (time - a.t) / span) : b.v;
    }
  }
  return keys.back().v;
}

const AnimClip* AnimatorController::FindClip(const std::string& clipName) const {
  for (auto& c : animationClips)
    if (c.name == clipName) return &c;
  return nullptr;
}

const AnimState* AnimatorController::FindState(const std::string& stateName) const {
  for (auto& s : states)
    if (s.name == stateName) return &s;
  return nullptr;
}

AnimatorController AnimatorController::FromJson(const std::string& name, const nlohmann::json& j) {
  AnimatorController c;
  c.name = name;
  for (auto& cj : j.value("clips", nlohmann::json::array())) {
    AnimClip clip;
    clip.name = cj.value("name", std::string());
    // A negative length becomes 0, which both players handle as a separate case because they
    // divide by the length or loop on it.
    clip.length = std::max(0.0f, cj.value("length", 0.0f));
    clip.loop = cj.value("loop", false);
    for (auto& tj : cj.value("tracks", nlohmann::json::array())) {
      AnimTrack t;
      t.target = tj.value("target", std::string());
      t.property = tj.value("property", std::string());
      for (auto& k : tj.value("keys", nlohmann::json::array()))
        t.keys.push_back({k.at(0).get<float>(), k.at(1).get<float>()});
      // Sample needs ascending times. Stability keeps keys with equal times in file order, which
      // makes a step: after (0.5, 1) and (0.5, 3), a middle pair, time 0.5 still gives 1 and later
      // times start from 3.
      std::stable_sort(t.keys.begin(), t.keys.end(), [](const AnimKey& a, const AnimKey& b) { return a.t < b.t; });
      clip.tracks.push_back(std::move(t));
    }
    c.animationClips.push_back(std::move(clip));
  }
  for (auto& sj : j.value("states", nlohmann::json::array())) {
    AnimState s;
    s.name = sj.value("name", std::string());
    // The name must be read first, since it is the default clip name.
    s.clip = sj.value("clip", s.name);
    s.speed = sj.value("speed", 1.0f);
    s.speedParameter = sj.value("speedParameter", std::string());
    c.states.push_back(std::move(s));
  }
  for (auto& pj : j.value("parameters", nlohmann::json::array()))
    c.parameters.push_back({pj.value("name", std::string()), pj.value("value", 0.0f)});
  return c;
}

// Failures are remembered as well as successes, so an unusable asset is not read again while the
// process runs, even if its file changes. Callers asking for the same key share one object.
std::shared_ptr<const AnimatorController> AnimatorController::Load(const std::string& folder, const std::string& name) {
  static std::map<std::string, std::shared_ptr<const AnimatorController>> cache;
  static std::set<std::string> failed;
  std::string key = folder + "/" + name;
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  if (failed.count(key)) return nullptr;
  try {
    auto c = std::make_shared<const AnimatorController>(FromJson(name, Assets::LoadJson(folder, name)));
    cache[key] = c;
    return c;
  } catch (const std::exception& e) {
    failed.insert(key);
    Log().error("animation asset '{}' unusable: {}", key, e.what());
    return nullptr;
  }
}

// --- AnimPose ---

void AnimPose::Bind(GameObject* root) {
  // No pose is recorded here. RestOf captures each target when a track first names it, so changes
  // made to the object before then become part of its rest pose.
  rests_.clear();
  root_ = root ? root->weak_from_this() : std::weak_ptr<GameObject>();
}

// A target that is not found is stored too, with an empty object: the warning comes once, and a
// child added later under that name is ignored until the next Bind. The returned pointer goes into
// a vector that may grow, so it must not be kept past the next call.
AnimPose::Rest* AnimPose::RestOf(const std::string& target) {
  for (auto& [name, rest] : rests_)
    if (name == target) return rest.obj.expired() ? nullptr : &rest;
  auto root = root_.lock();
  if (!root) return nullptr;
  GameObject* o = FindPath(root.get(), target);
  Rest r;
  if (o) {
    r.obj = o->weak_from_this();
    r.transform = o->transform;
    for (auto& c : o->Components()) {
      if (auto* s = dynamic_cast<Sprite*>(c.get())) {
        r.spriteAlpha.emplace_back(s, s->color.a);
        r.spriteFill.emplace_back(s, s->fillAmount);
      } else if (auto* t = dynamic_cast<TextMesh*>(c.get())) {
        r.textAlpha.emplace_back(t, t->color.a);
      }
    }
  } else {
    Log().warn("animation target '{}' not found under '{}'", target, root->name);
  }
  rests_.emplace_back(target, std::move(r));
  return rests_.back().second.obj.expired() ? nullptr : &rests_.back().second;
}

// Values are combined with the rest pose, not the current one, so repeated calls do not add up: a
// rest y of 50 and a sample of 60 give 110 each time. Fill is the exception and is set directly.
// Tracks run in order, so a later scaleX overrides the x of an earlier scale. Properties the clip
// does not mention keep what the previous clip left.
void AnimPose::Apply(const AnimClip& clip, float time) {
  for (auto& track : clip.tracks) {
    Rest* r = RestOf(track.target);
    if (!r) continue;
    auto obj = r->obj.lock();
    if (!obj) continue;
    float v = track.Sample(time);
    Transform& t = obj->transform;
    const std::string& p = track.property;
    if (p == "x") t.localPosition.x = r->transform.localPosition.x + v;
    else if (p == "y") t.localPosition.y = r->transform.localPosition.y + v;
    else if (p == "scale") t.localScale = {r->transform.localScale.x * v, r->transform.localScale.y * v, r->transform.localScale.z};
    else if (p == "scaleX") t.localScale.x = r->transform.localScale.x * v;
    else if (p == "scaleY") t.localScale.y = r->transform.localScale.y * v;
    else if (p == "rot") t.localRotation = r->transform.localRotation + v;
    else if (p == "alpha") {
      for (auto& [s, a] : r->spriteAlpha)
        if (s) s->color.a = Clamp01(a * v);
      for (auto& [tm, a] : r->textAlpha)
        if (tm) tm->color.a = Clamp01(a * v);
    } else if (p == "fill") {
      for (auto& [s, f] : r->spriteFill)
        if (s) s->SetFillAmount(v);
    }
  }
}

void AnimPose::Restore() {
  // Only targets that tracks have named are put back. The whole transform is written, so changes
  // other code made to it since the capture are lost too.
  for (auto& [name, r] : rests_) {
    auto obj = r.obj.lock();
    if (!obj) continue;
    obj->transform = r.transform;
    for (auto& [s, a] : r.spriteAlpha)
      if (s) s->color.a = a;
    for (auto& [s, f] : r.spriteFill)
      if (s) s->SetFillAmount(f);
    for (auto& [t, a] : r.textAlpha)
      if (t) t->color.a = a;
  }
}

// --- Animator ---

void Animator::Configure(const nlohmann::json& j) {
  controllerName = j.value("controller", controllerName);
  speed = j.value("speed", speed);
}

void Animator::Awake() {
  pose_.Bind(gameObject);
  // A controller already set from code wins over the configured name.
  if (!controllerName.empty() && !controller_) SetController(AnimatorController::Load("data/animators", controllerName));
}

void Animator::OnEnable() {
  // A second driver would advance the time twice a frame.
  if (!driver_.IsRunning()) driver_ = StartDriver(this);
}

void Animator::OnDisable() { driver_.Stop(); }

void Animator::OnDestroy() { driver_.Stop(); }

void Animator::SetController(std::shared_ptr<const AnimatorController> c) {
  // Parameters are copied because the controller is shared and constant, giving each animator its
  // own values. The clip pointer led into the old controller, so it must be cleared; with no
  // state, Update does nothing until the next Play.
  controller_ = std::move(c);
  params_ = controller_ ? controller_->parameters : std::vector<AnimParameter>{};
  state_.clear();
  clip_ = nullptr;
  normalized_ = 0;
  if (!pose_.Bound() && gameObject) pose_.Bind(gameObject);
}

bool Animator::HasParameter(const std::string& name) const {
  return std::any_of(params_.begin(), params_.end(), [&](const AnimParameter& p) { return p.name == name; });
}

void Animator::SetFloat(const std::string& name, float value) {
  for (auto& p : params_)
    if (p.name == name) {
      p.value = value;
      return;
    }
  Log().warn("animator '{}' has no parameter '{}'", controllerName, name);
}

float Animator::GetFloat(const std::string& name) const {
  for (auto& p : params_)
    if (p.name == name) return p.value;
  return 0;
}

void Animator::Play(const std::string& stateName, int layer, float normalizedTime) {
  if (layer != 0) {
    Log().warn("animator '{}' has only layer 0", controllerName);
    return;
  }
  const AnimState* s = controller_ ? controller_->FindState(stateName) : nullptr;
  if (!s) {
    Log().warn("animator '{}' has no state '{}'", controllerName, stateName);
    return;
  }
  // The state is recorded even when its clip is missing; StateFinished then reports true at once.
  state_ = s->name;
  clip_ = controller_->FindClip(s->clip);
  normalized_ = std::isfinite(normalizedTime) ? normalizedTime : 0;
  if (clip_ && !clip_->loop) normalized_ = Clamp01(normalized_);
  // Applying the pose now shows the new state without waiting for the next Update.
  if (clip_) pose_.Apply(*clip_, normalized_ * clip_->length);
}

// The factors multiply: a state speed of 1, an animator speed of 2 and a parameter of -1 give -2,
// which plays backwards. A speed parameter that does not exist reads as 0 and freezes the state.
float Animator::StateSpeed() const {
  const AnimState* s = controller_ ? controller_->FindState(state_) : nullptr;
  if (!s) return 0;
  float v = s->speed * speed;
  if (!s->speedParameter.empty()) v *= GetFloat(s->speedParameter);
  return v;
}

bool Animator::StateFinished() const {
  if (state_.empty()) return true;
  if (!clip_) return true;
  if (clip_->loop) return false;
  float sp = StateSpeed();
  // Playing backwards ends at 0, so such a state has to be started at 1; started at 0, it counts
  // as finished immediately. Speed 0 is treated as forwards.
  return sp >= 0 ? normalized_ >= 1 : normalized_ <= 0;
}

void Animator::Update(float dt) {
  if (state_.empty() || !clip_) return;
  if (clip_->length <= 0) {
    normalized_ = StateSpeed() >= 0 ? 1.0f : 0.0f;
  } else {
    // Dividing by the length turns seconds into a share of the clip: 0.1 s at speed 1 in a 0.5 s
    // clip adds 0.2. Subtracting the floor wraps both ways, so 1.25 becomes 0.25 and -0.25 becomes
    // 0.75.
    normalized_ += dt * StateSpeed() / clip_->length;
    if (clip_->loop) normalized_ -= std::floor(normalized_);
    else normalized_ = Clamp01(normalized_);
  }
  pose_.Apply(*clip_, normalized_ * clip_->length);
}

// --- ArmatureAnimation ---

const AnimClip* ArmatureAnimation::Find(const std::string& name) const {
  return data_ ? data_->FindClip(name) : nullptr;
}

void ArmatureAnimation::Show() {
  if (pose_ && clip_) pose_->Apply(*clip_, time_);
}

void ArmatureAnimation::Play(const std::string& name, int playTimes) { GotoAndPlayByProgress(name, 0, playTimes); }

// The name is checked before anything changes, so an unknown one leaves the current animation
// running. Progress becomes seconds: 0.25 of a 2 s clip starts at 0.5.
void ArmatureAnimation::GotoAndPlayByProgress(const std::string& name, float progress, int playTimes) {
  const AnimClip* c = Find(name);
  if (!c) {
    Log().warn("armature has no animation '{}'", name);
    return;
  }
  clip_ = c;
  name_ = name;
  time_ = Clamp01(std::isfinite(progress) ? progress : 0) * c->length;
  playTimes_ = std::max(0, playTimes);
  played_ = 0;
  playing_ = true;
  completed_ = false;
  Show();
}

void ArmatureAnimation::GotoAndStopByProgress(const std::string& name, float progress) {
  GotoAndPlayByProgress(name, progress, 0);
  // After an unknown name the previous animation must keep playing, hence the name test. The clip
  // is tested as well because SetSkeleton clears it but leaves the old name.
  if (clip_ && name_ == name) playing_ = false;
}

void ArmatureAnimation::Stop() { playing_ = false; }

float ArmatureAnimation::progress() const {
  // A clip without length has no position to divide, so the completed flag decides.
  if (!clip_ || clip_->length <= 0) return completed_ ? 1.0f : 0.0f;
  return Clamp01(time_ / clip_->length);
}

void ArmatureAnimation::Update(float dt) {
  if (!isPlaying()) return;
  const float len = clip_->length;
  time_ += dt * timeScale;
  if (len <= 0) {
    time_ = 0;
    // A clip without length finishes its requested plays in one step; an endless one counts one
    // play per update.
    played_ = playTimes_ > 0 ? playTimes_ : played_ + 1;
    if (playTimes_ > 0) completed_ = true;
  } else {
    // One long step may cover several plays, and the remainder carries over. With a 0.5 s clip, a
    // step of 1.3 s from 0 counts two plays and leaves 0.3 when endless; with two plays requested
    // it stops at 0.5, holding the end pose instead of returning to the start.
    while (time_ >= len) {
      ++played_;
      if (playTimes_ > 0 && played_ >= playTimes_) {
        time_ = len;
        completed_ = true;
        break;
      }
      time_ -= len;
    }
    // With a negative time scale the animation stops at its start; it neither wraps nor counts a
    // play.
    if (time_ < 0) time_ = 0;
  }
  Show();
}

// --- Armature ---

void Armature::Configure(const nlohmann::json& j) {
  skeletonName = j.value("skeleton", skeletonName);
  if (j.contains("sortingOrder")) {
    sortingOrder_ = j["sortingOrder"].get<int>();
    // The flag separates a configured order, even 0, from none; without one, Awake leaves the
    // parts' own orders alone.
    applyOrder_ = true;
  }
}

void Armature::Awake() {
  pose_.Bind(gameObject);
  animation.pose_ = &pose_;
  if (!skeletonName.empty() && !animation.data_) SetSkeleton(AnimatorController::Load("data/armatures", skeletonName));
  if (applyOrder_) SetSortingOrder(sortingOrder_);
}

void Armature::OnEnable() {
  if (!driver_.IsRunning()) driver_ = StartDriver(this);
}

void Armature::OnDisable() { driver_.Stop(); }

void Armature::OnDestroy() { driver_.Stop(); }

void Armature::SetSkeleton(std::shared_ptr<const AnimatorController> data) {
  animation.data_ = std::move(data);
  // The clip pointer led into the replaced data. Clearing it makes isPlaying false until an
  // animation of the new skeleton is started.
  animation.clip_ = nullptr;
  animation.playing_ = false;
  animation.completed_ = false;
  animation.pose_ = &pose_;
  if (!pose_.Bound() && gameObject) pose_.Bind(gameObject);
}

void Armature::CollectOrders() {
  ordersKnown_ = true;
  spriteOrders_.clear();
  textOrders_.clear();
  if (!gameObject) return;
  std::vector<Sprite*> sprites;
  std::vector<TextMesh*> texts;
  gameObject->GetComponentsInChildren(sprites);
  gameObject->GetComponentsInChildren(texts);
  int lowest = 0;
  bool any = false;
  // The flag makes the first part set the minimum, since starting from 0 would be wrong when the
  // orders are all positive. Sprites at 3 and 5 and a text at 4 give a lowest of 3 and offsets 0,
  // 2 and 1.
  for (auto* s : sprites) lowest = any ? std::min(lowest, s->order) : s->order, any = true;
  for (auto* t : texts) lowest = any ? std::min(lowest, t->order) : t->order, any = true;
  for (auto* s : sprites) spriteOrders_.emplace_back(s, s->order - lowest);
  for (auto* t : texts) textOrders_.emplace_back(t, t->order - lowest);
}

void Armature::SetSortingOrder(int order) {
  // Offsets are collected once, before the first change, so later calls start from the same
  // layout: offsets 0, 2 and 1 with order 10 give 10, 12 and 11. Parts added afterwards are not
  // moved.
  if (!ordersKnown_) CollectOrders();
  sortingOrder_ = order;
  for (auto& [s, off] : spriteOrders_)
    if (s) s->order = order + off;
  for (auto& [t, off] : textOrders_)
    if (t) t->order = order + off;
}

}  // namespace engine

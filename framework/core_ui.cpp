/*
 * Turns touches into UI actions that run one at a time. Routines started in OnEnable watch the
 * touches for the collider and swipe triggers, and OneShotUse moves a trigger's armed action into
 * a new ComponentUI entity. A ProcessorUI gathers these entities in source, waits until curTime
 * reaches limitTime, runs the one with the highest priority and discards the others. A curTime of
 * -1 marks the queue as shut, from the start of a dispatch until the action or the tap's button
 * animation is done. The shared live_ and inst let triggers find a processor and let late
 * callbacks check that theirs still exists.
 */
#include "framework/core_ui.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"

namespace Core {

using engine::Entity;
using engine::World;

namespace {

// Touches come in reference-screen units, so the diagonal is measured in them too.
constexpr float kReferenceWidth = 1080.0f, kReferenceHeight = 1920.0f;

// An editor value given as its number or its name.
template <class E>
E EnumAt(const nlohmann::json& j, const char* key, E fallback, std::initializer_list<const char*> names) {
  // The names must follow the enum's numeric order from 0 without gaps, because a position is cast
  // straight to the enum. In the inputTypeDetails list "left" sits at index 3 and becomes left =
  // 3. The number 5 is outside those five names and gives the fallback, as does an unknown name.
  auto it = j.find(key);
  if (it == j.end()) return fallback;
  if (it->is_number_integer()) {
    int v = it->get<int>();
    return v >= 0 && v < static_cast<int>(names.size()) ? static_cast<E>(v) : fallback;
  }
  if (it->is_string()) {
    int i = 0;
    for (const char* n : names) {
      if (it->get<std::string>() == n) return static_cast<E>(i);
      ++i;
    }
  }
  return fallback;
}

bool Began(const engine::Touch& t) { return t.phase == engine::TouchPhase::Began; }

engine::Routine WatchCollider(engine::Ref<MonoTriggerUI_TapToCollider> self) {
  for (;;) {
    MonoTriggerUI_TapToCollider* t = self.Get();
    if (!t) co_return;
    engine::BoxCollider2D* c = t->coll.Get();
    if (c && c->IsEnabled() && t->gameObject->ActiveInHierarchy()) {
      auto events = engine::Input::touches;  // a report may change what is loaded
      for (const engine::Touch& touch : events)
        if (Began(touch) && c->WorldBounds().Contains({touch.position.x, touch.position.y, 0})) {
          // At most one press is reported per frame. Leaving the loop straight afterwards also
          // avoids using `t` and `c` again, which the report may have destroyed.
          t->OnMouseDown();
          break;
        }
    }
    co_await engine::NextFrame{};
  }
}

engine::Routine WatchSwipe(engine::Ref<MonoTriggerUI_swipe> self) {
  for (;;) {
    if (!self.Get()) co_return;
    // One finger: the frame's events are its phases, oldest first.
    auto events = engine::Input::touches;
    // A quick touch can put Began and Ended in the same frame, and handling them in order sets the
    // start point before Release measures from it. The trigger is resolved for each event because
    // handling the previous one may have removed it.
    for (const engine::Touch& touch : events) {
      MonoTriggerUI_swipe* s = self.Get();
      if (!s) co_return;
      if (touch.phase == engine::TouchPhase::Began) s->MouseDown(touch.position.x, touch.position.y);
      else if (touch.phase == engine::TouchPhase::Ended) s->Release(touch.position.x, touch.position.y);
    }
    co_await engine::NextFrame{};
  }
}

}  // namespace

// ---- triggers ------------------------------------------------------------------

void MonoTriggerUI::Configure(const nlohmann::json& j) {
  // The current value serves as the fallback, so a missing or unusable entry leaves the member as
  // it was.
  inputTypeDetails = EnumAt(j, "inputTypeDetails", inputTypeDetails, {"none", "up", "down", "left", "right"});
  enumInputPriority = EnumAt(j, "enumInputPriority", enumInputPriority, {"none", "normal", "high", "highest"});
  if (auto it = j.find("trAnimInput"); it != j.end() && it->is_string()) {
    trName_ = it->get<std::string>();
    trNamed_ = true;
  }
}

void MonoTriggerUI::Awake() {
  // A reference that is already set wins over the configured name.
  if (trNamed_ && !trAnimInput) trAnimInput = viewholders::Resolve(gameObject, trName_);
}

// One arming gives at most one input: the action leaves with the request, and further presses do
// nothing until SetTrigger is called again.
void MonoTriggerUI::OneShotUse(EnumInputType type, EnumInputTypeDetails detail) {
  if (!action) return;
  ProcessorUI* p = ProcessorUI::For(GetLayer());
  if (!p || !p->layer) {
    // Nothing would ever dispatch it: keep the trigger armed instead of losing the arming.
    engine::Log().warn("UI input {} dropped: no UI input processor is loaded", ToString(type));
    return;
  }
  // Created on the processor's layer, which is not the trigger's own when For fell back to another
  // processor.
  Entity e = p->layer->CreateEntity();
  ComponentUI& c = World::Get().Add<ComponentUI>(e);
  c.enumInputType = type;
  c.enumInputTypeDetails = detail;
  c.enumInputPriority = enumInputPriority;
  c.trAnimInput = trAnimInput;
  c.action = std::move(action);
  TagPendingInput(e);
  // A moved-from std::function has an unspecified state, so this explicit null is what makes the
  // test at the top reliable.
  action = nullptr;
}

void MonoTriggerUI_TapToCollider::Awake() {
  MonoTriggerUI::Awake();
  if (!coll) coll = gameObject->GetComponent<engine::BoxCollider2D>();
}

void MonoTriggerUI_TapToCollider::OnEnable() {
  // Stopping the earlier watcher first keeps two of them from reporting the same touch twice.
  watch_.Stop();
  if (engine::Layer* l = GetLayer()) watch_ = l->Run(WatchCollider(this));
}

void MonoTriggerUI_TapToCollider::OnDisable() { watch_.Stop(); }
void MonoTriggerUI_TapToCollider::OnDestroy() { watch_.Stop(); }

void MonoTriggerUI_TapToImage::Awake() {
  MonoTriggerUI::Awake();
  image = gameObject->GetComponent<engine::Sprite>();
}

void MonoTriggerUI_swipe::Awake() {
  MonoTriggerUI::Awake();
  // About 2203 units for the 1080 by 1920 reference screen.
  distanceScreenSize = std::sqrt(kReferenceWidth * kReferenceWidth + kReferenceHeight * kReferenceHeight);
}

void MonoTriggerUI_swipe::OnEnable() {
  watch_.Stop();
  if (engine::Layer* l = GetLayer()) watch_ = l->Run(WatchSwipe(this));
}

void MonoTriggerUI_swipe::OnDisable() { watch_.Stop(); }
void MonoTriggerUI_swipe::OnDestroy() { watch_.Stop(); }

// A swipe counts when its length, as a share of the screen diagonal, reaches cutoff and it lies
// within 30 degrees of an axis. A move of (300, 100) is about 316 long, a share of 0.14; if that
// is enough, its unit vector (0.95, 0.32) gives right. A move of (100, 100) gives (0.71, 0.71) and
// no direction. A zero-length move also ends as none, even with a cutoff of 0, because comparisons
// with NaN are false.
EnumInputTypeDetails MonoTriggerUI_swipe::Classify(engine::Vec2 from, engine::Vec2 to) const {
  float dx = to.x - from.x, dy = to.y - from.y;
  float len = std::sqrt(dx * dx + dy * dy);
  if (distanceScreenSize <= 0 || len / distanceScreenSize < cutoff) return EnumInputTypeDetails::none;
  float x = dx / len, y = dy / len;
  if (y > 0 && x > -0.5f && x < 0.5f) return EnumInputTypeDetails::up;
  if (y < 0 && x > -0.5f && x < 0.5f) return EnumInputTypeDetails::down;
  if (x < 0 && y > -0.5f && y < 0.5f) return EnumInputTypeDetails::left;
  if (x > 0 && y > -0.5f && y < 0.5f) return EnumInputTypeDetails::right;
  return EnumInputTypeDetails::none;  // 30 to 60 degrees off both axes
}

void MonoTriggerUI_swipe::Release(float x, float y) {
  secondPressPos = {x, y};
  EnumInputTypeDetails dir = Classify(firstPressPos, secondPressPos);
  float dx = x - firstPressPos.x, dy = y - firstPressPos.y;
  // The guard avoids dividing by zero, so a release without movement keeps the previous
  // currentSwipe.
  if (float len = std::sqrt(dx * dx + dy * dy); len > 0) currentSwipe = {dx / len, dy / len};
  // An unclassified drag does not use up the arming, so the user can try again.
  if (dir != EnumInputTypeDetails::none) OneShotUse(EnumInputType::swipe, dir);
}

void MonoList_TriggerTapToImageUI::Configure(const nlohmann::json& j) {
  names_ = viewholders::Names(j, "listTapToImageUI");
}

void MonoList_TriggerTapToImageUI::Awake() {
  listTapToImageUI = viewholders::ResolveComponents<MonoTriggerUI_TapToImage>(gameObject, names_);
}

// ---- dispatch ------------------------------------------------------------------

ProcessorUI::ProcessorUI() : limitTime(0.1f) {
  Require<ComponentUI>();
  live_.push_back(this);
  // The newest processor becomes the default. sourceUI points into that object, so the destructor
  // has to redirect it.
  inst = this;
  sourceUI = &source;
}

ProcessorUI::~ProcessorUI() {
  // Removed from live_ before a successor is picked, so back() cannot return the object being
  // destroyed.
  live_.erase(std::remove(live_.begin(), live_.end(), this), live_.end());
  if (inst == this) {
    // Another layer's queue takes over rather than leaving its triggers with none.
    inst = live_.empty() ? nullptr : live_.back();
    sourceUI = inst ? &inst->source : nullptr;
  }
}

// Prefers the processor of the given layer, then the default one; the result is null when no
// processor exists.
ProcessorUI* ProcessorUI::For(const engine::Layer* l) {
  if (l)
    for (ProcessorUI* p : live_)
      if (p->layer == l) return p;
  return inst;
}

// Only compares addresses and never dereferences `p`, so it can be asked about a processor that
// has been destroyed.
bool ProcessorUI::Alive(const ProcessorUI* p) {
  return p && std::find(live_.begin(), live_.end(), p) != live_.end();
}

void ProcessorUI::AnimationDone() {
  curTime = 0;
  animHeld_ = false;
  animating_ = GoRef();
}

void ProcessorUI::Tick() {
  // A pressed object destroyed mid-animation drops the animation's callback;
  // without this the queue would stay shut for good.
  if (curTime == -1 && animHeld_ && !animating_) AnimationDone();
  // Time advances only while inputs are pending, which gives rivals a chance to arrive. The limit
  // is tested before the step is added: with a limit of 0.1 and 0.03 s frames starting from 0, the
  // fourth tick reaches 0.12 and the fifth dispatches.
  if (source.empty()) return;
  if (curTime == -1) return;
  if (curTime >= limitTime) Dispatch();
  else curTime += layer ? layer->DeltaTime() : 0.0f;
}

void ProcessorUI::Dispatch() {
  auto& w = World::Get();
  // Must be set before the action runs. A tap without an object to animate finishes inside the
  // call and resets curTime to 0; setting -1 afterwards would leave the queue shut.
  curTime = -1;
  const std::vector<Entity> pending = source;  // releasing reorders the group
  Entity win = pending.front();
  EnumInputPriority best = w.GetComp<ComponentUI>(win).enumInputPriority;
  for (Entity e : pending) {
    EnumInputPriority p = w.GetComp<ComponentUI>(e).enumInputPriority;
    // The strict comparison lets the earlier entry win a tie: for normal, high, high the second is
    // chosen.
    if (p > best) {
      best = p;
      win = e;
    }
  }
  // A copy, because the action may create or destroy entities while these values are still in use.
  ComponentUI winner = w.GetComp<ComponentUI>(win);
  if (winner.enumInputType == EnumInputType::tap) {
    animating_ = winner.trAnimInput;
    // Remembers that there was an object at the start, so Tick can tell a lost one from a tap that
    // never had any.
    animHeld_ = animating_.Get() != nullptr;
    // The animation reopens this queue, not whichever one `inst` names by then.
    ProcessorUI* self = this;
    InputAction action = [self, a = winner.action](EnumInputType t, EnumInputTypeDetails d) {
      if (a) a(t, d);
      // Checked after the action, which may itself have unloaded the processor's layer.
      if (ProcessorUI::Alive(self)) self->AnimationDone();
    };
    CashTriggerUI::actionAnimButton(winner.trAnimInput.Get(), winner.enumInputType, winner.enumInputTypeDetails,
                                    action);
  } else {
    if (winner.action) winner.action(winner.enumInputType, winner.enumInputTypeDetails);
    // This action has already run to its end, so the queue reopens at once and the next input
    // waits the full limit.
    curTime = 0;
  }
  // The losers are discarded too, so one waiting period yields one action. An entity may already
  // be gone because of the action, hence the check. Overwriting the component drops its stored
  // action before the release.
  for (Entity e : pending) {
    if (!w.IsAlive(e)) continue;
    w.GetComp<ComponentUI>(e) = ComponentUI{};
    w.Release(e);
  }
}

const std::function<void(engine::GameObject*, EnumInputType, EnumInputTypeDetails, InputAction)>
    CashTriggerUI::actionAnimButton = [](engine::GameObject* t, EnumInputType type, EnumInputTypeDetails detail,
                                         InputAction action) {
      if (ButtonSound::press) ButtonSound::press();
      // The queue that dispatched the tap wraps the action so that it reopens itself.
      auto finish = [type, detail, action] {
        if (action) action(type, detail);
      };
      if (!t) {
        // Nothing to scale: run the tap at once rather than never.
        finish();
        return;
      }
      // Read before the press animation starts and captured by value, so the scale handed to it is
      // the resting one.
      const engine::Vec3 rest = t->transform.localScale;
      ButtonPress::Run(t, [rest] { return rest; }, finish);
    };

TARVELLE_REGISTER_COMPONENT(MonoTriggerUI_TapToCollider);
TARVELLE_REGISTER_COMPONENT(MonoTriggerUI_swipe);
TARVELLE_REGISTER_COMPONENT(MonoList_TriggerTapToImageUI);

}  // namespace Core

// The plain name MonoTriggerUI_TapToImage belongs to the first machine's image button.
static const bool tarvelle_reg_core_triggers = [] {
  // The lambda runs once during static initialisation, and the bool exists only to make that
  // happen. The names carry the Core prefix to keep these types apart from the first machine's.
  auto& r = engine::ClassRegistry::Get();
  r.RegisterComponent<Core::MonoTriggerUI_TapToCollider>("Core.MonoTriggerUI_TapToCollider");
  r.RegisterComponent<Core::MonoTriggerUI_TapToImage>("Core.MonoTriggerUI_TapToImage");
  r.RegisterComponent<Core::MonoTriggerUI_swipe>("Core.MonoTriggerUI_swipe");
  r.RegisterComponent<Core::MonoList_TriggerTapToImageUI>("Core.MonoList_TriggerTapToImageUI");
  return true;
}();

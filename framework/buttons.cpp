/*
 * Turns touches and clicks into button callbacks, along two paths. Collider buttons notice the
 * mouse sensor entering them and offer their actions to its ActorMouseController; image triggers
 * are found by UIPointer, which remembers the topmost hit on press and notifies it on release.
 * Sprite buttons and both tap-to-image triggers then play ButtonPress, and the caller's callback
 * runs when that animation ends. Callbacks hold Refs instead of plain pointers, because the
 * component can be gone before the animation is over. The rest relays physics contacts and lists
 * the buttons for state dumps and scripts.
 */
#include "framework/buttons.h"

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/scene.h"
#include "framework/helper_routine.h"
#include "framework/segments.h"

TARVELLE_REGISTER_COMPONENT(MonoMouseOnTriggerEnterButton);
TARVELLE_REGISTER_COMPONENT(MonoMouseOnTriggerEnter);
TARVELLE_REGISTER_COMPONENT(MonoListButton);
TARVELLE_REGISTER_COMPONENT(MonoTriggerUI);
TARVELLE_REGISTER_COMPONENT(MonoTriggerUI_TapToImage);
TARVELLE_REGISTER_COMPONENT(MonoTriggerUINew);
TARVELLE_REGISTER_COMPONENT(MonoTriggerUI_TapToImage_OnLayer);
TARVELLE_REGISTER_COMPONENT(MonoOnTriggerEnter);
TARVELLE_REGISTER_COMPONENT(MonoOnCollEnter);

namespace {

std::string NameAt(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An optional reference named in the data; absent when the name is empty or unknown.
template <class T>
engine::Ref<T> ResolveComp(engine::GameObject* self, const nlohmann::json& names, const char* key) {
  std::string n = NameAt(names, key);
  if (n.empty()) return {};
  // Names are resolved relative to the component's own object. An object that lacks the wanted
  // component gives an empty reference, the same as no name at all.
  engine::GameObject* o = viewholders::Resolve(self, n);
  return o ? o->GetComponent<T>() : nullptr;
}

GoRef ResolveGo(engine::GameObject* self, const nlohmann::json& names, const char* key) {
  std::string n = NameAt(names, key);
  if (n.empty()) return {};
  return viewholders::Resolve(self, n);
}

void Show(const engine::Ref<engine::Sprite>& s, bool on) {
  if (engine::Sprite* sp = s.Get()) sp->visible = on;
}

void ShowObject(const GoRef& g, bool on) {
  if (engine::GameObject* o = g.Get()) o->SetActive(on);
}

engine::Vec3 Vec3At(const nlohmann::json& j, const char* key, engine::Vec3 fallback) {
  auto it = j.find(key);
  // A missing key, a value that is not an array, or fewer than two numbers gives the fallback.
  // With two numbers z becomes 1, as fits a scale: [2, 3] reads as (2, 3, 1).
  if (it == j.end() || !it->is_array() || it->size() < 2) return fallback;
  return {it->at(0).get<float>(), it->at(1).get<float>(), it->size() > 2 ? it->at(2).get<float>() : 1.0f};
}

// Re-enables a collider one frame later on its object's layer.
void ReenableNextFrame(engine::Ref<engine::BoxCollider2D> coll, engine::Layer* layer) {
  // Without a layer there is nothing to run the wait on, so the collider comes back at once.
  if (!layer) {
    if (auto* c = coll.Get()) c->SetEnabled(true);
    return;
  }
  HelperRoutine::WaitFrame(layer, 1, [coll] {
    if (auto* c = coll.Get()) c->SetEnabled(true);
  });
}

nlohmann::json buttonsState() {
  nlohmann::json out = nlohmann::json::array();
  for (auto& s : engine::SceneManager::Get().Scenes())
    s->ForEachObject([&](engine::GameObject& o) {
      if (o.Destroyed()) return;
      if (auto* b = o.GetComponent<MonoMouseOnTriggerEnterButton>())
        out.push_back({{"name", o.name}, {"interactable", b->interactable()}, {"pressed", b->PressedToggle()}});
    });
  return out;
}

// The comma expression registers the dump during static initialisation and leaves true as the
// value of the constant.
const bool stateRegistered =
    (engine::StateDump::Register("buttons", [] { return nlohmann::ordered_json(buttonsState()); }), true);

}  // namespace

// ---- press animation -------------------------------------------------------------

void ButtonPress::Run(engine::GameObject* tr, std::function<engine::Vec3()> rest, std::function<void()> done) {
  // Without an object the press ends here and done is not called.
  if (!tr) return;
  if (!ProcessorBuffers::use) {
    // No animation pools loaded (tools, bare tests): finish at once.
    tr->transform.localScale = rest();
    if (done) done();
    return;
  }
  // Two tweens in a row: to the current scale times kScale, then to rest(). rest is asked only
  // when the second one starts, so it can give a value that changed in the meantime.
  GoRef target = tr;
  HelperBuffers::AddResize(tr, tr->transform.localScale * kScale, kTime, TypeTween::Linear,
                           [target, rest = std::move(rest), done = std::move(done)] {
                             engine::GameObject* t = target.Get();
                             // If the object goes away halfway, done is never called; callers must
                             // not wait for it to release anything that outlives the object.
                             if (!t) return;
                             HelperBuffers::AddResize(t, rest(), kTime, TypeTween::Linear, done);
                           });
}

// ---- sprite button -----------------------------------------------------------------

void MonoMouseOnTriggerEnterButton::Configure(const nlohmann::json& j) {
  alwaysPressed = j.value("alwaysPressed", alwaysPressed);
  onHighPriority = j.value("onHighPriority", onHighPriority);
  // The whole node is kept because Awake looks up the reference names in it.
  names_ = j;
}

void MonoMouseOnTriggerEnterButton::Awake() {
  imageNotAvailable = ResolveComp<engine::Sprite>(gameObject, names_, "imageNotAvailable");
  spriteNotAvailable = ResolveComp<engine::Sprite>(gameObject, names_, "spriteNotAvailable");
  spritePressed = ResolveComp<engine::Sprite>(gameObject, names_, "spritePressed");
  // A target set from code comes first, then the named object, then the button's own object, so
  // trToResize is set from here on.
  if (!trToResize) trToResize = ResolveGo(gameObject, names_, "trToResize");
  if (!trToResize) trToResize = gameObject;
  // The size the button returns to after a press, so Awake has to see the object at its resting
  // scale.
  localScaleDefault = trToResize->transform.localScale;
  coll = gameObject->GetComponent<engine::BoxCollider2D>();
}

bool MonoMouseOnTriggerEnterButton::interactable() const {
  // The collider is the only record of the state: a button without one counts as not interactable.
  engine::BoxCollider2D* c = coll.Get();
  return c && c->IsEnabled();
}

void MonoMouseOnTriggerEnterButton::interactable(bool v) {
  // May be called before Awake has filled coll.
  if (!coll && gameObject) coll = gameObject->GetComponent<engine::BoxCollider2D>();
  if (auto* c = coll.Get()) c->SetEnabled(v);
  Show(imageNotAvailable, !v);
  Show(spriteNotAvailable, !v);
}

void MonoMouseOnTriggerEnterButton::SetAction(std::function<void(engine::Entity)> callback) {
  engine::Ref<MonoMouseOnTriggerEnterButton> self = this;
  action = [self, callback = std::move(callback)](engine::Entity e) {
    MonoMouseOnTriggerEnterButton* b = self.Get();
    // A button without a collider ignores the press altogether.
    if (!b || !b->coll) return;
    // Stays off after the press: the screen makes the button interactable again when ready.
    b->coll->SetEnabled(false);
    if (engine::Sprite* pressed = b->spritePressed.Get()) {
      if (b->alwaysPressed) {
        // A toggle flips at each press and its pressed picture follows the new value, whereas a
        // plain button shows the picture only until the animation ends.
        b->onPressedToAlwaysPressed = !b->onPressedToAlwaysPressed;
        pressed->visible = b->onPressedToAlwaysPressed;
      } else {
        pressed->visible = true;
      }
    }
    if (ButtonSound::press) ButtonSound::press();
    ButtonPress::Run(
        b->trToResize.Get(),
        [self] {
          MonoMouseOnTriggerEnterButton* bb = self.Get();
          if (!bb) return engine::Vec3{1, 1, 1};
          // A zero scale would shrink the button to nothing at the end of the press, so full size
          // is used and remembered instead.
          if (bb->localScaleDefault == engine::Vec3{}) bb->localScaleDefault = {1, 1, 1};
          return bb->localScaleDefault;
        },
        [self, callback, e] {
          MonoMouseOnTriggerEnterButton* bb = self.Get();
          if (!bb) return;
          if (bb->coll && !bb->alwaysPressed) Show(bb->spritePressed, false);
          // Comes last because the callback may destroy the button or set it up anew.
          if (callback) callback(e);
        });
  };
}

void MonoMouseOnTriggerEnterButton::SetActionOnTriggerStay2D(std::function<void(engine::Entity)> callback) {
  engine::Ref<MonoMouseOnTriggerEnterButton> self = this;
  // Unlike the press action, this one plays no animation and calls back at once. The collider is
  // off during the call and comes back a frame later, so the button works again without help from
  // the screen.
  actionOnTriggerStay2D = [self, callback = std::move(callback)](engine::Entity e) {
    MonoMouseOnTriggerEnterButton* b = self.Get();
    if (!b) return;
    if (b->coll) b->coll->SetEnabled(false);
    if (callback) callback(e);
    // Tested again because the callback may have destroyed the button.
    if (b->Alive() && b->coll) ReenableNextFrame(b->coll, b->gameObject->GetLayer());
  };
}

void MonoMouseOnTriggerEnterButton::OnTriggerEnter2D(engine::GameObject* other) {
  auto* sensor = other ? other->GetComponent<MonoMouseSensor>() : nullptr;
  // Only the finger's sensor counts; other bodies that enter the collider are ignored.
  if (!sensor) return;
  // Entering does not run anything by itself. Both actions go to the controller along with the
  // priority flag.
  if (ActorMouseController* c = sensor->actorMouseController.Get()) c->Offer(action, actionOnTriggerStay2D, onHighPriority);
}

// ---- plain touch trigger ----------------------------------------------------------

void MonoMouseOnTriggerEnter::Configure(const nlohmann::json& j) { onHighPriority = j.value("onHighPriority", onHighPriority); }

void MonoMouseOnTriggerEnter::Awake() {
  if (!coll) coll = gameObject->GetComponent<engine::BoxCollider2D>();
}

EntityAction MonoMouseOnTriggerEnter::Guarded(std::function<void(engine::Entity)> callback) {
  engine::Ref<MonoMouseOnTriggerEnter> self = this;
  return [self, callback = std::move(callback)](engine::Entity e) {
    MonoMouseOnTriggerEnter* t = self.Get();
    if (!t) return;
    // Taken before the callback, so the collider switched off here is the one switched on again,
    // even if the callback gives the trigger another.
    engine::Ref<engine::BoxCollider2D> c = t->coll;
    if (c) c->SetEnabled(false);
    if (callback) callback(e);
    if (t->Alive() && c) ReenableNextFrame(c, t->gameObject->GetLayer());
  };
}

// Both setters share the same wrapper, so either action switches the collider off for the call and
// has it enabled again a frame later.
void MonoMouseOnTriggerEnter::SetAction(std::function<void(engine::Entity)> callback) { action = Guarded(std::move(callback)); }

void MonoMouseOnTriggerEnter::SetActionOnTriggerStay2D(std::function<void(engine::Entity)> callback) {
  actionOnTriggerStay2D = Guarded(std::move(callback));
}

void MonoMouseOnTriggerEnter::OnTriggerEnter2D(engine::GameObject* other) {
  auto* sensor = other ? other->GetComponent<MonoMouseSensor>() : nullptr;
  if (!sensor) return;
  if (ActorMouseController* c = sensor->actorMouseController.Get()) c->Offer(action, actionOnTriggerStay2D, onHighPriority);
}

// ---- button list -------------------------------------------------------------------

void MonoListButton::Configure(const nlohmann::json& j) {
  offOnSetup = j.value("offOnSetup", offOnSetup);
  names_ = viewholders::Names(j, "buttonList");
}

void MonoListButton::Awake() {
  // A list filled from code is kept; the names from the data serve only when it is empty.
  if (buttonList.empty() && !names_.empty())
    buttonList = viewholders::ResolveComponents<MonoMouseOnTriggerEnterButton>(gameObject, names_);
  if (offOnSetup) ShowAll(false);
}

void MonoListButton::ShowAll(bool b) {
  // Switches whole objects on or off, not just their colliders. Buttons that no longer exist are
  // skipped.
  for (auto& r : buttonList)
    if (MonoMouseOnTriggerEnterButton* btn = r.Get()) btn->gameObject->SetActive(b);
}

// ---- UI-image triggers ---------------------------------------------------------------

namespace {
// The trigger taken by the last Down, waiting for Up. It is weak so that a pending press does not
// keep a component in memory, and there is one slot, so a new Down replaces the old press.
std::weak_ptr<engine::ObjComponent> pointerPressed;

// The image a UI trigger answers through: its own object's sprite.
engine::Sprite* ImageOf(engine::ObjComponent* c) { return c->gameObject ? c->gameObject->GetComponent<engine::Sprite>() : nullptr; }

bool Hit(engine::ObjComponent* c, engine::Vec2 p) {
  engine::Sprite* s = ImageOf(c);
  if (!s || !s->visible || !c->gameObject->ActiveInHierarchy()) return false;
  engine::Vec3 at = c->gameObject->Position();
  engine::Vec3 sc = c->gameObject->LossyScale();
  // Half extents in world units. The scale is taken without its sign, so mirrored images can be
  // hit too: size 2 x 1 at scale (-1.5, 1.5) gives hw = 1.5 and hh = 0.75. Rotation is not taken
  // into account, and the edges count as inside.
  float hw = s->size.x * std::abs(sc.x) / 2, hh = s->size.y * std::abs(sc.y) / 2;
  return p.x >= at.x - hw && p.x <= at.x + hw && p.y >= at.y - hh && p.y <= at.y + hh;
}
}  // namespace

void UIPointer::Down(engine::Vec2 p) {
  pointerPressed.reset();
  int best = 0;
  for (auto& s : engine::SceneManager::Get().Scenes())
    s->ForEachObject([&](engine::GameObject& o) {
      if (o.Destroyed()) return;
      for (auto& c : o.Components()) {
        // Answers() is not asked here, so a locked trigger still takes the press away from the
        // images beneath it.
        if (!dynamic_cast<PointerTarget*>(c.get()) || !Hit(c.get(), p)) continue;
        int order = ImageOf(c.get())->order;
        // The first hit is taken whatever its order, even a negative one. After that the highest
        // order wins, and on a tie the one visited later: orders 3, 5, 5 give the second 5.
        if (pointerPressed.expired() || order >= best) {
          pointerPressed = c;
          best = order;
        }
      }
    });
}

void UIPointer::Up() {
  auto c = pointerPressed.lock();
  // Emptied before the handler runs, so one press is delivered at most once. Up takes no position,
  // so the release counts wherever the pointer is by then.
  pointerPressed.reset();
  if (!c || !c->Alive()) return;
  if (auto* t = dynamic_cast<PointerTarget*>(c.get())) t->OnPointerUp();
}

// ---- what scripts may press -----------------------------------------------------------

namespace {

// What a tap reaches, as UIPointer and the finger's sensor find it: UI images that would
// take the press, and collider buttons on the live input layer, at their centres.
engine::Touchables::View TouchablesNow() {
  engine::Touchables::View view{LiveInputLayer::curLayerPhysicsString, {}};
  // The sensor keeps its own layer (0) when the live name is unknown.
  const int live = LiveInputLayer::curLayerPhysics >= 0 ? LiveInputLayer::curLayerPhysics : 0;
  for (auto& s : engine::SceneManager::Get().Scenes())
    s->ForEachObject([&](engine::GameObject& o) {
      if (o.Destroyed() || !o.ActiveInHierarchy()) return;
      for (auto& c : o.Components()) {
        engine::ObjComponent* comp = c.get();
        if (!comp->Alive()) continue;
        if (dynamic_cast<MonoMouseOnTriggerEnterButton*>(comp) || dynamic_cast<MonoMouseOnTriggerEnter*>(comp)) {
          auto* coll = o.GetComponent<engine::BoxCollider2D>();
          // A collider that is out of the physics world or on another layer cannot be met by the
          // sensor. The loop goes on, since another component of the object may still answer.
          if (!coll || !coll->InWorld() || coll->CollisionLayer() != live) continue;
          // The bounds are used because a collider's centre can differ from its object's position.
          const engine::Vec3 at = coll->WorldBounds().center;
          view.items.push_back({o.name, {at.x, at.y}});
          // One entry per object is enough, however many of its components would answer.
          break;
        }
        if (auto* t = dynamic_cast<PointerTarget*>(comp); t && t->Answers()) {
          const engine::Sprite* img = ImageOf(comp);
          if (!img || !img->visible) continue;
          const engine::Vec3 at = o.Position();
          view.items.push_back({o.name, {at.x, at.y}});
          break;
        }
      }
    });
  return view;
}

// Registers two uses of the same list during static initialisation: the view for scripts and a
// state dump. Both build it anew when asked, so positions are current.
const bool touchablesRegistered = [] {
  engine::Touchables::Register(TouchablesNow);
  engine::StateDump::Register("touchables", [] {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& t : TouchablesNow().items) list.push_back({{"name", t.name}, {"x", t.position.x}, {"y", t.position.y}});
    return list;
  });
  return true;
}();

}  // namespace

void MonoTriggerUI::Configure(const nlohmann::json& j) {
  // Reads the other way round from its name: while enableButton is true, OnPointerUp of the tap
  // trigger ignores the press.
  enableButton = j.value("enableButton", enableButton);
  names_ = j;
}

void MonoTriggerUI::Awake() { imageUnavailableButton = ResolveGo(gameObject, names_, "imageUnavailableButton"); }

void MonoTriggerUI::SetAction(bool enable, std::function<void()> newAction) {
  if (!enable) {
    ShowObject(imageUnavailableButton, true);
    enableButton = true;
    action = nullptr;
    // Counted, not just flagged, so a press whose animation is still running can tell that the
    // trigger was disarmed in between.
    ++disarms_;
  } else {
    ShowObject(imageUnavailableButton, false);
    action = std::move(newAction);
  }
}

void MonoTriggerUI::InteractableOff() {
  enableButton = true;
  action = nullptr;
  ++disarms_;
}

void MonoTriggerUI_TapToImage::Awake() {
  // The base resolves imageUnavailableButton, which SetAction shows and hides.
  MonoTriggerUI::Awake();
  image = ResolveComp<engine::Sprite>(gameObject, names_, "image");
  textButton = ResolveComp<engine::TextMesh>(gameObject, names_, "textButton");
  if (!trToResize) trToResize = ResolveGo(gameObject, names_, "trToResize");
  if (!trToResize) trToResize = gameObject;
  localScaleDefault = trToResize->transform.localScale;
}

void MonoTriggerUI_TapToImage::OnPointerUp() {
  if (enableButton) return;
  // Locks the trigger until the animation ends. A second press in between would read a
  // half-changed scale as the resting one.
  enableButton = true;
  engine::GameObject* tr = trToResize.Get();
  if (!tr) {
    enableButton = false;
    return;
  }
  // Read again at each press, so a scale changed since Awake is the one returned to.
  localScaleDefault = tr->transform.localScale;
  engine::Ref<MonoTriggerUI_TapToImage> self = this;
  engine::Vec3 rest = localScaleDefault;
  const uint32_t disarmsAtPress = disarms_;
  ButtonPress::Run(
      tr, [rest] { return rest; },
      [self, disarmsAtPress] {
        MonoTriggerUI_TapToImage* t = self.Get();
        if (!t) return;
        // An action serves one press. It is moved out and cleared before the call, so a new one
        // set from within the action is not wiped afterwards.
        auto a = std::move(t->action);
        t->action = nullptr;
        if (a) a();
        // A trigger disarmed since the press (by its own action, or by a
        // neighbour's) stays locked, as the disarm meant.
        if (MonoTriggerUI_TapToImage* still = self.Get(); still && still->disarms_ == disarmsAtPress)
          still->enableButton = false;
      });
}

void MonoTriggerUINew::Configure(const nlohmann::json& j) { names_ = j; }

void MonoTriggerUINew::Awake() { imageUnavailableButton = ResolveGo(gameObject, names_, "imageUnavailableButton"); }

void MonoTriggerUI_TapToImage_OnLayer::Configure(const nlohmann::json& j) {
  MonoTriggerUINew::Configure(j);
  workLayer = j.value("workLayer", workLayer);
}

void MonoTriggerUI_TapToImage_OnLayer::Awake() {
  // The base resolves imageUnavailableButton; the references below belong to this kind alone.
  MonoTriggerUINew::Awake();
  imageTrigger = ResolveComp<engine::Sprite>(gameObject, names_, "imageTrigger");
  textButton = ResolveComp<engine::TextMesh>(gameObject, names_, "textButton");
  if (!trToResize) trToResize = ResolveGo(gameObject, names_, "trToResize");
  if (!trToResize) trToResize = gameObject;
  localScaleDefault = trToResize->transform.localScale;
}

bool MonoTriggerUI_TapToImage_OnLayer::Answers() const {
  // These are the conditions OnPointerUp checks, apart from its resize target. Keep the two in
  // step, or the list of touchables will offer presses that do nothing.
  ActorMouseController* c = LiveInputLayer::controller.Get();
  return c && c->curLayerPhysicsString == workLayer && action && !boolWaitResize;
}

void MonoTriggerUI_TapToImage_OnLayer::OnPointerUp() {
  ActorMouseController* c = LiveInputLayer::controller.Get();
  // The trigger works only while the controller's current layer name equals workLayer, so the same
  // image can stay visible under another screen without reacting.
  if (!c || c->curLayerPhysicsString != workLayer || !action || boolWaitResize) return;
  engine::GameObject* tr = trToResize.Get();
  if (!tr) return;
  // Blocks further presses during the animation, which also keeps the scale read below a resting
  // one.
  boolWaitResize = true;
  localScaleDefault = tr->transform.localScale;
  engine::Vec3 rest = localScaleDefault;
  engine::Ref<MonoTriggerUI_TapToImage_OnLayer> self = this;
  ButtonPress::Run(
      tr, [rest] { return rest; },
      [self] {
        MonoTriggerUI_TapToImage_OnLayer* t = self.Get();
        if (!t) return;
        // Used up by this press: the trigger stays silent until an action is set again, which the
        // action itself may do because the member is cleared before the call.
        auto a = std::move(t->action);
        t->action = nullptr;
        if (a) a();
        t->boolWaitResize = false;
      });
}

// ---- contact relays ----------------------------------------------------------------

void MonoOnTriggerEnter::Configure(const nlohmann::json& j) {
  offTrigger = j.value("offTrigger", offTrigger);
  localScaleDefault = Vec3At(j, "localScaleDefault", localScaleDefault);
}

void MonoOnTriggerEnter::Awake() {
  if (!trToResize) trToResize = gameObject;
  coll = gameObject->GetComponent<engine::BoxCollider2D>();
  localScaleDefault = trToResize->transform.localScale;
}

void MonoOnTriggerEnter::OnTriggerEnter2D(engine::GameObject* other) {
  // offTrigger mutes the relay without touching the collider.
  if (offTrigger || !other) return;
  if (other->GetComponent<MonoMouseSensor>()) return;  // touches are not contacts
  // The action is not used up, so it runs again on every new contact.
  if (action) action();
}

void MonoOnCollEnter::Awake() {
  if (!trToResize) trToResize = gameObject;
  coll = gameObject->GetComponent<engine::BoxCollider2D>();
  localScaleDefault = trToResize->transform.localScale;
}

void MonoOnCollEnter::OnCollisionEnter2D(engine::GameObject* other) {
  if (!other) return;
  auto* actor = other->GetComponent<engine::Actor>();
  // Only the id is compared: the target may have been re-created in the same slot.
  if (actor && actor->entity.id == entTarget.id && action) action(actor->entity);
}

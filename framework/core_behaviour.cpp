/*
 * Runs a priority list of states per entity, where a later place in the list means a higher
 * priority. Each tick walks the list from the top down to the active state, notices finished
 * bodies and starts the triggers whose layer is the current one. A request looks up a state by
 * name, checks its gate against the request and the current layer, takes over from the active
 * state, may switch the current layer and then starts the body. The current physics and UI layers
 * are shared by all entities, so one grant can open or close gates elsewhere. Entities with
 * nothing to do are marked idle and skipped until something they depend on changes.
 */
#include "framework/core_behaviour.h"

#include <iterator>

#include "engine/log.h"
#include "framework/helper_routine.h"

namespace Core {

using engine::World;

const char* ToString(EnumNameBeh name) {
  // An entry's position is the enum's numeric value, so both must keep the same order; a value
  // outside the table gives "?".
  static const char* const names[] = {
      "None", "starter", "hit", "wait", "Work", "Win", "Timer", "Build", "Destroyed", "Birth", "Tap", "Attack",
      "EndAttack", "Bonus", "Auto", "SceneSubRemoveAdd", "idle", "Walk", "move", "MoveTo", "Zevanie",
      "Tooltip_stepShop", "Online", "OnOpen", "step00", "step01", "step02", "step03", "UItap", "UIswipe",
      "UI_button", "UI_ButtonCancel", "UI_buttonBuy", "UI_buttons"};
  auto i = static_cast<size_t>(name);
  return i < std::size(names) ? names[i] : "?";
}

const char* ToString(EnumInputType t) {
  switch (t) {
    case EnumInputType::none: return "none";
    case EnumInputType::tap: return "tap";
    case EnumInputType::swipe: return "swipe";
  }
  return "?";
}

namespace {

ComponentAI* Machine(Entity e) {
  auto& w = World::Get();
  return w.Has<ComponentAI>(e) ? &w.GetComp<ComponentAI>(e) : nullptr;
}

bool Running(const RoutineHandle& h) { return h.IsRunning(); }

// Null when the index lies outside the list, as with an empty list whose index is 0.
Behaviour* Active(ComponentAI& c) {
  if (c.indexActiveBeh < 0 || c.indexActiveBeh >= static_cast<int32_t>(c.arrBeh.size())) return nullptr;
  return c.arrBeh[c.indexActiveBeh].get();
}

// The first state of that name and kind; an absent name or the wrong kind is a
// caller's mistake, logged, and nothing changes.
Behaviour* Lookup(Entity e, EnumNameBeh name, TypeBehavior kind, int& index) {
  index = -1;
  ComponentAI* c = Machine(e);
  if (!c) {
    engine::Log().error("Core request {}: entity {} has no behaviour machine", ToString(name), e.id);
    return nullptr;
  }
  for (size_t k = 0; k < c->arrBeh.size(); ++k) {
    Behaviour* s = c->arrBeh[k].get();
    if (s->statBeh.nameBeh != name) continue;
    if (s->typeBehavior != kind) {
      engine::Log().error("Core request {}: entity {} holds it as the other kind of state", ToString(name), e.id);
      return nullptr;
    }
    index = static_cast<int>(k);
    // The found state is published before the gate and the hand-over are checked, so a refused
    // request still replaces this pointer.
    if (kind == TypeBehavior::physics) HelperProcessorAI::beh = static_cast<Beh*>(s);
    else HelperProcessorAI::behUI = static_cast<BehUI*>(s);
    return s;
  }
  engine::Log().error("Core request {}: not in the list of entity {}", ToString(name), e.id);
  return nullptr;
}

// Both layer fields of the request must equal the state's own, and the state's layer must be none
// or the current one. A state going from A to B is granted only to a request naming A and B while
// A is current.
bool PhysicsGate(const WorkPhysics& g, const WorkPhysics& w) {
  return g.nameLayerPhysics == w.nameLayerPhysics && g.newNameLayerPhysics == w.newNameLayerPhysics &&
         (g.nameLayerPhysics == EnumLayerPhysics::none || g.nameLayerPhysics == CurrentLayerApp::EnumLayerPhysics);
}

// Either field matching is enough here.
bool UIGate(const WorkUI& g, const WorkUI& w) {
  return (g.nameLayerUI == w.nameLayerUI || g.newNameLayerUI == w.newNameLayerUI) &&
         (g.nameLayerUI == EnumLayerUI::UI_none || g.nameLayerUI == CurrentLayerApp::DataUI);
}

// Steps 1 to 5 of the hand-over; steps done before a refusal stay done.
bool HandOver(Entity e, ComponentAI& c, int i, Behaviour& s) {
  // A state can't be restarted while its body runs, and a lower one can't displace a higher: with
  // state 2 active, a request for state 1 is refused even if the body of 2 has ended but Serve
  // hasn't yet reset the index.
  if (Running(s.handleBehaviour) || i < c.indexActiveBeh) return false;
  if (s.trigger && Running(s.handleTrigger)) s.handleTrigger.Stop();
  if (Behaviour* a = Active(c); a && Running(a->handleBehaviour)) {
    // A state without a kill predicate is never interrupted.
    if (!a->killBehaviour || !a->killBehaviour(e)) return false;
  }
  // The walk uses an 8-bit counter: lists never hold 256 states (AddBehaviour).
  for (uint8_t k = 0; k < static_cast<uint8_t>(i); ++k) {
    Behaviour& low = *c.arrBeh[k];
    if (low.trigger && Running(low.handleTrigger)) low.handleTrigger.Stop();
    for (auto& h : low.soRoutines)
      if (Running(h)) {
        h.Stop();
        low.onWorking = false;
      }
  }
  // From here Serve sees the state as working and watches its body; clearing idle makes the next
  // Tick look at the entity again.
  c.indexActiveBeh = i;
  s.onWorking = true;
  c.idle = false;
  return true;
}

bool GrantPhysics(Entity e, EnumNameBeh name, const WorkPhysics& w, Beh*& out) {
  int i = -1;
  auto* s = static_cast<Beh*>(Lookup(e, name, TypeBehavior::physics, i));
  if (!s || !PhysicsGate(s->workPhysicsesWork, w)) return false;
  if (!HandOver(e, *Machine(e), i, *s)) return false;
  // The layer changes only after the hand-over succeeded, and before the body is started; none
  // leaves it as it is.
  if (w.newNameLayerPhysics != EnumLayerPhysics::none) CurrentLayerApp::EnumLayerPhysics = w.newNameLayerPhysics;
  out = s;
  return true;
}

bool GrantUI(Entity e, EnumNameBeh name, const WorkUI& w, BehUI*& out) {
  int i = -1;
  auto* s = static_cast<BehUI*>(Lookup(e, name, TypeBehavior::ui, i));
  if (!s || !UIGate(s->selfStartWorkUI, w)) return false;
  if (!HandOver(e, *Machine(e), i, *s)) return false;
  // The request's value, which may differ from the state's own.
  if (w.newNameLayerUI != EnumLayerUI::UI_none) CurrentLayerApp::DataUI = w.newNameLayerUI;
  out = s;
  return true;
}

// Returns true even if no body was started, because the state has already been granted; a later
// Serve then finds it working without a running body and resets the index.
bool StartPhysicsBody(Entity e, Beh& s, EntitySet ents) {
  engine::Layer* l = World::Get().LayerOf(e);
  if (l && s.behRoutine) s.handleBehaviour = l->Run(s.behRoutine(std::move(ents)));
  return true;
}

}  // namespace

// ---- processor ---------------------------------------------------------------

ProcessorAI::ProcessorAI() {
  Require<ComponentAI>();
  Inst = this;
}

ProcessorAI::~ProcessorAI() {
  // A processor created later may have taken over Inst, which must then stay.
  if (Inst == this) Inst = nullptr;
}

void ProcessorAI::OnAdd(std::span<const Entity> entities) {
  for (Entity e : entities) {
    // Tick indexes the flags by entity id without a range check, so they must be grown here first.
    if (e.id >= ended_->raised.size()) ended_->raised.resize(e.id + 1, 0);
    ComponentAI& c = World::Get().GetComp<ComponentAI>(e);
    c.idle = false;
    for (auto& s : c.arrBeh) {
      s->soRoutines.clear();
      s->onWorking = false;
      s->continue_ = false;
    }
    c.indexActiveBeh = 0;
  }
}

void ProcessorAI::OnRemove(std::span<const Entity> entities) {
  for (Entity e : entities) {
    ComponentAI& c = World::Get().GetComp<ComponentAI>(e);
    for (auto& s : c.arrBeh) {
      if (s->trigger) s->handleTrigger.Stop();
      s->handleBehaviour.Stop();
      for (auto& h : s->soRoutines) h.Stop();
    }
  }
}

void ProcessorAI::Tick() {
  auto& w = World::Get();
  auto& store = w.StorageOf<ComponentAI>();
  auto& raised = ended_->raised;
  for (size_t i = 0; i < source.size(); ++i) {
    Entity e = source[i];
    if (!w.IsAlive(e)) continue;
    // Skipping needs an unraised flag and an unchanged snapshot: active index, list address and
    // size, and both layers. Changing any of these brings the entity back into the pass.
    ComponentAI& c = store.At(e.id);
    if (c.idle && !raised[e.id] && c.idleIndex == c.indexActiveBeh && c.idleList == c.arrBeh.data() &&
        c.idleSize == c.arrBeh.size() && c.idlePhysics == CurrentLayerApp::EnumLayerPhysics &&
        c.idleUI == CurrentLayerApp::DataUI)
      continue;  // the pass would find nothing to do
    Serve(e, c);
    Settle(e, c);
  }
}

// Decides after a pass whether the entity may be skipped from now on. Every early return leaves
// idle false, so the next Tick serves it again.
void ProcessorAI::Settle(Entity e, ComponentAI& c) {
  c.idle = false;
  if (e.id >= ended_->raised.size() || !World::Get().IsAlive(e)) return;
  // Cleared before the watches are set, so that a flag raised after this point survives until the
  // next Tick.
  ended_->raised[e.id] = 0;
  auto watch = [&](const RoutineHandle& h) { return h.Watch(ended_, e.id); };
  // The same tests as Serve, asking only whether one of them would act.
  for (int32_t j = static_cast<int32_t>(c.arrBeh.size()) - 1; j >= c.indexActiveBeh && j >= 0; --j) {
    Behaviour& s = *c.arrBeh[j];
    if (s.onWorking) {
      if (!Running(s.handleBehaviour) || !watch(s.handleBehaviour)) return;
      continue;
    }
    if (!s.trigger) continue;
    if (Running(s.handleTrigger)) {
      // A routine that can't be watched could end unnoticed, so the entity stays in the pass.
      if (!watch(s.handleTrigger)) return;
      continue;
    }
    bool open = s.typeBehavior == TypeBehavior::physics
                    ? static_cast<Beh&>(s).workPhysicsesWork.nameLayerPhysics == CurrentLayerApp::EnumLayerPhysics
                    : static_cast<BehUI&>(s).selfStartWorkUI.nameLayerUI == CurrentLayerApp::DataUI;
    // An open gate with no running trigger means that Serve would start one on its next pass.
    if (open) return;
  }
  c.idle = true;
  c.idleIndex = c.indexActiveBeh;
  c.idleList = c.arrBeh.data();
  c.idleSize = c.arrBeh.size();
  c.idlePhysics = CurrentLayerApp::EnumLayerPhysics;
  c.idleUI = CurrentLayerApp::DataUI;
}

// The loop reads the active index anew at each step. With five states and state 2 active it visits
// 4, 3 and 2; if the body of 2 has ended, the index drops to 0 and the same pass goes on to 1 and
// 0.
void ProcessorAI::Serve(Entity, ComponentAI& c) {
  for (int32_t j = static_cast<int32_t>(c.arrBeh.size()) - 1; j >= c.indexActiveBeh && j >= 0; --j) {
    Behaviour& s = *c.arrBeh[j];
    if (s.onWorking) {
      if (!Running(s.handleBehaviour)) {
        c.indexActiveBeh = 0;
        s.onWorking = false;
        // Erasing while walking downwards keeps the places still to be visited valid; the
        // reference to the state may dangle afterwards, so nothing may use it before the next
        // step.
        if (s.statBeh.onepunchBeh) c.arrBeh.erase(c.arrBeh.begin() + j);
      }
      continue;
    }
    if (!s.trigger || Running(s.handleTrigger)) continue;
    // Plain equality: a gate naming none starts its trigger only while the layer is none.
    bool open = s.typeBehavior == TypeBehavior::physics
                    ? static_cast<Beh&>(s).workPhysicsesWork.nameLayerPhysics == CurrentLayerApp::EnumLayerPhysics
                    : static_cast<BehUI&>(s).selfStartWorkUI.nameLayerUI == CurrentLayerApp::DataUI;
    // Triggers run on the processor's layer, while bodies run on the layer of their entity. A
    // trigger that has ended is started again while its gate is open.
    if (open) s.handleTrigger = layer->Run(s.trigger(s.statBeh.nameBeh));
  }
}

// ---- requests ------------------------------------------------------------------

bool HelperProcessorAI::wait_for_the_behavior_to_complete(Entity) { return false; }

bool HelperProcessorAI::quick_stop(Entity e) {
  StopThisBeh(e);
  return true;
}

// Appending gives the new state the highest priority. The kind is set here because Lookup, Serve
// and Settle choose their casts by it; the pointer must not be null.
void HelperProcessorAI::AddBehaviour(ComponentAI& cAI, std::shared_ptr<Beh> newBeh) {
  if (cAI.arrBeh.size() >= kMaxStates) {
    engine::Log().error("AddBehaviour: too many states, {} dropped", ToString(newBeh->statBeh.nameBeh));
    return;
  }
  newBeh->typeBehavior = TypeBehavior::physics;
  newBeh->anyEnts = {};
  cAI.arrBeh.push_back(std::move(newBeh));
  cAI.idle = false;
}

void HelperProcessorAI::AddBehaviourUI(ComponentAI& cAI, std::shared_ptr<BehUI> newBehUI) {
  if (cAI.arrBeh.size() >= kMaxStates) {
    engine::Log().error("AddBehaviourUI: too many states, {} dropped", ToString(newBehUI->statBeh.nameBeh));
    return;
  }
  newBehUI->typeBehavior = TypeBehavior::ui;
  cAI.arrBeh.push_back(std::move(newBehUI));
  cAI.idle = false;
}

bool HelperProcessorAI::EnableBehaviour(Entity entity, EnumNameBeh name, WorkPhysics workPhysics) {
  Beh* s = nullptr;
  if (!GrantPhysics(entity, name, workPhysics, s)) return false;
  return StartPhysicsBody(entity, *s, s->anyEnts);
}

// The given set goes to this run of the body only; the state's stored anyEnts stays unchanged.
bool HelperProcessorAI::EnableBehaviour(Entity entity, EnumNameBeh name, WorkPhysics workPhysics, EntitySet anyEnts) {
  Beh* s = nullptr;
  if (!GrantPhysics(entity, name, workPhysics, s)) return false;
  return StartPhysicsBody(entity, *s, std::move(anyEnts));
}

bool HelperProcessorAI::EnableBehaviourUI(Entity entity, EnumNameBeh name, EnumInputType buttonType,
                                          EnumInputTypeDetails buttonTypeDetails, WorkUI workUI) {
  BehUI* s = nullptr;
  if (!GrantUI(entity, name, workUI, s)) return false;
  engine::Layer* l = World::Get().LayerOf(entity);
  if (l && s->behRoutineUI) s->handleBehaviour = l->Run(s->behRoutineUI(buttonType, buttonTypeDetails));
  return true;
}

// More than a query: on success the state becomes active and the layer may change, but no body is
// started. Unless the caller starts one in handleBehaviour, the next Serve to visit the state ends
// it.
bool HelperProcessorAI::CheckOnBehaviour(Entity entity, EnumNameBeh name, WorkPhysics workPhysics) {
  Beh* s = nullptr;
  return GrantPhysics(entity, name, workPhysics, s);
}

bool HelperProcessorAI::CheckOnBehaviourUI(Entity entity, EnumNameBeh name, WorkUI workUI) {
  BehUI* s = nullptr;
  return GrantUI(entity, name, workUI, s);
}

// Skips the name lookup and the layer gates. The index must be the place of this very state in the
// list, which isn't checked.
bool HelperProcessorAI::CheckRunNewBehaviour(Entity entity, int index, Behaviour& state) {
  ComponentAI* c = Machine(entity);
  if (!c || index < 0 || index >= static_cast<int>(c->arrBeh.size())) return false;
  return HandOver(entity, *c, index, state);
}

// Finds the first state of that name, of either kind. Unlike Lookup it logs nothing and leaves the
// published pointers alone.
bool HelperProcessorAI::GetBehaviour(Entity entity, EnumNameBeh name, Behaviour*& state, int& index) {
  state = nullptr;
  index = -1;
  ComponentAI* c = Machine(entity);
  if (!c) return false;
  for (size_t k = 0; k < c->arrBeh.size(); ++k)
    if (c->arrBeh[k]->statBeh.nameBeh == name) {
      state = c->arrBeh[k].get();
      index = static_cast<int>(k);
      return true;
    }
  return false;
}

// Gives -1 when the entity has no machine or no state of that name.
int HelperProcessorAI::GetNumBehaviour(Entity entity, EnumNameBeh name) {
  Behaviour* s = nullptr;
  int i = -1;
  GetBehaviour(entity, name, s, i);
  return i;
}

bool HelperProcessorAI::IsAnyRunningBehaviour(Entity entity) {
  ComponentAI* c = Machine(entity);
  Behaviour* a = c ? Active(*c) : nullptr;
  return a && Running(a->handleBehaviour);
}

bool HelperProcessorAI::IsRunningBehaviour(Entity entity, EnumNameBeh name) {
  ComponentAI* c = Machine(entity);
  Behaviour* a = c ? Active(*c) : nullptr;
  return a && a->statBeh.nameBeh == name && Running(a->handleBehaviour);
}

// Stops the body alone; the working mark and the active index stay until Serve notices the end.
void HelperProcessorAI::StopThisBeh(Entity entity) {
  ComponentAI* c = Machine(entity);
  if (Behaviour* a = c ? Active(*c) : nullptr) a->handleBehaviour.Stop();
}

RoutineHandle HelperProcessorAI::CoreWaitTrue(engine::Layer* layerCore, std::function<bool()> func) {
  return HelperRoutine::WaitTrue(layerCore, std::move(func));
}

}  // namespace Core

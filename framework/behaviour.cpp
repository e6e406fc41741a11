/*
 * Runs actors as lists of prioritised states, where a higher index outranks a lower one. On
 * joining, a list gets Pause and Restart at its end and default kill predicates, and the body of
 * state 0 runs once as the starter. After that a tick walks the list from the top down to the
 * active index: triggers are started, requests made through EnableBehaviour become running bodies,
 * and finished bodies hand control back to index 0. stepBeh carries a state through that cycle. A
 * second look after the walk decides whether the actor can be skipped until something wakes it.
 */
#include "framework/behaviour.h"

#include "engine/log.h"

using engine::World;

const EqualityEnumAI EqualityEnumAI::Default{};

const char* ToString(EnumAI name) {
  // Indexed by the enum's numeric value, so the order must match EnumAI entry for entry. A
  // negative value turns into a huge index in the cast and also yields "?".
  static const char* const names[] = {
      "None", "Starter", "hit", "Wait", "Work", "Pause", "Restart", "Remove", "Win", "timer", "Build",
      "Destroyed", "Birth", "Tap", "Attack", "EndAttack", "Bonus", "Auto", "sceneSubRemoveAdd", "idle", "Walk",
      "Move", "MoveTo", "Zevanie", "Tooltip_stepShop", "online", "OnOpen", "step00", "step01", "step02",
      "step03", "step_Location03_Inferno", "repeat", "onButton", "OnBunner", "onLogin", "onPlay",
      "firebase_SaveLoadUnit", "firebase_LoadRandomEnemy", "firebase_LoadLeaderboard",
      "actualizationSelfDataBase", "firebase_LoadAttackers"};
  auto i = static_cast<size_t>(name);
  return i < std::size(names) ? names[i] : "?";
}

namespace {

ComponentAI* Machine(Entity e) {
  auto& w = World::Get();
  return w.Has<ComponentAI>(e) ? &w.GetComp<ComponentAI>(e) : nullptr;
}

// Holds as long as the entity lives.
Routine PauseRoutine(Entity e) {
  while (World::Get().IsAlive(e)) co_await engine::NextFrame{};
}

// Ends after one frame. Serve then sets the active index back to 0, which opens the whole list to
// triggers again.
Routine RestartRoutine() { co_await engine::NextFrame{}; }

// Shared by every actor: created once.
const BodyFactory& PauseBody() {
  static const BodyFactory f = [](Entity e, Entity, BehAction) { return PauseRoutine(e); };
  return f;
}
const BodyFactory& RestartBody() {
  static const BodyFactory f = [](Entity, Entity, BehAction) { return RestartRoutine(); };
  return f;
}
// Pause's predicate: Serve asks the running state, not the requested one, so this lets Restart,
// the state above Pause, end a pause that would otherwise hold as long as the entity lives.
const KillPredicate& StopActiveAndAllow() {
  static const KillPredicate f = [](Entity e) {
    UtilsProcessor::StopThisBehOld(e);
    return true;
  };
  return f;
}

bool Running(const RoutineHandle& h) { return h.IsRunning(); }

Behaviour* Active(ComponentAI& c) {
  // Serve parks the index at the list size after Remove, so out of range means no state is active.
  if (c.indexActiveBeh < 0 || c.indexActiveBeh >= static_cast<int32_t>(c.arrBeh.size())) return nullptr;
  return c.arrBeh[c.indexActiveBeh].get();
}

int IndexOf(const ComponentAI& c, EnumAI name) {
  for (size_t k = 0; k < c.arrBeh.size(); ++k)
    if (c.arrBeh[k]->name == name) return static_cast<int>(k);
  return -1;
}

// A state before the active one, or the active one already requested or running, takes no request.
bool Takes(const ComponentAI& c, int i) {
  const int a = c.indexActiveBeh;
  // With index 2 active, a request for 1 is refused, one for 3 is taken, and one for 2 is taken
  // only while state 2 is back in onTrigger.
  return !(i < a || (i == a && c.arrBeh[static_cast<size_t>(i)]->stepBeh != BehStep::onTrigger));
}

}  // namespace

std::shared_ptr<Behaviour> MakeBehaviour(EnumAI name, BodyFactory body, TriggerFactory trigger, bool onepunch,
                                         KillPredicate kill) {
  auto b = std::make_shared<Behaviour>();
  b->name = name;
  b->behaviour = std::move(body);
  b->trigger = std::move(trigger);
  b->onepunchBeh = onepunch;
  b->killBehaviour = std::move(kill);
  return b;
}

ProcessorAI::ProcessorAI() {
  Require<ComponentAI>();
  use = this;
}

ProcessorAI::~ProcessorAI() {
  // A newer processor may have taken over the pointer already, and it must keep it.
  if (use == this) use = nullptr;
}

void ProcessorAI::OnAdd(std::span<const Entity> entities) {
  for (Entity e : entities) {
    // The end flags are indexed by entity id, so the table must reach this id before Tick or
    // Settle reads it.
    if (e.id >= ended_->raised.size()) ended_->raised.resize(e.id + 1, 0);
    ComponentAI& c = World::Get().GetComp<ComponentAI>(e);
    c.idle = false;
    if (c.joined) {
      // A second pass through here would append Pause and Restart again.
      engine::Log().error("ProcessorAI: entity {} joined twice; second join ignored", e.id);
      continue;
    }
    c.joined = true;
    auto pause = MakeBehaviour(EnumAI::Pause, PauseBody(), {}, false, StopActiveAndAllow());
    auto restart = MakeBehaviour(EnumAI::Restart, RestartBody());
    // Pushed last, so the two outrank the states the actor brought along, with Restart on top.
    c.arrBeh.push_back(std::move(pause));
    c.arrBeh.push_back(std::move(restart));
    for (auto& sp : c.arrBeh) {
      // A predicate given by the state's maker wins. The default is filled in only here, at the
      // join.
      if (sp->killBehaviour) continue;
      const EnumAI own = sp->name;
      // A running state is never interrupted by a request.
      sp->killBehaviour = [own](Entity ent) {
        ComponentAI* m = Machine(ent);
        if (!m) return true;
        Behaviour* a = Active(*m);
        return !a || !Running(a->handleBehaviour) || a->name != own;
      };
    }
    c.indexActiveBeh = 0;
    if (!Running(c.handleStarter)) {
      // The list cannot be empty here because Pause and Restart were just added.
      Behaviour& s0 = *c.arrBeh[0];
      c.handleStarter = layer->Run(s0.behaviour(e, s0.entAnother, {}));
    }
  }
}

void ProcessorAI::OnRemove(std::span<const Entity> entities) {
  for (Entity e : entities) {
    ComponentAI& c = World::Get().GetComp<ComponentAI>(e);
    for (auto& s : c.arrBeh) {
      if (s->trigger) s->handleTrigger.Stop();
      s->handleBehaviour.Stop();
    }
    // A starter left running would work on a removed actor.
    c.handleStarter.Stop();
  }
}

void ProcessorAI::Tick() {
  auto& w = World::Get();
  auto& store = w.StorageOf<ComponentAI>();
  auto& raised = ended_->raised;
  // Walks by index and reads the size anew each time, since the actor code called from Serve may
  // change the group.
  for (size_t i = 0; i < source.size(); ++i) {
    Entity e = source[i];
    if (!w.IsAlive(e)) continue;
    ComponentAI& c = store.At(e.id);
    // The list's buffer address and size are compared because arrBeh can be changed directly,
    // without AddBehaviour clearing the idle mark.
    if (c.idle && !raised[e.id] && c.idleIndex == c.indexActiveBeh && c.idleList == c.arrBeh.data() &&
        c.idleSize == c.arrBeh.size())
      continue;  // the pass would find nothing to do
    Serve(e, c);
    Settle(e, c);
  }
}

// Mirrors the branches of Serve: a branch that would act next time returns with idle still false,
// and one that waits on a routine must have that routine watched. A change to Serve's conditions
// needs the same change here, or actors will sleep through work.
void ProcessorAI::Settle(Entity e, ComponentAI& c) {
  c.idle = false;
  // Serve calls factories and predicates of the actor, which may have released the entity.
  if (e.id >= ended_->raised.size() || !World::Get().IsAlive(e)) return;
  // Cleared before the watches are set, so that an end reported from then on is not wiped out.
  ended_->raised[e.id] = 0;
  auto watch = [&](const RoutineHandle& h) { return h.Watch(ended_, e.id); };
  // The same tests as Serve, asking only whether one of them would act.
  if (Running(c.handleStarter)) {
    if (!watch(c.handleStarter)) return;
  } else {
    for (int32_t j = static_cast<int32_t>(c.arrBeh.size()) - 1; j >= c.indexActiveBeh && j >= 0; --j) {
      Behaviour& s = *c.arrBeh[j];
      switch (s.stepBeh) {
        case BehStep::onTrigger:
          if (!s.trigger) break;
          if (Running(s.handleTrigger)) {
            if (!watch(s.handleTrigger)) return;
          } else if (Running(s.handleBehaviour)) {
            if (!watch(s.handleBehaviour)) return;
          } else {
            return;
          }
          break;
        case BehStep::onSelf:
          return;
        case BehStep::endWorkBeh:
          // A finished one-punch state stays in this step, so its actor is not marked idle while
          // the walk reaches it.
          if (!Running(s.handleBehaviour) || !watch(s.handleBehaviour)) return;
          break;
      }
    }
  }
  c.idle = true;
  c.idleIndex = c.indexActiveBeh;
  c.idleList = c.arrBeh.data();
  c.idleSize = c.arrBeh.size();
}

void ProcessorAI::Serve(Entity e, ComponentAI& c) {
  if (Running(c.handleStarter)) return;  // not served at all while the starter runs
  // The bound is read again after every state. Starting state j lifts the active index and ends
  // the walk, unless an earlier state bears the same name; a finished body drops it to 0, so the
  // walk goes on to the bottom.
  for (int32_t j = static_cast<int32_t>(c.arrBeh.size()) - 1; j >= c.indexActiveBeh && j >= 0; --j) {
    Behaviour& s = *c.arrBeh[j];
    switch (s.stepBeh) {
      case BehStep::onTrigger:
        if (s.trigger && !Running(s.handleTrigger) && !Running(s.handleBehaviour))
          s.handleTrigger = layer->Run(s.trigger(e, s.name));
        break;
      case BehStep::onSelf: {
        if (s.trigger && Running(s.handleTrigger)) s.handleTrigger.Stop();
        Behaviour* a = Active(c);
        if (a && Running(a->handleBehaviour) && a->killBehaviour && !a->killBehaviour(e)) {
          // The running state refused, so the request is dropped, not queued; the caller has to
          // ask again.
          s.stepBeh = BehStep::onTrigger;
          break;
        }
        // Lower states lose their triggers and pending requests. With 1 and 3 both requested, 3 is
        // met first and the request for 1 is gone. This also rearms a one-punch state below.
        for (int32_t k = 0; k < j; ++k) {
          Behaviour& low = *c.arrBeh[k];
          if (Running(low.handleTrigger)) low.handleTrigger.Stop();
          low.stepBeh = BehStep::onTrigger;
        }
        int32_t first = j;
        // The active index names the first state with this name, the same one IndexOf would find.
        for (int32_t k = 0; k < static_cast<int32_t>(c.arrBeh.size()); ++k)
          if (c.arrBeh[k]->name == s.name) {
            first = k;
            break;
          }
        c.indexActiveBeh = first;
        s.handleBehaviour = layer->Run(s.behaviour(e, s.entAnother, s.action));
        c.previousBehWork = s.name;
        s.stepBeh = BehStep::endWorkBeh;
        break;
      }
      case BehStep::endWorkBeh:
        if (!Running(s.handleBehaviour)) {
          // A one-punch state stays in endWorkBeh, which keeps its trigger from being started
          // again.
          if (!s.onepunchBeh) s.stepBeh = BehStep::onTrigger;
          // After Remove the index equals the list size: the walk ends at once and Takes refuses
          // the states of the list, since their indices are all lower.
          c.indexActiveBeh = s.name == EnumAI::Remove ? static_cast<int32_t>(c.arrBeh.size()) : 0;
        }
        break;
    }
  }
}

void UtilsProcessor::AddBehaviour(ComponentAI& cAI, std::shared_ptr<Behaviour> newBeh) {
  // Leaves room for Pause and Restart. At 252 states one more fits (252 + 2 = 254); at 253 the new
  // one is dropped, so the joined list ends at 255.
  if (cAI.arrBeh.size() + 2 >= kMaxStates) {
    engine::Log().error("AddBehaviour: too many states, {} dropped", ToString(newBeh->name));
    return;
  }
  cAI.arrBeh.push_back(std::move(newBeh));
  cAI.idle = false;
}

void UtilsProcessor::EnableBehaviour(Entity entity, EnumAI nameBehaviour, Entity entAnother, BehAction action) {
  ComponentAI* c = Machine(entity);
  if (!c) {
    engine::Log().error("EnableBehaviour: entity {} has no behaviour machine", entity.id);
    return;
  }
  const int i = IndexOf(*c, nameBehaviour);
  if (i < 0) {
    engine::Log().error("EnableBehaviour: state {} is not in the list of entity {}", ToString(nameBehaviour), entity.id);
    return;
  }
  if (!Takes(*c, i)) return;
  Behaviour& s = *c->arrBeh[i];
  // An empty entity or action keeps the one from the previous accepted request. The body itself
  // starts in the next pass that serves the actor, not here.
  if (!entAnother.Empty()) s.entAnother = entAnother;
  if (action) s.action = std::move(action);
  s.stepBeh = BehStep::onSelf;
  c->idle = false;
}

int UtilsProcessor::GetNumBehaviour(Entity entity, EnumAI name) {
  ComponentAI* c = Machine(entity);
  if (!c) return -1;
  for (size_t k = 0; k < c->arrBeh.size(); ++k)
    if (c->arrBeh[k]->name == name) return static_cast<int>(k);
  return -1;
}

bool UtilsProcessor::IsAnyRunningBehaviour(Entity entity) {
  ComponentAI* c = Machine(entity);
  Behaviour* a = c ? Active(*c) : nullptr;
  return a && Running(a->handleBehaviour);
}

bool UtilsProcessor::TakesRequest(Entity entity, EnumAI name) {
  ComponentAI* c = Machine(entity);
  const int i = c ? IndexOf(*c, name) : -1;
  return i >= 0 && Takes(*c, i);
}

bool UtilsProcessor::IsRunningBehaviour(Entity entity, EnumAI name) {
  ComponentAI* c = Machine(entity);
  Behaviour* a = c ? Active(*c) : nullptr;
  return a && a->name == name && Running(a->handleBehaviour);
}

void UtilsProcessor::StopThisBehOld(Entity entity) {
  ComponentAI* c = Machine(entity);
  // Stops only the routine. The step and the active index stay as they are until Serve moves them.
  if (Behaviour* a = c ? Active(*c) : nullptr) a->handleBehaviour.Stop();
}

bool UtilsProcessor::CheckDontRunTwiceBeh(Entity entity, EnumAI name) {
  ComponentAI* c = Machine(entity);
  return c && c->previousBehWork == name;
}

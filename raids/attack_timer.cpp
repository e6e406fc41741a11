/*
 * Two states work against one saved number: the count-down lowers it by the frame time, and the
 * bonus state subtracts a won amount in one step. Each has a trigger that waits for its own value
 * to rise above 0 and then enables the state. Both values are reached through save::LiveAsset, so
 * the actor keeps no copy of them.
 */
#include "raids/attack_timer.h"

#include "app/save_live.h"
#include "app/save_records.h"
#include "engine/scene.h"
#include "framework/marks.h"
#include "islands/save_records_world.h"

TARVELLE_REGISTER_COMPONENT(ActorTimerAttack);

using engine::NextFrame;
using engine::WaitUntil;

namespace {

float& TimerAttack() { return save::LiveAsset(DataSaveGame::inst).timerAttack; }
int32_t& WinTimerAttack() { return save::LiveAsset(DataGame::inst).valueWinTimerAttack; }

engine::Routine Starter() { co_await NextFrame{}; }

engine::Routine TimerTrigger(Entity e, EnumAI name) {
  co_await WaitUntil{[] { return TimerAttack() > 0.0f; }};
  UtilsProcessor::EnableBehaviour(e, name);
}

engine::Routine Countdown(engine::Layer* layer) {
  while (TimerAttack() > 0.0f) {
    // The reference is fetched again on each pass and never held across the co_await.
    float& timer = TimerAttack();
    timer -= layer->DeltaTime();
    // Stopping at 0 keeps an overshoot out of the save: with 0.01 left and a frame of 0.016 the
    // timer ends at 0, not at -0.006.
    if (timer < 0.0f) timer = 0.0f;
    co_await NextFrame{};
  }
}

engine::Routine BonusTrigger(Entity e, EnumAI name) {
  co_await WaitUntil{[] { return WinTimerAttack() > 0; }};
  UtilsProcessor::EnableBehaviour(e, name);
}

// May leave the timer below 0; the count-down only starts again above 0.
engine::Routine ApplyBonus() {
  TimerAttack() -= static_cast<float>(WinTimerAttack());
  // Clearing the bonus turns BonusTrigger's condition false; left above 0, the same bonus could be
  // subtracted again.
  WinTimerAttack() = 0;
  co_await NextFrame{};
}

}  // namespace

ActorTimerAttackAI::ActorTimerAttackAI(ActorTimerAttack* owner) : GenericActor(owner) {
  engine::Layer* l = owner->layer;
  ComponentAI& c = *owner->cAI;
  UtilsProcessor::AddBehaviour(
      c, MakeBehaviour(
             EnumAI::timer, [l](Entity, Entity, BehAction) { return Countdown(l); },
             [](Entity e, EnumAI name) { return TimerTrigger(e, name); }, false,
             // A bonus takes over at once: the count-down is cut short.
             [](Entity e) {
               UtilsProcessor::StopThisBehOld(e);
               return true;
             }));
  UtilsProcessor::AddBehaviour(c, MakeBehaviour(EnumAI::Bonus, [](Entity, Entity, BehAction) { return ApplyBonus(); },
                                                [](Entity e, EnumAI name) { return BonusTrigger(e, name); }));
  c.handleStarter = l->Run(Starter());
}

void ActorTimerAttack::Configure(const nlohmann::json& j) {
  if (j.contains("tags")) tags = j["tags"].get<std::vector<int>>();
}

void ActorTimerAttack::Setup() {
  // This must come before the state list is built, since ActorTimerAttackAI dereferences cAI and
  // uses the layer at once.
  ParentActorAI::Setup();
  single = this;
  for (int tag : tags) Tags::Add(entity, tag);
  ai_ = std::make_unique<ActorTimerAttackAI>(this);
}

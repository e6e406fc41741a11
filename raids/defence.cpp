/*
 * Waits for recorded attacks, copies them into the attackers' list and opens the report window
 * when the player is free to see it. The starter covers attacks that are recorded before the
 * island is ready; the idle state rebuilds the list again and calls OpenReport. Idle then holds
 * until the records are emptied, while the static reportedSet keeps a set from being reported
 * twice.
 */
#include "raids/defence.h"
#include "engine/engine.h"

#include "app/actor_state_game.h"
#include "app/identity.h"
#include "app/save_records.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "framework/input.h"
#include "raids/attack_report.h"
#include "raids/defence_rules.h"
#include "raids/save_shield.h"
#include "ui/const_tooltips.h"

TARVELLE_REGISTER_COMPONENT(ActorDefence);

using engine::NextFrame;
using engine::WaitSeconds;
using engine::WaitUntil;

namespace {

bool AttacksRecorded() { return DataSaveShield::inst && !DataSaveShield::inst->defenses.empty(); }

bool AtHome() {
  return ActorStateGame_AlphaPhysicsLayer::inst &&
         ActorStateGame_AlphaPhysicsLayer::inst->tagStateGame == TagStateGame::Main;
}

engine::Routine Starter() {
  {
    WaitUntil until{AttacksRecorded};
    co_await until;
  }
  DefenceRules::RebuildAttacksList();
  co_await NextFrame{};
}

engine::Routine IdleTrigger(Entity e, EnumAI name) {
  {
    // The conditions are tested in order, so the save is only read once it exists. Recorded
    // attacks wait here while the tutorial is unfinished, another input layer is active or the
    // game is not at home.
    WaitUntil until{[] {
      return IDentity::actorMouseController.Get() != nullptr && AttacksRecorded() && DataSaveGame::inst &&
             DataSaveGame::inst->tooltipStep >= ConstTooltips::stepFullEndEndTolltips &&
             LiveInputLayer::curLayerPhysicsString == "LayerGame" && AtHome();
    }};
    co_await until;
  }
  UtilsProcessor::EnableBehaviour(e, name);
  co_await NextFrame{};
}

engine::Routine Idle(engine::Ref<ActorDefence> self) {
  // The list follows the attacks recorded now, whatever an earlier set left in it.
  DefenceRules::RebuildAttacksList();
  // The state holds a Ref, so an actor that is gone by now only skips the report.
  if (ActorDefence* a = self.Get()) a->OpenReport();
  co_await WaitSeconds{ActorDefence::kIdleRest};
  {
    WaitUntil until{[] { return !AttacksRecorded(); }};
    co_await until;
  }
  co_await NextFrame{};
}

}  // namespace

ActorDefenceAI::ActorDefenceAI(ActorDefence* owner) : GenericActor(owner) {
  ComponentAI& c = *owner->cAI;
  engine::Ref<ActorDefence> self = owner;
  UtilsProcessor::AddBehaviour(c, MakeBehaviour(EnumAI::Starter, [](Entity, Entity, BehAction) { return Starter(); }));
  UtilsProcessor::AddBehaviour(
      c, MakeBehaviour(
             EnumAI::idle, [self](Entity, Entity, BehAction) { return Idle(self); },
             [](Entity e, EnumAI name) { return IdleTrigger(e, name); }));
  if (owner->layer) c.handleStarter = owner->layer->Run(Starter());
}

void ActorDefence::Setup() {
  ParentActorAI::Setup();
  single = this;
  ai_ = std::make_unique<ActorDefenceAI>(this);
}

bool ActorDefence::OpenReport() {
  if (DataSaveShield::appliedSets == reportedSet) return false;
  // The set is marked before a window is looked for, so a failed Instantiate is not tried again
  // for it. With appliedSets at 1 and reportedSet at 0 the first call goes on, and the second
  // returns false.
  reportedSet = DataSaveShield::appliedSets;
  ActorUIDefense* report = IDentity::actorUIDefense.Get();
  // A window that is sliding out or belongs to another scene is not reused.
  if (report && !report->Closing() && report->gameObject->GetScene() == gameObject->GetScene()) {
    report->gameObject->SetActive(true);
    return true;
  }
  // The scene's window has been closed for an earlier set: a new one.
  engine::GameObject* made = nullptr;
  try {
    made = engine::SceneManager::Get().Instantiate("UI_Defense", layer, kReportStart);
  } catch (const std::exception& ex) {
    engine::Log().error("attack report not shown: {}", ex.what());
  }
  return made != nullptr;
}

namespace {
// The comma expression makes the registration run during static initialisation; the reset to 0
// lets the next set be reported again.
const bool staticsReset = (engine::GameStatics::OnReset([] { ActorDefence::reportedSet = 0; }), true);
}  // namespace

/*
 * Shows the recorded attacks row by row and clears them when the window is closed. Setup finds the
 * parts and starts Starter, which waits for the window to become active, brings in the dimmer and
 * arms OK. The armed OK button is the signal WhenOkArmed waits for; it enables FillRows, which
 * starts one Row routine per attack. Because of that, HandleEnable must disarm OK and blank the
 * rows first. Close wipes the attacks and ruins only after the window has moved out.
 */
#include "raids/attack_report.h"

#include "app/identity.h"
#include "app/signals.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "framework/buttons.h"
#include "framework/helper_routine.h"
#include "framework/segments.h"
#include "islands/save_records_world.h"
#include "raids/defence_rules.h"
#include "raids/save_shield.h"

TARVELLE_REGISTER_COMPONENT(ActorUIDefense);

using engine::GameObject;
using engine::NextFrame;
using engine::WaitSeconds;
using engine::WaitUntil;

namespace {

using Self = engine::Ref<ActorUIDefense>;

size_t Attacks() { return DataSaveShield::inst ? DataSaveShield::inst->defenses.size() : 0; }

GameObject* Mark(const engine::Ref<MonoGo>& row, size_t i) { return GoAt(row, i); }

void SetText(const engine::Ref<MonoTxt>& row, size_t i, const std::string& text) {
  if (engine::TextMesh* t = NumAt(row, i)) t->text = text;
}

// The outcome mark holds one icon per sprite a tag may name; the text's tag picks it.
void ShowTagIcon(GameObject* mark, const std::string& text) {
  if (!mark) return;
  const std::string name = DefenceRules::SpriteTagName(text);
  for (const auto& child : mark->Children()) child->SetActive(!name.empty() && child->name == name);
}

// Scales the mark up and back; `done` is set once it is back (or gone).
std::shared_ptr<bool> Pop(GameObject* mark) {
  auto done = std::make_shared<bool>(false);
  GoRef ref = mark;
  HelperBuffers::AddResize(mark, {ActorUIDefense::kPopScale, ActorUIDefense::kPopScale, 0}, ActorUIDefense::kPopTime,
                           TypeTween::Linear, [ref, done] {
                             GameObject* m = ref.Get();
                             // A mark destroyed while growing counts as finished, or the waiting
                             // row would hang.
                             if (!m) {
                               *done = true;
                               return;
                             }
                             HelperBuffers::AddResize(m, {1, 1, 0}, ActorUIDefense::kPopTime, TypeTween::Linear,
                                                      [done] { *done = true; });
                           });
  return done;
}

bool Gone(const Self& self) { return !self || self->Closing(); }

engine::Routine Row(Self self, size_t i) {
  co_await WaitSeconds{ActorUIDefense::kRowStart};
  ActorUIDefense* a = self.Get();
  // The list may have been emptied during the wait. The text rows need no check of their own,
  // since CollectParts fills both lists together.
  if (!a || i >= Attacks() || i >= a->panelsSetGo.size()) co_return;
  // A copy, because Close replaces the list while this row may still be running.
  const SetDefense attack = DataSaveShield::inst->defenses[i];
  engine::Log().info(" DataSaveShield.inst.defenses[i].offlineSecondsAttack   = {0} ", attack.offlineSecondsAttack);
  SetText(a->panelsSetTxt[i], 0, DefenceRules::TimeText(attack.offlineSecondsAttack));
  GameObject* timeMark = Mark(a->panelsSetGo[i], 0);
  if (!timeMark) co_return;
  {
    auto popped = Pop(timeMark);
    if (Gone(self)) co_return;
    // Closing the window also ends the wait, even with the mark halfway.
    WaitUntil until{[popped, self] { return *popped || Gone(self); }};
    co_await until;
  }
  // The text was blanked when the window was enabled, so it ends with exactly kDots dots.
  for (int k = 0; k < ActorUIDefense::kDots; ++k) {
    if (Gone(self)) co_return;
    if (engine::TextMesh* dots = NumAt(self->panelsSetTxt[i], 1)) dots->text += ".";
    co_await WaitSeconds{ActorUIDefense::kDotTime};
  }
  if (Gone(self)) co_return;
  const std::string outcome = DefenceRules::OutcomeText(attack.stealMoney);
  SetText(self->panelsSetTxt[i], 2, outcome);
  if (GameObject* outcomeMark = Mark(self->panelsSetGo[i], 2)) {
    ShowTagIcon(outcomeMark, outcome);
    Pop(outcomeMark);
  }
  co_await NextFrame{};
}

// Runs once the window is first enabled: its set-up happens when the island
// loads, while the window still waits hidden.
engine::Routine Starter(Self self) {
  {
    WaitUntil until{[self] { return !self || self->gameObject->ActiveInHierarchy(); }};
    co_await until;
  }
  ActorUIDefense* a = self.Get();
  if (!a) co_return;
  if (GameObject* shadow = db::CreateShadow(a->layer)) {
    a->eShadow = engine::EntityOf(shadow);
    if (auto* sr = shadow->GetComponentInChildren<engine::Sprite>(true)) {
      engine::Color full = sr->color;
      // The full colour is saved above before alpha drops to 0, giving the fade its target.
      sr->color.a = 0;
      HelperBuffers::AddChangeColor(sr, full, ActorUIDefense::kShadowInTime, TypeTween::InCubic);
    }
  }
  if (auto* cancel = a->monoButtonCancel.Get()) {
    cancel->interactable(false);
    cancel->gameObject->SetActive(false);
  }
  if (auto* ok = a->monoButtonOk.Get()) {
    // WhenOkArmed needs both: a button that is interactable but has no action does not count as
    // armed.
    ok->interactable(true);
    ok->SetAction([self](Entity) {
      if (ActorUIDefense* w = self.Get()) w->Close();
    });
  }
  co_await NextFrame{};
}

// Rows start kRowGap apart and run on their own, so a slow one overlaps the next. With 7 attacks
// and 5 rows, the last two routines end without showing anything.
engine::Routine FillRows(Self self) {
  const size_t n = Attacks();
  for (size_t i = 0; i < n; ++i) {
    ActorUIDefense* a = self.Get();
    if (!a || !a->layer) co_return;
    a->layer->Run(Row(self, i));
    co_await WaitSeconds{ActorUIDefense::kRowGap};
  }
  // A window already closing keeps its button off, or OK would look usable on the way out.
  if (ActorUIDefense* a = self.Get())
    if (auto* ok = a->monoButtonOk.Get(); ok && !a->Closing()) ok->interactable(true);
  co_await NextFrame{};
}

// False while the window or its button is missing, so the rows start only for a window that can be
// closed.
engine::Routine WhenOkArmed(Self self, Entity e, EnumAI name) {
  {
    WaitUntil until{[self] {
      ActorUIDefense* a = self.Get();
      MonoMouseOnTriggerEnterButton* ok = a ? a->monoButtonOk.Get() : nullptr;
      return ok && ok->interactable() && ok->Action();
    }};
    co_await until;
  }
  UtilsProcessor::EnableBehaviour(e, name);
  co_await NextFrame{};
}

}  // namespace

// The routines hold a reference, not `owner`, because they can outlive the window.
ActorUIDefenseAI::ActorUIDefenseAI(ActorUIDefense* owner) : GenericActor(owner) {
  ComponentAI& c = *owner->cAI;
  Self self = owner;
  UtilsProcessor::AddBehaviour(c, MakeBehaviour(EnumAI::Starter, [self](Entity, Entity, BehAction) { return Starter(self); }));
  UtilsProcessor::AddBehaviour(
      c, MakeBehaviour(
             EnumAI::idle, [self](Entity, Entity, BehAction) { return FillRows(self); },
             [self](Entity e, EnumAI name) { return WhenOkArmed(self, e, name); }, true));
  if (owner->layer) c.handleStarter = owner->layer->Run(Starter(self));
}

void ActorUIDefense::Setup() {
  ActorUIBase::Setup();
  IDentity::actorUIDefense = this;
  // Before the AI is built, since Starter takes the OK button from these parts.
  CollectParts();
  ai_ = std::make_unique<ActorUIDefenseAI>(this);
}

void ActorUIDefense::CollectParts() {
  // Cleared first because HandleEnable may call this a second time.
  panelsSetGo.clear();
  panelsSetTxt.clear();
  MonoGo* go = monoGo.Get();
  if (!go) return;
  if (GameObject* holder = go->goList.size() > 1 ? go->goList[1].Get() : nullptr)
    monoButtonOk = holder->GetComponentInChildren<MonoMouseOnTriggerEnterButton>(true);
  // A missing row still gets an empty entry, so row i keeps matching attack i.
  for (const GoRef& row : go->goList2) {
    GameObject* r = row.Get();
    panelsSetGo.emplace_back(r ? r->GetComponent<MonoGo>() : nullptr);
    panelsSetTxt.emplace_back(r ? r->GetComponent<MonoTxt>() : nullptr);
  }
}

void ActorUIDefense::HandleEnable() {
  // A view holder set up after the window has its lists only now.
  if (panelsSetGo.empty() || !monoButtonOk) CollectParts();
  if (!monoButtonOk) engine::Log().error("attack report '{}' has no OK button", gameObject->name);
  ActorUIBase::HandleEnable();
  // Takes the input away from the island until Close gives it back.
  engine::Broadcast(SignalOnNewPhysicsLayer{kOwnLayer});
  if (auto* ok = monoButtonOk.Get()) ok->interactable(false);  // armed by the starter
  if (engine::TextMesh* t = NumAt(monoTxt, 0)) t->text.clear();
  const size_t n = Attacks();
  for (size_t i = 0; i < n && i < panelsSetGo.size(); ++i) {
    // Marks 0 and 2 are the ones Row pops up, so they start at scale 0.
    for (size_t m : {size_t{0}, size_t{2}})
      if (GameObject* mark = Mark(panelsSetGo[i], m)) mark->transform.localScale = {0, 0, 0};
    for (size_t k = 0; k < 3; ++k) SetText(panelsSetTxt[i], k, "");
  }
  Self self = this;
  HelperRoutine::WaitFrame(layer, kHideFrames, [self, n] {
    ActorUIDefense* a = self.Get();
    if (!a) return;
    if (GameObject* hint = GoAt(a->monoGo, 0)) hint->SetActive(false);
    if (MonoGo* go = a->monoGo.Get())
      for (size_t i = n; i < go->goList2.size(); ++i)
        if (GameObject* row = go->goList2[i].Get()) row->SetActive(false);
  });
  MoveIn();
}

void ActorUIDefense::OnDestroy() {
  // Another window registered since then keeps its place.
  if (ActorUIDefense* held = IDentity::actorUIDefense.Get(); !held || held == this) IDentity::actorUIDefense = nullptr;
  ActorUIBase::OnDestroy();
}

void ActorUIDefense::Close() {
  // A second click does nothing, and Gone now stops the running rows.
  if (closing_) return;
  closing_ = true;
  if (DataSaveShield::inst) DataSaveShield::inst->markWasAttackOnlyRook = false;
  if (auto* ok = monoButtonOk.Get()) ok->interactable(false);
  // The callback uses copied handles instead of `this`, since the window may be gone by the time
  // it runs.
  const Entity shadow = eShadow;
  const Entity self = entity;
  MoveOut(shadow, self, [shadow, self] {
    // Every ruin goes, whatever ruined it, and no payment is asked.
    if (DataGame::inst)
      if (auto w = DataGame::inst->dictWorld.find(TagWorld::World0); w != DataGame::inst->dictWorld.end())
        for (auto& [kind, house] : w->second)
          if (house) house->onDestroyed = false;
    if (DataSaveShield::inst) DataSaveShield::inst->defenses = {};
    auto& sm = engine::SceneManager::Get();
    if (GameObject* d = engine::ObjectOf(shadow)) sm.Destroy(d);
    if (GameObject* w = engine::ObjectOf(self)) sm.Destroy(w);
    // Last, so the island gets its input back once the window and the dimmer have been destroyed.
    engine::Broadcast(SignalOnNewPhysicsLayer{"LayerGame"});
  });
}

/*
 * Runs the hero progress panel as three AI behaviours on top of the fill and layout done in
 * HandleEnable. Starter dims the background and wires the close button, idle moves the current
 * stage's bar with the city level, and Win fills that bar and then plays the step to the next
 * stage. That step is a chain of completion callbacks: bar, picture, marker, and last the stored
 * stage. Callbacks hold a Ref or an entity instead of a raw panel pointer, since the panel can be
 * destroyed while an animation is still running.
 */
#include "islands/hero.h"

#include <string>

#include <nlohmann/json.hpp>

#include "app/save_live.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "framework/behaviour.h"
#include "framework/buttons.h"
#include "framework/helper_routine.h"
#include "framework/marks.h"
#include "framework/moves.h"
#include "framework/observe.h"
#include "framework/segments.h"
#include "framework/view_holders.h"

TARVELLE_REGISTER_COMPONENT(ActorUIHero);

using engine::NextFrame;
using engine::Vec3;
using engine::WaitUntil;

namespace {

DataSaveGame& Game() { return save::LiveAsset(DataSaveGame::inst); }

}  // namespace

// ---- hero progress panel ------------------------------------------------------------

namespace {

using Self = engine::Ref<ActorUIHero>;

// Slot 0 is the stage's progress bar and slot 1 its picture. A stage outside the panels, a missing
// holder or a short list gives null, so callers may ask for stage s + 1 without checking it first.
engine::Sprite* BarOf(ActorUIHero* a, int stage, size_t which) {
  if (stage < 0 || stage >= static_cast<int>(a->panels.size())) return nullptr;
  MonoPictures* p = a->panels[static_cast<size_t>(stage)].Get();
  if (!p || p->progressBarImages.size() <= which) return nullptr;
  return p->progressBarImages[which].Get();
}

engine::GameObject* Marker(ActorUIHero* a) {
  MonoGo* go = a->monoGo.Get();
  return go && go->goList.size() > 1 ? go->goList[1].Get() : nullptr;
}

// Polls a condition each frame, then asks for the state and lets a frame pass.
Routine RequestWhen(Entity e, EnumAI name, std::function<bool()> condition) {
  co_await WaitUntil{std::move(condition)};
  UtilsProcessor::EnableBehaviour(e, name);
  co_await NextFrame{};
}

Routine Opening(Self self) {
  ActorUIHero* a = self.Get();
  if (!a) co_return;
  engine::Broadcast(SignalOnNewPhysicsLayer{"UI_Bilding"});
  if (engine::GameObject* shadow = db::CreateShadow(a->layer)) {
    a->eShadow = engine::EntityOf(shadow);
    // The dimmer comes up to the strength its template gives it.
    if (auto* sr = shadow->GetComponentInChildren<engine::Sprite>(true)) {
      // The colour is copied before alpha drops to 0, because the copy is the target of the fade.
      engine::Color to = sr->color;
      sr->color.a = 0;
      HelperBuffers::AddChangeColor(sr, to, ActorUIHero::kShadowInTime, TypeTween::InCubic);
    }
  }
  MonoGo* go = a->monoGo.Get();
  MonoMouseOnTriggerEnterButton* close =
      go && !go->goList.empty() && go->goList[0] ? go->goList[0]->GetComponent<MonoMouseOnTriggerEnterButton>() : nullptr;
  if (!close) {
    engine::Log().error("hero panel '{}' has no close button", a->gameObject->name);
  } else {
    a->monoButtonCancel = close;
    // While the button is off, the idle trigger keeps waiting, as its condition is that this
    // button is interactable.
    close->interactable(false);
    close->SetAction([self](Entity) {
      ActorUIHero* p = self.Get();
      if (!p) return;
      // A second tap during the move out must not start the closing again.
      if (auto* b = p->monoButtonCancel.Get()) b->interactable(false);
      // Both handles are taken by value because the panel may be gone by the time MoveOut
      // finishes; ObjectOf is checked before each Destroy.
      const Entity shadow = p->eShadow;
      const Entity panel = p->entity;
      p->MoveOut(shadow, panel, [shadow, panel] {
        engine::Broadcast(SignalOnNewPhysicsLayer{"LayerGame"});
        auto& sm = engine::SceneManager::Get();
        if (engine::GameObject* s = engine::ObjectOf(shadow)) sm.Destroy(s);
        if (engine::GameObject* o = engine::ObjectOf(panel)) sm.Destroy(o);
      });
    });
  }
  co_await NextFrame{};
}

// Each report of the city level moves the current stage's bar.
Routine LevelWatch(Self self) {
  ActorUIHero* a = self.Get();
  if (!a) co_return;
  // The mark comes before the watch, so a level reported in this frame finds it alive and the bar
  // animates instead of jumping.
  Check::SetGlobalMark(TagMarks::onLineProgressBarChange);
  Observe::Watch<int>(
      a->layer, a->entity, [] { return Game().numCityLevel; },
      [self](const int& level) {
        ActorUIHero* p = self.Get();
        if (!p) return;
        HeroBar::Update(BarOf(p, ConstHero::CurrentStage(), 0), level, ActorUIHero::kIdleBarTime, TypeTween::OutCubic);
      });
  co_await NextFrame{};
}

Routine NewHero(Self self) {
  ActorUIHero* a = self.Get();
  if (!a) co_return;
  Check::SetGlobalMark(TagMarks::onLineProgressBarChange);
  Observe::Watch<int>(
      a->layer, a->entity, [] { return Game().numCityLevel; },
      [self](const int& level) {
        ActorUIHero* p = self.Get();
        if (!p) return;
        const int s = ConstHero::CurrentStage();
        // The last stage has nothing to unlock: with four panels, s = 3 gives 4 >= 4 and the
        // report is ignored.
        if (s + 1 >= static_cast<int>(p->panels.size())) return;
        // Without a live mark the bar jumps and the sequence stops here.
        HeroBar::Update(BarOf(p, s, 0), level, ActorUIHero::kNewHeroBarTime, TypeTween::Linear, [self] {
          if (ActorUIHero* q = self.Get()) q->NewHeroAfterBar();
        });
      });
  co_await NextFrame{};
}

}  // namespace

void ActorUIHero::NewHeroAfterBar() {
  const int s = ConstHero::CurrentStage();
  engine::Sprite* picture = BarOf(this, s + 1, 1);
  if (!picture || !picture->gameObject) return;
  Self self = this;
  engine::GameObject* pic = picture->gameObject;
  // Scale goes to zero before the picture is shown, otherwise it would appear at its old size
  // before growing.
  pic->transform.localScale = {0, 0, 0};
  picture->visible = true;
  pic->SetActive(true);
  HelperBuffers::AddResize(pic, {1, 1, 1}, kPictureGrowTime, TypeTween::Linear, [self] {
    ActorUIHero* a = self.Get();
    if (!a) return;
    engine::GameObject* marker = Marker(a);
    if (!marker) return;
    const Entity m = engine::EntityOf(marker);
    const int stage = ConstHero::CurrentStage();
    // CurrentStage is at most 3 and the table has five rows, so stage + 1 is a valid row. From
    // stage 0 the marker heads for x = -435.
    const Vec3 to = ConstHero::heroArt()[static_cast<size_t>(stage + 1)].localPosHeroInUI;
    auto done = std::make_shared<bool>(false);
    U::SetMoveBezierLine(m, {marker->transform.localPosition, {to.x, to.y, 0}}, kMarkerGlideTime, true,
                         TypeTween::InOutCubic, [self, m, done] {
                           // A finished straight move calls back every frame until removed.
                           if (*done) return;
                           *done = true;
                           auto& w = engine::World::Get();
                           if (w.IsAlive(m)) w.Remove<ComponentMoveBezierLine>(m);
                           DataSaveGame& g = Game();
                           // The inner clamp repairs the stored value and the outer one stops at
                           // the last stage: 1 becomes 2, while 7 becomes 3, then 4, then 3 again.
                           g.curArtIndexHero = ConstHero::ClampStage(ConstHero::ClampStage(g.curArtIndexHero) + 1);
                           // The stage has already risen here, so this empties the bar of the new
                           // stage.
                           if (ActorUIHero* p = self.Get())
                             if (engine::Sprite* bar = BarOf(p, ConstHero::CurrentStage(), 0)) bar->SetFillAmount(0);
                         });
  });
}

ActorUIHeroAI::ActorUIHeroAI(ActorUIHero* owner) : GenericActor(owner) {
  ComponentAI& c = *owner->cAI;
  Self self = owner;
  UtilsProcessor::AddBehaviour(c, MakeBehaviour(EnumAI::Starter, [self](Entity, Entity, BehAction) {
                                 return Opening(self);
                               }));
  UtilsProcessor::AddBehaviour(
      c, MakeBehaviour(
             EnumAI::idle, [self](Entity, Entity, BehAction) { return LevelWatch(self); },
             [self](Entity e, EnumAI name) {
               return RequestWhen(e, name, [self] {
                 ActorUIHero* a = self.Get();
                 MonoMouseOnTriggerEnterButton* b = a ? a->monoButtonCancel.Get() : nullptr;
                 return b && b->interactable();
               });
             },
             true));
  UtilsProcessor::AddBehaviour(
      c, MakeBehaviour(
             EnumAI::Win, [self](Entity, Entity, BehAction) { return NewHero(self); },
             [](Entity e, EnumAI name) {
               // The threshold is read once, when the trigger starts.
               const int next = ConstHero::heroArt()[static_cast<size_t>(ConstHero::CurrentStage() + 1)].levelToONArt;
               // At stage 1 the request waits for level 40; at the last stage it waits for the
               // sentinel's 1000.
               return RequestWhen(e, name, [next] { return Game().numCityLevel >= next; });
             },
             true));
}

void ActorUIHero::Setup() {
  ActorUIBase::Setup();
  // One entry per object in goList2, null when it has no MonoPictures, so an index stays equal to
  // its stage.
  panels.clear();
  if (MonoGo* go = monoGo.Get())
    for (auto& o : go->goList2) panels.emplace_back(o ? o->GetComponent<MonoPictures>() : nullptr);
  ai_ = std::make_unique<ActorUIHeroAI>(this);
}

void ActorUIHero::HandleEnable() {
  if (!filledOnce_) {
    // The stage objects are set up after the panel, so the first fill waits
    // for the first enable. The bar first shows the progress before the latest level-up.
    filledOnce_ = true;
    // Level 25 at stage 1 starts at (24 - 20) / 20 = 0.2, which leaves the last level for the
    // watch to animate.
    auto [x, y] = ConstHero::ValueBar(Game().numCityLevel - 1);
    if (engine::Sprite* bar = BarOf(this, ConstHero::CurrentStage(), 0)) bar->SetFillAmount(y != 0 ? x / y : 0);
  }
  ActorUIBase::HandleEnable();
  if (MonoTxt* txt = monoTxt.Get()) {
    const auto& t = ConstHero::heroArt();
    for (size_t i = 0; i < txt->numParam.size() && i < t.size(); ++i)
      if (engine::TextMesh* label = txt->numParam[i].Get()) label->text = i == 0 ? "1" : std::to_string(t[i].levelToONArt);
  }
  const int s = ConstHero::CurrentStage();
  // Stages not reached yet hide both bar and picture; NewHeroAfterBar makes the next picture
  // visible again.
  for (int i = s + 1; i < static_cast<int>(panels.size()); ++i)
    for (size_t k = 0; k < 2; ++k)
      if (engine::Sprite* sp = BarOf(this, i, k)) sp->visible = false;
  if (engine::GameObject* marker = Marker(this))
    marker->transform.localPosition = ConstHero::heroArt()[static_cast<size_t>(s)].localPosHeroInUI;
  MoveIn();
}

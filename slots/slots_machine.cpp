/*
 * Runs the slot machine as a set of behaviours on one entity. A lever tap enters hit, which
 * enables Work; Work charges the bet, turns the reels towards the outcome at the front of the
 * saved deck and leaves the spin open. Win waits for the reels to rest, pays that outcome, removes
 * it from the deck and closes the spin. Auto leads back to Work while auto-spin is on, and
 * OnBunner offers more spins once both banner flags are set. ActorSlotsMachineSet binds the
 * controls and mirrors saved values on the labels.
 */
#include "slots/slots_machine.h"

#include <nlohmann/json.hpp>

#include "app/actor_app.h"
#include "app/analytics.h"
#include "app/cooldowns.h"
#include "app/identity.h"
#include "app/layer_app.h"
#include "app/localization.h"
#include "app/panels.h"
#include "app/save_live.h"
#include "app/save_records.h"
#include "app/sound.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "framework/animator.h"
#include "framework/helper_routine.h"
#include "framework/marks.h"
#include "framework/segments.h"
#include "framework/value_watch.h"
#include "shop/catalogue.h"
#include "shop/rewarded_ads.h"
#include "slots/const_slot_value.h"
#include "slots/slot_time.h"
#include "slots/win_animation.h"
#include "ui/actor_tooltip.h"
#include "ui/const_tooltips.h"

TARVELLE_REGISTER_COMPONENT(ActorSlotsMachine);

using engine::Entity;
using engine::NextFrame;
using engine::WaitSeconds;
using engine::WaitUntil;
using Enums::TypeSlot;

namespace {

using Self = engine::Ref<ActorSlotsMachine>;

DataSaveSlotMachine& Data() { return save::LiveAsset(DataSaveSlotMachine::inst); }
DataSaveGame& Game() { return save::LiveAsset(DataSaveGame::inst); }
int32_t Step() { return Game().tooltipStep; }

// The lesson's actor, when one is up and the step is below `below`.
ActorTooltip* Tutorial(int32_t below) { return Step() < below ? IDentity::actorTooltip.Get() : nullptr; }

// A term without a translation is shown as the term itself.
std::string Term(const std::string& term) {
  return localization::LocalizationPackage::Get().GetTranslation(term).value_or(term);
}

void Play(ActorSlotsMachine* a, const char* state) { HelperAnimator::AnimPlay(a->animator.Get(), state); }

// The machine's highlight: its first child's sprite.
engine::Sprite* Highlight(ActorSlotsMachine* a) {
  // Null when the child or its sprite is missing; OnWin then skips the glow.
  engine::GameObject* o = GoAt(a->monoGo, 0);
  return o ? o->GetComponent<engine::Sprite>() : nullptr;
}

bool Highlighted(const SlotsSet& s) {
  // The empty check also protects the reads of element 0 below.
  if (s.typeCell != Enums::TypeCell::triple || s.arrWinLineSet.empty()) return false;
  return s.arrWinLineSet[0] != TypeSlot::slotGoldBig && s.arrWinLineSet[0] != TypeSlot::slotGold;
}

// Changes only the alpha and keeps the colour. A zero result is taken as no animation started, so
// the target is set at once.
void Fade(engine::Sprite* s, float alpha, float time) {
  if (!s) return;
  engine::Color to = s->color;
  to.a = alpha;
  if (HelperBuffers::AddChangeColor(s, to, time) == 0) s->color = to;
}

// Later on the root layer, which outlives the slot screen; on `fallback` without one.
engine::Routine After(float seconds, std::function<void()> action) {
  // The action is a by-value parameter, so the coroutine frame keeps it alive through the wait
  // after the caller has returned.
  co_await WaitSeconds{seconds};
  action();
}
void Later(engine::Layer* fallback, float seconds, std::function<void()> action) {
  // With neither a root layer nor a fallback the action runs immediately, losing the delay but not
  // the call.
  engine::Layer* l = LayerApp::inst ? static_cast<engine::Layer*>(LayerApp::inst) : fallback;
  if (l) l->Run(After(seconds, std::move(action)));
  else action();
}

// ---- states -------------------------------------------------------------------

engine::Routine AI_Starter(Self self) {
  ActorSlotsMachine* a = self.Get();
  if (!a) co_return;
  if (MonoTxt* t = a->monoTxt.Get()) t->Show(true);
  if (MonoPictures* p = a->monoPictures.Get()) p->Show(true);
  a->CreateCreatorSlots();
  DataSaveSlotMachine& data = Data();
  // The saved count is capped by the number of stored positions, so the loop below cannot index
  // past them: 4 saved chips with 3 positions restore 3.
  const int32_t saved = std::min<int32_t>(SaveSlotMachineAdd1_static::numSlotMachineX2,
                                          static_cast<int32_t>(data.arrPosToslotsX2.size()));
  for (int32_t i = 0; i < saved; ++i)
    a->CreateSavedChip(data.arrPosToslotsX2[static_cast<size_t>(i)], 2 * data.x3Rotation);
  co_await NextFrame{};
}

// Pending gold is booked before the game layer is requested, so the win is handled before the
// layers change.
engine::Routine SceneSubAdd_LayerGame() {
  BookPendingGold();
  engine::Broadcast(AddNewLayer{"LayerGame", false});
  co_await NextFrame{};
}

engine::Routine OnHit(Self self) {
  ActorSlotsMachine* a = self.Get();
  if (!a) co_return;
  // Work repeats this test, because Auto gets there without passing through here and the state can
  // change during the clip.
  if (Data().RotationCount() == 0 || a->ReelsMoving()) {
    Play(a, "AnimSlotsMachineNotAvailable");
    co_return;
  }
  engine::Broadcast(SignalSoundPlay{NameClip::sound_slots_button_enableMachine});
  const float clip = HelperAnimator::AnimPlay(a->animator.Get(), "AnimSlotsMachineOn");
  co_await WaitSeconds{clip};
  if (!(a = self.Get())) co_return;
  Play(a, "AnimSlotsMachineOff");
  // Work is enabled one frame later, from a callback that looks the machine up again.
  HelperRoutine::WaitFrame(a->layer, 1, [self] {
    if (ActorSlotsMachine* m = self.Get()) UtilsProcessor::EnableBehaviour(m->entity, EnumAI::Work);
  });
}

engine::Routine OnWork(Self self) {
  ActorSlotsMachine* a = self.Get();
  if (!a) co_return;
  DataSaveSlotMachine& data = Data();
  // Every early return down to the reel start leaves the spin count untouched.
  if (data.RotationCount() == 0 || a->ReelsMoving()) co_return;
  std::vector<SlotsSet>& deck = Game().globalListSlots;
  if (deck.empty()) TopUpDeck(deck);  // a session long enough to play the deck dry
  if (deck.empty()) co_return;
  // Whatever a grant left pending is booked, not lost, before this spin's win replaces it.
  BookPendingGold();
  // The outcome is copied, not removed. It stays at the front of the deck until OnWin has paid it.
  a->curWInSlotsSet = deck.front();
  // The first try uses StopLine, which a lesson may override; if those reels refuse, the outcome's
  // own line is tried. When both fail the state ends before anything is charged.
  if (!HelperReels::Spin(a->entsCreator, ActorSlotsMachine::StopLine(a->curWInSlotsSet)) &&
      !HelperReels::Spin(a->entsCreator, a->curWInSlotsSet.arrWinLineSet))
    co_return;
  // Fixes the bet for this spin, so pressing the bet button while the reels turn changes only the
  // next one.
  data.x3Rotation = a->TempX3Rotation();
  // A bet of 3 with 10 spins leaves 7. OpenSpin then marks the spin as unpaid, which OnWin checks
  // before paying.
  data.RotationCount(data.RotationCount() - data.x3Rotation);
  a->OpenSpin(data.x3Rotation);
  Check::SetGlobalMark(TagMarks::onLineProgressBarChange, false);
  co_await NextFrame{};
  // A pause in between settled the spin: its reels rest already.
  if (!(a = self.Get()) || !a->SpinOpen()) co_return;
  // The stop processor has given the right reel its run time by now.
  a->timeToEndSlot3 = ProcessorCreatorController::timeToEndSlot3;
  // The sound is given the right reel's run time, which is why this comes after the frame's wait.
  if (a->ai) a->ai->handle = a->layer->Run(a->ai->Sound(a->timeToEndSlot3));
  co_await WaitSeconds{0.12};
  co_await NextFrame{};
}

// Two waits are needed: first for the reels to start, then for them to stop. With the second
// alone, reels already at rest would trigger Win without a spin.
engine::Routine Trigger_OnWin(Self self, Entity e) {
  co_await WaitUntil{[&self] {
    ActorSlotsMachine* a = self.Get();
    return !a || a->ReelsMoving();
  }};
  co_await WaitUntil{[&self] {
    ActorSlotsMachine* a = self.Get();
    return !a || !a->ReelsMoving();
  }};
  if (self.Get()) UtilsProcessor::EnableBehaviour(e, EnumAI::Win);
  co_await NextFrame{};
}

engine::Routine OnWin(Self self) {
  co_await WaitUntil{[&self] {
    ActorSlotsMachine* a = self.Get();
    return !a || !a->ReelsMoving();
  }};
  ActorSlotsMachine* a = self.Get();
  if (!a) co_return;
  // Worked out from the copy made by OnWork, before the deck changes below.
  const bool highlight = Highlighted(a->curWInSlotsSet);
  engine::Ref<engine::Sprite> glow = Highlight(a);
  if (highlight && glow) {
    Fade(glow.Get(), 1, 0.1f);
    co_await WaitSeconds{0.12};
    // The machine may have gone during the wait, so the pointer is fetched again before use.
    if (!(a = self.Get())) co_return;
  }
  DataSaveSlotMachine& data = Data();
  std::vector<SlotsSet>& deck = Game().globalListSlots;
  engine::RoutineHandle reward;
  // A spin that a pause has already settled is no longer open, so it is not paid a second time
  // here.
  if (a->SpinOpen() && !deck.empty()) {
    // A copy, because the erase below would leave a reference into the deck dangling.
    const SlotsSet head = deck.front();
    ActorTooltip* lesson = Tutorial(ConstTooltips::stepEndTolltipsStart);
    reward = a->RunSpinReward(head);
    // Taken right after the reward starts and before this routine yields again, so the coins, the
    // sound and RecordPaid all work from the same amount.
    const int32_t gold = data.valueTempGold;
    int32_t coins = 0;
    // Without gold there is no fountain and no win sound, yet the spin is still recorded, removed
    // from the deck and closed.
    if (gold >= 1) {
      if (lesson) {
        coins = lesson->coinNum;  // a lesson's win rattles no coins
      } else {
        const WinCoins w = WinCoins::Main(gold);
        coins = w.coins;
        if (ActorSound* sound = ActorSound::inst.Get()) a->layer->Run(sound->SoundWin(w.soundSeconds, a->layer));
      }
      StartCoinFountain("AnimSlotWin", a->layer, coins);
    }
    // Recording, removing the outcome and closing the spin run without a yield between them, so no
    // other routine sees the outcome paid but still queued.
    a->RecordPaid(head, gold);
    deck.erase(deck.begin());
    a->QueueRefill();
    a->CloseSpin();
  }
  co_await NextFrame{};
  if (highlight && glow) {
    // The glow stays until the reward routine has finished. If no reward was started, the empty
    // handle is what gets tested.
    co_await WaitUntil{[&reward] { return !reward.IsRunning(); }};
    Fade(glow.Get(), 0, 0.1f);
  }
  co_await NextFrame{};
  // The bet of the finished spin is dropped only now, after the reward has run its first frames.
  Data().x3Rotation = 1;
  co_await NextFrame{};
  if (!(a = self.Get())) co_return;
  // Spending the last spin sets the first banner flag. The second is set after every win pass, so
  // the banner cannot come up before the result has been shown.
  if (Data().RotationCount() == 0) a->onBunnerSpinUp = true;
  a->onBunnerSpinUpWin = true;
}

// Waits for the auto flag first and for resting reels second, so a hold during a spin takes effect
// when that spin ends.
engine::Routine Trigger_OnAuto(Self self, Entity e) {
  co_await WaitUntil{[&self] {
    ActorSlotsMachine* a = self.Get();
    return !a || a->onAutoSlot;
  }};
  co_await WaitUntil{[&self] {
    ActorSlotsMachine* a = self.Get();
    return !a || !a->ReelsMoving();
  }};
  if (self.Get()) UtilsProcessor::EnableBehaviour(e, EnumAI::Auto);
  co_await NextFrame{};
}

// Goes straight to Work, skipping the lever clip and the button sound that hit plays.
engine::Routine OnAuto(Entity e) {
  co_await NextFrame{};
  UtilsProcessor::EnableBehaviour(e, EnumAI::Work);
}

// ---- the out-of-spins banner ------------------------------------------------

engine::Routine Trigger_OnBunner(Self self, Entity e) {
  // The banner is held back until the tutorial step has reached this point, even if both flags are
  // already set.
  co_await WaitUntil{[] { return Step() >= ConstTooltips::stepFullEndEndTolltips; }};
  co_await WaitUntil{[&self] {
    ActorSlotsMachine* a = self.Get();
    return !a || a->BannerArmed();
  }};
  co_await WaitUntil{[] { return Step() != ConstTooltips::stepEndTolltipsStart; }};
  if (self.Get()) UtilsProcessor::EnableBehaviour(e, EnumAI::OnBunner);
}

}  // namespace

// One open banner. Everything is held weakly: a purchase that completes after
// the banner or the whole screen has gone touches nothing that is gone.
struct SlotsBanner {
  static constexpr const char* kProduct = "spin_zero_up";
  Self machine;
  GoRef banner, shadow;
  engine::LayerRef<> layer;
  // The catalogue's own action, saved by WireBanner while this banner's action stands in for it.
  std::function<void()> previousGrant;
  // True while this banner's action sits in the catalogue; it makes RestoreGrant harmless to
  // repeat.
  bool installed = false;
  // Set by the first purchase, so a second one during the closing animation does not count as this
  // banner's.
  bool granted = false;
  bool closed = false;

  // The grant goes back to what the catalogue had: a purchase made with no
  // banner open grants what the catalogue says, not this banner's spins.
  void RestoreGrant() {
    if (!installed) return;
    installed = false;
    if (Products* p = ConstProduct::products().Find(kProduct)) p->profitAction = previousGrant;
  }
  // Ends the machine's wait and removes the banner and its dimmer.
  void Release() {
    // Several paths end here, among them cancel, purchase, video and failed creation; only the
    // first has any effect.
    if (closed) return;
    closed = true;
    RestoreGrant();
    // Raising continue_ is what ends the wait at the bottom of OnBunner.
    if (ActorSlotsMachine* m = machine.Get()) {
      m->bannerOpen = false;
      if (m->cAI) m->cAI->continue_ = true;
    }
    IDentity::banner_spin_zero_up = {};
    auto& sm = engine::SceneManager::Get();
    if (engine::GameObject* s = shadow.Get()) sm.Destroy(s);
    if (engine::GameObject* b = banner.Get()) sm.Destroy(b);
  }
};

namespace {

MonoMouseOnTriggerEnterButton* ButtonAt(MonoGo* go, size_t i) {
  if (!go || i >= go->goList.size() || !go->goList[i]) return nullptr;
  return go->goList[i]->GetComponent<MonoMouseOnTriggerEnterButton>();
}

void WireBanner(const std::shared_ptr<SlotsBanner>& open) {
  // The opening animation may finish after the banner has been destroyed or closed, and then there
  // is nothing left to bind.
  engine::GameObject* b = open->banner.Get();
  if (!b || open->closed) return;
  MonoGo* go = b->GetComponent<MonoGo>();
  MonoTxt* txt = b->GetComponent<MonoTxt>();
  // The actions hold the state weakly. The purchase action lives in the catalogue, and a strong
  // pointer there would keep this banner's state alive for as long as it stayed installed.
  std::weak_ptr<SlotsBanner> weak = open;

  engine::Ref<MonoMouseOnTriggerEnterButton> cancel = ButtonAt(go, 0);
  if (auto* c = cancel.Get()) {
    c->interactable(true);
    c->SetAction([weak, cancel](Entity) {
      if (auto* cc = cancel.Get()) cc->interactable(false);
      auto o = weak.lock();
      if (!o) return;
      o->Release();
      engine::Broadcast(SignalOnNewPhysicsLayer{"LayerSlotsMachine"});
    });
  }

  StaticMetricaEvent::SendMetricaEvent_Bunner(SlotsBanner::kProduct);
  if (Products* p = ConstProduct::products().Find(SlotsBanner::kProduct)) {
    // Saved only on the first installation; otherwise a second wiring would save the banner's own
    // action as the one to put back.
    if (!open->installed) open->previousGrant = p->profitAction;
    open->installed = true;
    // The grant is put back once the banner has gone, never from inside
    // itself: replacing a running action would destroy it mid-call.
    p->profitAction = [weak] {
      auto o = weak.lock();
      if (!o || o->closed || o->granted) {
        // No open banner takes this purchase (it went with its screen, or already
        // paid out): it is still paid for, so it gets the catalogue's spins.
        ConstProduct::AddSpins(200);
        return;
      }
      // Set before paying, so another purchase arriving while the banner shrinks takes the
      // catalogue branch above.
      o->granted = true;
      // The sum is made in 64 bits and capped: 2147483600 + 200 would exceed the 32-bit range and
      // becomes 2147483647.
      Data().RotationCount(static_cast<int32_t>(std::min<int64_t>(int64_t{Data().RotationCount()} + 200, INT32_MAX)));
      // Closes the banner after the shrink, then returns input to the slot screen 0.07 s later
      // through Later, which needs neither the banner nor the machine.
      auto finish = [weak] {
        auto o2 = weak.lock();
        if (!o2) return;
        engine::Layer* fallback = o2->layer.Get();
        o2->Release();
        Later(fallback, 0.07f, [] { engine::Broadcast(SignalOnNewPhysicsLayer{"LayerSlotsMachine"}); });
      };
      if (engine::GameObject* bb = o->banner.Get();
          !bb || HelperBuffers::AddResize(bb, {0.01f, 0.01f, 1}, 0.2f, TypeTween::Linear, finish) == 0)
        finish();
    };
  }

  // The crystal price, in plain text beside the template's crystal.
  if (engine::GameObject* label = b->FindChild("bannerBuyCrystal"))
    if (engine::GameObject* l = label->FindChild("bannerBuyCrystalLabel"))
      if (auto* t = l->GetComponent<engine::TextMesh>())
        t->text = std::to_string(ConstShopCrystals::Price(ProductsCrystal::spin_zero_up));

  engine::Ref<MonoMouseOnTriggerEnterButton> video = ButtonAt(go, 2);
  if (auto* v = video.Get()) {
    IronSourceMono* ads = IronSourceMono::inst.Get();
    // Asked once, when the banner is wired; an ad that becomes ready later does not enable the
    // button.
    const bool available = ads && ads->IsRewardedVideoAvailable();
    engine::TextMesh* label = txt && !txt->txtButtons.empty() ? txt->txtButtons[0].Get() : nullptr;
    if (available) {
      v->interactable(true);
      if (label) label->text = Term("txt_button_ok");
    } else {
      if (txt)
        for (auto& t : txt->txtButtons)
          if (engine::TextMesh* tm = t.Get()) tm->color.a = 0.3f;
      if (label) label->text = Term("txt_not_available");
      v->interactable(false);
    }
    v->SetAction([weak, video](Entity) {
      // Disabled first, so a second tap cannot start another request. Unlike cancel, this path
      // broadcasts the slot screen's layer itself only when there is no ad service.
      if (auto* vv = video.Get()) vv->interactable(false);
      auto o = weak.lock();
      if (!o) return;
      o->Release();
      StaticMetricaEvent::SendMetricaEvent_ShowADS();
      if (IronSourceMono* a = IronSourceMono::inst.Get()) {
        a->ShowRewardedAd(IronSourceMono::Machine::main);
      } else {
        engine::Log().error("no ad service for the video button: the slot screen's input comes back");
        engine::Broadcast(SignalOnNewPhysicsLayer{"LayerSlotsMachine"});
      }
    });
  }
}

engine::Routine OnBunner(Self self) {
  ActorSlotsMachine* a = self.Get();
  if (!a) co_return;
  // Both flags are cleared on entry, so the banner has to be armed afresh before it can open
  // again.
  a->onBunnerSpinUpWin = false;
  a->onBunnerSpinUp = false;
  co_await WaitSeconds{0.7};
  engine::Broadcast(SignalOnNewPhysicsLayer{"UI_Shop"});
  co_await WaitSeconds{0.7};
  if (!(a = self.Get())) co_return;
  // This routine's shared pointer keeps the banner state alive while the routine waits; the
  // machine and the button actions hold it weakly.
  auto open = std::make_shared<SlotsBanner>();
  open->machine = a;
  open->layer = a->layer;
  if (engine::GameObject* s = db::CreateShadow(a->layer)) {
    open->shadow = s;
    if (auto* sr = s->GetComponentInChildren<engine::Sprite>(true)) {
      // In to the dimmer's own depth.
      const engine::Color to = sr->color;
      sr->color.a = 0;
      if (HelperBuffers::AddChangeColor(sr, to, 0.1f, TypeTween::InCubic) == 0) sr->color = to;
    }
  }
  Help::CheckWarningBannerOffline(a);
  if (engine::Assets::Exists("templates", "banner_spin_zero_up"))
    open->banner = engine::SceneManager::Get().Instantiate("banner_spin_zero_up", a->layer, {540, 960, 0});
  if (!open->banner) {
    engine::Log().error("banner 'banner_spin_zero_up' could not be created");
    // Removes the dimmer already created and lets the machine go on; the broadcast after it gives
    // input back.
    open->Release();
    engine::Broadcast(SignalOnNewPhysicsLayer{"LayerSlotsMachine"});
    co_return;
  }
  IDentity::banner_spin_zero_up = engine::EntityOf(open->banner.Get());
  a->bannerOpen = true;
  a->openBanner = open;
  co_await NextFrame{};
  if (!(a = self.Get())) co_return;
  // Lowered before the buttons are wired, because Release raises it. Lowering it after wiring
  // could wipe out a quick close and leave the wait below hanging.
  a->cAI->continue_ = false;
  if (engine::GameObject* b = open->banner.Get())
    if (HelperBuffers::AddResize(b, {1, 1, 1}, 0.2f, TypeTween::InCubic, [open] { WireBanner(open); }) == 0) {
      // Without an opening animation its callback would not run, so the final size and the wiring
      // are applied here.
      b->transform.localScale = {1, 1, 1};
      WireBanner(open);
    }
  // Also ends when the machine itself has gone, so the routine does not wait for a release that
  // can no longer reach it.
  co_await WaitUntil{[&self] {
    ActorSlotsMachine* m = self.Get();
    return !m || m->cAI->Continue();
  }};
  co_await NextFrame{};
}

}  // namespace

// ---- the state list ----------------------------------------------------------

ActorSlotsMachineAI::ActorSlotsMachineAI(ActorSlotsMachine* owner) : GenericActor(owner) { Set(); }

void ActorSlotsMachineAI::Set() {
  ActorSlotsMachine* a = actor;
  // The owner's cAI must be set by now, as it is dereferenced without a check; Setup therefore
  // runs the parent's Setup before creating this object.
  ComponentAI& c = *a->cAI;
  const Self self = a;
  // sceneSubRemoveAdd, hit and Work have no trigger routine and are entered by EnableBehaviour
  // calls. Auto, Win and OnBunner bring one that waits for their condition.
  UtilsProcessor::AddBehaviour(c, MakeBehaviour(EnumAI::sceneSubRemoveAdd,
                                                [](Entity, Entity, BehAction) { return SceneSubAdd_LayerGame(); }));
  UtilsProcessor::AddBehaviour(c, MakeBehaviour(EnumAI::hit, [self](Entity, Entity, BehAction) { return OnHit(self); }));
  UtilsProcessor::AddBehaviour(
      c, MakeBehaviour(EnumAI::Auto, [](Entity e, Entity, BehAction) { return OnAuto(e); },
                       [self](Entity e, EnumAI) { return Trigger_OnAuto(self, e); }));
  UtilsProcessor::AddBehaviour(c, MakeBehaviour(EnumAI::Work, [self](Entity, Entity, BehAction) { return OnWork(self); }));
  UtilsProcessor::AddBehaviour(c, MakeBehaviour(EnumAI::Win, [self](Entity, Entity, BehAction) { return OnWin(self); },
                                                [self](Entity e, EnumAI) { return Trigger_OnWin(self, e); }));
  UtilsProcessor::AddBehaviour(
      c, MakeBehaviour(EnumAI::OnBunner, [self](Entity, Entity, BehAction) { return OnBunner(self); },
                       [self](Entity e, EnumAI) { return Trigger_OnBunner(self, e); }));
  if (a->layer) c.handleStarter = a->layer->Run(AI_Starter(self));
}

Entity ActorSlotsMachineAI::CreateCreatorSlots(Enums::TypeCreatorSlots typeCreator) {
  // Without a layer the caller gets an empty entity.
  if (!actor->layer) return {};
  Entity e = actor->layer->CreateEntity();
  engine::World::Get().Add<ComponentCreatorSlots>(e).typeCreator = typeCreator;
  return e;
}

// Only turns the reels to the given line; the charging and the deck handling belong to OnWork.
void ActorSlotsMachineAI::StartRotateMachine(const std::vector<Enums::TypeSlot>& winLineSet) {
  HelperReels::Spin(actor->entsCreator, winLineSet);
}

engine::Routine ActorSlotsMachineAI::Sound(float fullTime) { return ActorSlotsMachineParent::Sound(fullTime, actor->layer); }

// ---- the machine ------------------------------------------------------------------

void ActorSlotsMachine::Configure(const nlohmann::json& j) {
  if (j.contains("tags")) tags = j["tags"].get<std::vector<int>>();
}

void ActorSlotsMachine::Setup() {
  // Must come first: the two helpers built below read the owner's layer, holders and AI component
  // in their constructors.
  ActorSlotsMachineParent::Setup();
  inst = this;
  IDentity::actorSlotsMachineParent = this;
  for (int tag : tags) Tags::Add(entity, tag);
  setting = std::make_unique<ActorSlotsMachineSet>(this);
  ai = std::make_unique<ActorSlotsMachineAI>(this);
  ListenForPause();
}

void ActorSlotsMachine::HandleEnable() {
  DataSaveSlotMachine& data = Data();
  // PlaceWonChip takes the size of entsSlotsX2 as the next free position, so leftover entities
  // would shift new chips.
  data.entsSlotsX2.clear();
  data.entsSlotsX6.clear();
  IDentity::actorSlotsMachineParent = this;
  // The handler captures a raw this, so StopSignals in HandleDisable has to end the subscription.
  ReceiveSignal<AddNewLayer>([this](const AddNewLayer& s) { HandleSignal(s); });
}

void ActorSlotsMachine::HandleDisable() {
  // Leaving during a spin or a flight pays what the reels showed, before anything goes.
  SettleOnUnload();
  // An open banner's purchase action must not stay in the catalogue after the screen has closed.
  if (auto open = openBanner.lock()) open->RestoreGrant();
  DataSaveSlotMachine& data = Data();
  data.entsSlotsX2.clear();
  data.entsSlotsX6.clear();
  StopSignals();
  // Cleared only while it still points here, so a machine enabled in the meantime keeps its
  // registration.
  if (IDentity::actorSlotsMachineParent.Get() == this) IDentity::actorSlotsMachineParent = nullptr;
}

void ActorSlotsMachine::HandleSignal(const AddNewLayer& signal) {
  if (signal.onGoldMashine) return;
  UtilsProcessor::EnableBehaviour(entity, EnumAI::sceneSubRemoveAdd);
}

std::vector<TypeSlot> ActorSlotsMachine::StopLine(const SlotsSet& outcome) {
  // Below step 7 a lesson decides where the reels stop. RunSpinReward uses a different limit, so
  // the displayed line and the reward can switch back to normal at different steps.
  if (ActorTooltip* lesson = Tutorial(7)) return {lesson->arrWinLineSet.begin(), lesson->arrWinLineSet.end()};
  return outcome.arrWinLineSet;
}

engine::RoutineHandle ActorSlotsMachine::RunSpinReward(const SlotsSet& head) {
  // The lesson's routine replaces the normal reward, and OnWin waits for it in the same way
  // through the returned handle.
  if (ActorTooltip* lesson = Tutorial(ConstTooltips::stepEndTolltipsStart)) return lesson->CorFunc();
  return ActorSlotsMachineParent::RunSpinReward(head);
}

void ActorSlotsMachine::QueueRefill() {
  // A refill timer already in the queue is left alone, so further spins neither restart it nor add
  // another.
  if (SaveTimingsQueues::Count(IDcooldowns::mashine) == 0)
    SaveTimingsQueues::Enqueue(IDcooldowns::mashine, Cooldown(ConstSlotValue::newRotationTimerMax, true, false));
}

void ActorSlotsMachine::PlaceWonChip(int32_t bet) {
  const auto& places = Data().arrPosToslotsX2;
  if (places.empty()) return;
  // With 3 positions, one chip on the field selects index 1, while five chips are held at index 2,
  // the last position.
  const size_t i = std::min(Data().entsSlotsX2.size(), places.size() - 1);
  CreateSavedChip(places[i], 2 * bet);
}

// One flag says the spins ran short, the other that a win pass has finished; both are needed.
bool ActorSlotsMachine::BannerArmed() const { return onBunnerSpinUp && onBunnerSpinUpWin; }

// ---- controls and displays ----------------------------------------------------------

ActorSlotsMachineSet::ActorSlotsMachineSet(ActorSlotsMachine* owner) : GenericActor(owner) { Set(); }

// With 5 spins the bet cycles 1, 2, 3, 1. With a single spin, a bet of 1 steps to 2 and the next
// check brings it back to 1.
int32_t ActorSlotsMachineSet::NextBet(int32_t bet, int32_t rotationCount) {
  if (rotationCount > 0) bet = bet % 3 + 1;
  if (bet == 2 && rotationCount <= 1) bet = 1;
  if (bet == 3 && rotationCount <= 2) bet = 2;
  return bet < 1 ? 1 : bet;
}

std::pair<std::string, std::string> ActorSlotsMachineSet::Countdown(float seconds) {
  // Written as a negated comparison so that NaN, as well as zero and negative values, blanks both
  // labels.
  if (!(seconds > 0)) return {"", ""};
  return {std::to_string(ConstSlotValue::NewRotationCountUp()) + " spins in: ", SlotTime::Caption(seconds)};
}

// Clearing onOnePass matters as much as clearing onAutoSlot: the watch below plays the lever clip
// only while it is false.
void ActorSlotsMachineSet::OffAutoSlot() {
  actor->onAutoSlot = false;
  actor->onOnePass = false;
  actor->TempX3Rotation(1);
  Play(actor, "AnimSlotsMachineOff");
}

void ActorSlotsMachineSet::Set() {
  ActorSlotsMachine* a = actor;
  const Self self = a;
  engine::Layer* layer = a->layer;

  // Lever: a tap spins (or stops auto-spin), a hold starts auto-spin.
  if (engine::GameObject* leverObj = GoAt(a->monoGo, 1))
    if (auto* lever = leverObj->GetComponent<MonoMouseOnTriggerEnter>()) {
      lever->SetAction([self](Entity) {
        ActorSlotsMachine* m = self.Get();
        if (!m) return;
        // Both flags are needed, so a tap counts as "stop" only once the watch has acknowledged
        // auto-spin; until then it is an ordinary spin.
        if (m->onAutoSlot && m->onOnePass) {
          if (m->setting) m->setting->OffAutoSlot();
          return;
        }
        UtilsProcessor::EnableBehaviour(m->entity, EnumAI::hit);
      });
      lever->SetActionOnTriggerStay2D([self](Entity) {
        ActorSlotsMachine* m = self.Get();
        // May fire repeatedly during a hold, which does no harm because it only sets a flag.
        if (m && Data().RotationCount() >= Data().x3Rotation) m->onAutoSlot = true;
      });
    }

  // Bet button and its label.
  a->TempX3Rotation(1);
  betTxt_ = Term("txt_LayerMashine_Bet");
  engine::Ref<MonoMouseOnTriggerEnterButton> bet;
  if (MonoListButton* list = a->monoListButton.Get(); list && !list->buttonList.empty()) bet = list->buttonList[0];
  engine::Ref<MonoTxt> betLabel = bet ? bet->gameObject->GetComponent<MonoTxt>() : nullptr;
  if (auto* b = bet.Get())
    b->SetAction([self, bet](Entity) {
      ActorSlotsMachine* m = self.Get();
      if (!m) return;
      m->TempX3Rotation(NextBet(m->TempX3Rotation(), Data().RotationCount()));
      // Enabled again after each press, so the player can keep cycling through the bets.
      if (auto* bb = bet.Get()) bb->interactable(true);
    });
  if (!layer) return;
  const std::string betTxt = betTxt_;
  watches_.push_back(layer->Run(WatchValue<int32_t>(
      [self] { return self ? self->TempX3Rotation() : 1; },
      [betLabel, betTxt](const int32_t& v) {
        if (engine::TextMesh* t = NumAt(betLabel, 0)) t->text = betTxt + " x" + std::to_string(v);
      })));

  // Auto-spin acknowledged: the lever stays down until it is switched off.
  watches_.push_back(layer->Run(WatchValue<bool>([self] { return self && self->onAutoSlot; },
                                                 [self](const bool& on) {
                                                   ActorSlotsMachine* m = self.Get();
                                                   // onOnePass keeps the clip from being played again
                                                   // for an auto-spin already acknowledged.
                                                   if (!m || !on || m->onOnePass) return;
                                                   m->onOnePass = true;
                                                   Play(m, "AnimSlotsMachineOn");
                                                 })));

  // The last win booked on this screen.
  if (engine::TextMesh* t = NumAt(a->monoTxt, 0)) t->text.clear();
  // Reset before the watch starts, so a win from an earlier visit is not shown; the watch ignores
  // 0 and leaves the label blank until gold is booked.
  Data().valueTempGoldToslot = 0;
  watches_.push_back(layer->Run(WatchValue<int32_t>([] { return Data().valueTempGoldToslot; },
                                                    [self](const int32_t& v) {
                                                      ActorSlotsMachine* m = self.Get();
                                                      if (!m || v == 0) return;
                                                      if (engine::TextMesh* t = NumAt(m->monoTxt, 0)) t->text = std::to_string(v);
                                                    })));

  // Spins counter and bar; a count below the bet ends auto-spin and arms the banner.
  auto showSpins = [self](int32_t count) {
    ActorSlotsMachine* m = self.Get();
    if (!m) return;
    const int32_t cap = ConstSlotValue::rotationMaxCount;
    if (engine::TextMesh* t = NumAt(m->monoTxt, 1)) t->text = std::to_string(count) + " / " + std::to_string(cap);
    HelperBuffers::AddSegmentProgressBarChange(BarAt(m->monoPictures, 0), static_cast<float>(count),
                                               static_cast<float>(cap), 1.1f);
  };
  watches_.push_back(layer->Run(WatchValue<int32_t>([] { return Data().RotationCount(); },
                                                    [self, showSpins](const int32_t& count) {
                                                      ActorSlotsMachine* m = self.Get();
                                                      if (!m) return;
                                                      // With 5 spins and a bet of 3, the spin leaves 2; as
                                                      // 2 is below 3, auto-spin stops, the bet returns to
                                                      // 1 and the first banner flag is set.
                                                      if (count < Data().x3Rotation) {
                                                        if (m->setting) m->setting->OffAutoSlot();
                                                        m->onBunnerSpinUp = true;
                                                      }
                                                      showSpins(count);
                                                    })));
  // The cap has its own watch, because it can change while the count stays the same and the label
  // and bar show both.
  watches_.push_back(layer->Run(WatchValue<int32_t>([] { return ConstSlotValue::rotationMaxCount; },
                                                    [showSpins](const int32_t&) { showSpins(Data().RotationCount()); })));

  // Time to the next free spin: the head of the refill queue.
  watches_.push_back(layer->Run(WatchValue<float>(
      [] { return HelperData::GetTimeCooldownToObserver(IDcooldowns::mashine); },
      [self](const float& seconds) {
        ActorSlotsMachine* m = self.Get();
        if (!m) return;
        // Both parts are empty when no time is left, which clears the two labels.
        const auto [caption, time] = Countdown(seconds);
        if (engine::TextMesh* t = NumAt(m->monoTxt, 2)) t->text = caption;
        if (engine::TextMesh* t = NumAt(m->monoTxt, 3)) t->text = time;
      })));
}

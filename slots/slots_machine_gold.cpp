/*
 * Runs the gold slot machine from lever to payout. A lever pull enables the hit state, which
 * checks that a spin is possible and a frame after its clip enables Work; Work starts the reels on
 * the front outcome of the shared deck, spends one spin and marks the spin open. The Win state's
 * trigger follows the reels until they rest, then Win pays the open spin, removes the outcome from
 * the deck and closes the spin, so a spin settled elsewhere is not paid again. Watches started on
 * enable keep the counters current until disable, and the shop panel borrows the input layer while
 * it is up.
 */
#include "slots/slots_machine_gold.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/analytics.h"
#include "app/cooldowns.h"
#include "app/identity.h"
#include "app/panels.h"
#include "app/save_live.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "app/sound.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "framework/animator.h"
#include "framework/buttons.h"
#include "framework/helper_routine.h"
#include "framework/input.h"
#include "framework/marks.h"
#include "framework/moves.h"
#include "framework/segments.h"
#include "framework/value_watch.h"
#include "islands/house_anims.h"
#include "islands/house_tables.h"
#include "slots/const_gold_mashine.h"
#include "slots/reels.h"
#include "slots/slot_records.h"

TARVELLE_REGISTER_COMPONENT(ActorSlotsMachineGold);

using engine::Entity;
using engine::NextFrame;
using engine::WaitSeconds;
using engine::WaitUntil;
using Enums::TypeCell;
using Enums::TypeSlot;

namespace {

using Self = engine::Ref<ActorSlotsMachineGold>;

constexpr const char* kShopPanel = "UI_ShopGoldMashine";
// Both the point where the panel is created and the point it slides back to on closing.
const engine::Vec3 kShopPanelOff{540, 2598, 0};
const engine::Vec3 kShopPanelOn{540, 960, 0};

// These hand out references, so a write through them lands in the live record itself and not in a
// copy.
DataSaveSlotMachine& Data() { return save::LiveAsset(DataSaveSlotMachine::inst); }
DataSaveMachineGold& Gold() { return save::LiveAsset(DataSaveMachineGold::inst); }
DataSaveGame& Game() { return save::LiveAsset(DataSaveGame::inst); }

// Null when entry 1 is absent or carries no button, so callers test the result before use.
MonoMouseOnTriggerEnterButton* ShopButton(ActorSlotsMachineGold* a) {
  engine::GameObject* o = GoAt(a->monoGo, 1);
  return o ? o->GetComponent<MonoMouseOnTriggerEnterButton>() : nullptr;
}

// Returns the value from AnimPlay, which the hit state uses as its wait in seconds.
float Play(ActorSlotsMachineGold* a, const char* state) { return HelperAnimator::AnimPlay(a->animator.Get(), state); }

// Changes alpha only and keeps the sprite's other channels. When AddChangeColor returns 0, the
// target colour is set at once, so the sprite still ends at the wanted alpha.
void FadeTo(engine::Sprite* s, float alpha, float time) {
  if (!s) return;
  engine::Color to = s->color;
  to.a = alpha;
  if (HelperBuffers::AddChangeColor(s, to, time, TypeTween::InCubic) == 0) s->color = to;
}

// Shared by all instances, so the warning is logged once per run and not once per machine.
bool shopMissingLogged = false;

}  // namespace

// ---- states -------------------------------------------------------------------------

ActorSlotsMachineGold_starter::ActorSlotsMachineGold_starter(ActorSlotsMachineGold* a) : GenericBeh(a) { Set(); }

void ActorSlotsMachineGold_starter::Set() {
  // The name is the key by which EnableBehaviour picks this state. The lambda holds a bare this,
  // so the state object has to outlive its use.
  name = EnumAI::Starter;
  behaviour = [this](Entity, Entity, BehAction) { return Behaviour(); };
}

Routine ActorSlotsMachineGold_starter::Behaviour() {
  const Self self = actor;
  if (ActorSlotsMachineGold* a = self.Get()) {
    a->CreateCreatorSlots();
    // The saved count is read as at most the places; chips won beyond them in
    // this run wait in the count for a place.
    const int32_t saved = std::clamp<int32_t>(SaveSlotMachineAdd1_static::numGoldSlotMachineX6, 0,
                                              static_cast<int32_t>(Const_GoldMashine::kChipPositions));
    // Restored chips fill the places from index 0 and all take the current x3Rotation, whatever
    // bet they were won at: with 3 saved and x3Rotation 2, places 0, 1 and 2 each get the value
    // 12.
    for (int32_t i = 0; i < saved; ++i)
      a->CreateSavedChip(Const_GoldMashine::arrPosToslotsX6[static_cast<size_t>(i)], Data().x3Rotation * 6);
  }
  co_await NextFrame{};
}

ActorSlotsMachineGold_hit::ActorSlotsMachineGold_hit(ActorSlotsMachineGold* a) : GenericBeh(a) { Set(); }

void ActorSlotsMachineGold_hit::Set() {
  name = EnumAI::hit;
  behaviour = [this](Entity, Entity, BehAction) { return Behaviour(); };
}

Routine ActorSlotsMachineGold_hit::Behaviour() {
  // A local lives in the coroutine's own frame, so this handle can still be asked after a wait,
  // when the actor may be gone. The other states use the same pattern.
  const Self self = actor;
  ActorSlotsMachineGold* a = self.Get();
  if (!a) co_return;
  if (Gold().rotationCount() == 0 || a->ReelsMoving()) {
    Play(a, "AnimSlotsMachineNotAvailable");
    co_return;
  }
  engine::Broadcast(SignalSoundPlay{NameClip::sound_slots_button_enableMachine});
  const float clip = Play(a, "AnimSlotsMachineOn");
  co_await WaitSeconds{clip};
  // Looked up anew because the screen can close while the clip plays; the old pointer must not be
  // used past the wait.
  if (!(a = self.Get())) co_return;
  Play(a, "AnimSlotsMachineOff");
  HelperRoutine::WaitFrame(a->layer, 1, [self] {
    if (ActorSlotsMachineGold* m = self.Get()) UtilsProcessor::EnableBehaviour(m->entity, EnumAI::Work);
  });
  StaticMetricaEvent::SendMetricaEvent_RunGoldMashine();
}

ActorSlotsMachineGold_OnWork::ActorSlotsMachineGold_OnWork(ActorSlotsMachineGold* a) : GenericBeh(a) { Set(); }

void ActorSlotsMachineGold_OnWork::Set() {
  name = EnumAI::Work;
  behaviour = [this](Entity, Entity, BehAction) { return Behaviour(); };
}

Routine ActorSlotsMachineGold_OnWork::Behaviour() {
  const Self self = actor;
  ActorSlotsMachineGold* a = self.Get();
  if (!a) co_return;
  DataSaveMachineGold& gold = Gold();
  // Tested again although hit has checked the same, because a whole clip has passed since then and
  // the count or the reels may have changed.
  if (gold.rotationCount() == 0 || a->ReelsMoving()) co_return;
  std::vector<SlotsSet>& deck = Game().globalListSlots;
  if (deck.empty()) TopUpDeck(deck);  // a session long enough to play the deck dry
  // Leaves before any spin is spent, so an empty deck costs the player nothing.
  if (deck.empty()) co_return;
  // Whatever a grant left pending is booked, not lost, before this spin's win replaces it.
  BookPendingGold();
  // The front outcome is copied here but stays in the deck until Win has paid it. A rigged spin
  // uses up this outcome too, though its reels show three greens.
  a->curWInSlotsSet = deck.front();
  // Decided once: the reels and the payout follow the same answer.
  const bool rigged = ActorSlotsMachineGold::RiggedSpin(gold.rotationCount(), Game().tooltipStep);
  const std::vector<TypeSlot> line =
      rigged ? std::vector<TypeSlot>(3, TypeSlot::slotGreen) : a->curWInSlotsSet.arrWinLineSet;
  // The count drops only after the reels have accepted the line; a refused start costs no spin.
  if (!HelperReels::Spin(a->entsCreator, line)) co_return;
  a->SpinRigged(rigged);
  gold.rotationCount(gold.rotationCount() - 1);
  // From here the spin is owed. Win pays only while it is open, and the bet is handed over now, at
  // the moment of the spin.
  a->OpenSpin(Data().x3Rotation);
  Check::SetGlobalMark(TagMarks::onLineProgressBarChange, false);
  co_await NextFrame{};
  // A pause in between settled the spin: its reels rest already.
  if (!(a = self.Get()) || !a->SpinOpen()) co_return;
  // The stop processor has given the right reel its run time by now.
  a->timeToEndSlot3 = ProcessorCreatorController::timeToEndSlot3;
  a->spinSound = a->layer->Run(ActorSlotsMachineParent::Sound(a->timeToEndSlot3, a->layer));
  co_await WaitSeconds{0.12};
  co_await NextFrame{};
}

ActorSlotsMachineGold_OnWin::ActorSlotsMachineGold_OnWin(ActorSlotsMachineGold* a) : GenericBeh(a) { Set(); }

void ActorSlotsMachineGold_OnWin::Set() {
  name = EnumAI::Win;
  behaviour = [this](Entity, Entity, BehAction) { return Behaviour(); };
  trigger = [this](Entity e, EnumAI) { return Trigger(e); };
}

Routine ActorSlotsMachineGold_OnWin::Trigger(Entity e) {
  const Self self = actor;
  // Waits for the start first: before a spin the reels are at rest, so waiting only for the stop
  // would end at once and enable Win with nothing spun. Both waits also end when the actor is
  // gone. Capturing self by reference works because it lives in this coroutine's frame across the
  // waits.
  co_await WaitUntil{[&self] {
    ActorSlotsMachineGold* a = self.Get();
    return !a || a->ReelsMoving();
  }};
  co_await WaitUntil{[&self] {
    ActorSlotsMachineGold* a = self.Get();
    return !a || !a->ReelsMoving();
  }};
  if (self.Get()) UtilsProcessor::EnableBehaviour(e, EnumAI::Win);
  co_await NextFrame{};
}

Routine ActorSlotsMachineGold_OnWin::Behaviour() {
  const Self self = actor;
  // Ends at once when the trigger enabled this state, and holds the payout back if the state was
  // enabled while the reels still turn.
  co_await WaitUntil{[&self] {
    ActorSlotsMachineGold* a = self.Get();
    return !a || !a->ReelsMoving();
  }};
  ActorSlotsMachineGold* a = self.Get();
  if (!a) co_return;
  std::vector<SlotsSet>& deck = Game().globalListSlots;
  if (a->SpinOpen() && !deck.empty()) {
    // A copy, so it stays valid whatever the calls below do to the deck's storage.
    const SlotsSet head = deck.front();
    a->RunSpinReward(head);
    // Read as soon as RunSpinReward returns, without waiting on the handle it gives back, so the
    // amount has to be in place by then.
    const int32_t won = Data().valueTempGold;
    // A rigged spin is recorded as the triple green the reels showed, not as the deck's outcome,
    // which the player never saw.
    a->RecordPaid(a->SpinRigged() ? SlotsSet(TypeCell::triple, TypeSlot::slotGreen, 0) : head, won);
    // The rigged spin pays its chip and throws no coins.
    if (!a->SpinRigged() && won >= 1) {
      const WinCoins coins = ActorSlotsMachineGold::Coins(won);
      if (ActorSound* sound = ActorSound::inst.Get()) a->layer->Run(sound->SoundWin(coins.soundSeconds, a->layer));
      StartCoinFountain("AnimSlotWinGoldMashine", a->layer, coins.coins);
    }
    // The outcome leaves the deck only after it is paid and recorded. The rigged flag is cleared
    // after that too, since RunSpinReward, the record and the coin test all read it; closing comes
    // last.
    deck.erase(deck.begin());
    a->QueueRefill();
    a->SpinRigged(false);
    a->CloseSpin();
  }
  co_await NextFrame{};
}

// ---- the machine ----------------------------------------------------------------------

void ActorSlotsMachineGold::Configure(const nlohmann::json& j) {
  if (j.contains("tags")) tags = j["tags"].get<std::vector<int>>();
}

void ActorSlotsMachineGold::Setup() {
  // The parent goes first, as cAI must be set before the states are added below.
  ActorSlotsMachineParent::Setup();
  inst = this;
  IDentity::actorSlotsMachineParent = this;
  for (int tag : tags) Tags::Add(entity, tag);
  ComponentAI& c = *cAI;
  UtilsProcessor::AddBehaviour(c, std::make_shared<ActorSlotsMachineGold_starter>(this));
  UtilsProcessor::AddBehaviour(c, std::make_shared<ActorSlotsMachineGold_hit>(this));
  UtilsProcessor::AddBehaviour(c, std::make_shared<ActorSlotsMachineGold_OnWork>(this));
  UtilsProcessor::AddBehaviour(c, std::make_shared<ActorSlotsMachineGold_OnWin>(this));
  ListenForPause();
}

void ActorSlotsMachineGold::HandleEnable() {
  // PlaceWonChip takes the size of this list as the next free place, so entries left from an
  // earlier visit would shift new chips along.
  Data().entsSlotsX6.clear();
  // Setup sets this as well, but HandleDisable clears it, so a machine that is enabled again has
  // to claim it anew.
  IDentity::actorSlotsMachineParent = this;
  BindScreen();
}

void ActorSlotsMachineGold::HandleDisable() {
  // Leaving during a spin or a flight pays what the reels showed, before anything goes.
  SettleOnUnload();
  for (auto& w : watches_) w.Stop();
  watches_.clear();
  // Cleared only if it still points here; another machine that has already claimed it keeps it.
  if (IDentity::actorSlotsMachineParent.Get() == this) IDentity::actorSlotsMachineParent = nullptr;
  Data().entsSlotsX6.clear();
}

engine::RoutineHandle ActorSlotsMachineGold::RunSpinReward(const SlotsSet& head) {
  // The flag overrides the given head, so the payout matches the three greens on the reels.
  if (spinRigged_) return ConstSlotsChance::RunReward(TypeCell::triple, TypeSlot::slotGreen);
  return ActorSlotsMachineParent::RunSpinReward(head);
}

void ActorSlotsMachineGold::QueueRefill() {
  // Queues a refill only when none is waiting: three quick spins leave one entry, and its
  // countdown is not restarted by later spins.
  if (SaveTimingsQueues::Count(IDcooldowns::goldMashine) == 0)
    SaveTimingsQueues::Enqueue(IDcooldowns::goldMashine, Cooldown(Const_GoldMashine::rotationTimerMax, true, false));
}

void ActorSlotsMachineGold::PlaceWonChip(int32_t bet) {
  const auto& places = Const_GoldMashine::arrPosToslotsX6;
  // The number of chips already out is the index of the next place. Once all places are taken,
  // further chips go to the last one. A bet of 3 gives a chip value of 18.
  const size_t i = std::min(Data().entsSlotsX6.size(), places.size() - 1);
  CreateSavedChip(places[i], 6 * bet);
}

WinCoins ActorSlotsMachineGold::Coins(int32_t gold) {
  struct Row {
    int32_t upTo, coins;
    float seconds;
  };
  // Rows must stay in rising order, because the first one whose inclusive limit fits is taken: 500
  // gives 20 coins and 0.35 s, 501 gives 30 and 0.45 s, and 10001 passes every row and gives 80
  // and 0.55 s.
  static constexpr Row rows[] = {{500, 20, 0.35f}, {2000, 30, 0.45f}, {5000, 40, 0.45f}, {10000, 60, 0.45f}};
  if (gold <= 0) return {};
  for (const Row& r : rows)
    if (gold <= r.upTo) return {r.coins, r.seconds};
  return {80, 0.55f};
}

std::string ActorSlotsMachineGold::RefillCaption(float seconds) {
  // Written as a negation so that NaN also yields an empty caption, along with zero and negative
  // times.
  if (!(seconds > 0)) return "";
  return HelperTime::DisplayTime(seconds);
}

void ActorSlotsMachineGold::BindScreen() {
  // The callbacks below hold this handle and not a bare this, so one that fires after the machine
  // is gone does nothing.
  const Self self = this;
  if (engine::GameObject* leverObj = GoAt(monoGo, 0))
    if (auto* lever = leverObj->GetComponent<MonoMouseOnTriggerEnter>())
      lever->SetAction([self](Entity) {
        if (ActorSlotsMachineGold* m = self.Get()) UtilsProcessor::EnableBehaviour(m->entity, EnumAI::hit);
      });

  if (engine::TextMesh* t = NumAt(monoTxt, 0)) t->text.clear();
  // Zeroed together with the caption; the watch on this value skips 0, so the caption stays blank
  // until the next win amount arrives.
  Data().valueTempGoldToslot = 0;
  if (MonoMouseOnTriggerEnterButton* shop = ShopButton(this)) {
    shop->interactable(true);
    shop->SetAction([self](Entity) {
      if (ActorSlotsMachineGold* m = self.Get()) m->OpenShop();
    });
  }
  // Without a layer the lever and shop button are still wired, but no watch can run.
  if (!layer) return;

  // Shows the count against the cap as text and as bar fill. The handle is kept in watches_ so
  // that HandleDisable can stop it before the next enable binds a fresh set.
  watches_.push_back(layer->Run(WatchValue<int32_t>([] { return Gold().rotationCount(); }, [self](const int32_t& count) {
    ActorSlotsMachineGold* m = self.Get();
    if (!m) return;
    const int32_t cap = Const_GoldMashine::rotationMaxCount;
    if (engine::TextMesh* t = NumAt(m->monoTxt, 1)) t->text = std::to_string(count) + " / " + std::to_string(cap);
    HelperBuffers::AddSegmentProgressBarChange(BarAt(m->monoPictures, 0), static_cast<float>(count),
                                               static_cast<float>(cap), 1.1f);
  })));
  watches_.push_back(layer->Run(WatchValue<int32_t>([] { return Data().valueTempGoldToslot; }, [self](const int32_t& v) {
    ActorSlotsMachineGold* m = self.Get();
    if (!m || v == 0) return;
    if (engine::TextMesh* t = NumAt(m->monoTxt, 0)) t->text = std::to_string(v);
  })));
  // Out of spins: the shop button calls for a purchase.
  watches_.push_back(layer->Run(WatchValue<int32_t>([] { return Gold().rotationCount(); }, [self](const int32_t& count) {
    if (ActorSlotsMachineGold* m = self.Get(); m && count == 0) Play(m, "Anim_button_ShopGoldMashine");
  })));
  watches_.push_back(layer->Run(WatchValue<float>(
      [] { return HelperData::GetTimeCooldownToObserver(IDcooldowns::goldMashine); }, [self](const float& t) {
        if (ActorSlotsMachineGold* m = self.Get())
          if (engine::TextMesh* txt = NumAt(m->monoTxt, 3)) txt->text = RefillCaption(t);
      })));
}

// ---- the shop panel ---------------------------------------------------------------------

void ActorSlotsMachineGold::OpenShop() {
  MonoMouseOnTriggerEnterButton* button = ShopButton(this);
  // An open panel blocks a second one. Each early exit makes the button usable again; after a
  // successful opening that is left to CloseShop.
  if (!layer || shopPanel_) {
    if (button) button->interactable(true);
    return;
  }
  if (!engine::Assets::Exists("templates", kShopPanel)) {
    // The panel comes with the shop; until then the button says so once and stays usable.
    if (!shopMissingLogged) engine::Log().warn("shop panel '{}' is missing: the gold machine's shop button has no target yet", kShopPanel);
    shopMissingLogged = true;
    if (button) button->interactable(true);
    return;
  }
  // Must be read before the broadcast below switches input to the shop, or closing would return to
  // the wrong layer. The mouse controller's own value wins when there is one.
  layerBackWork = LiveInputLayer::curLayerPhysicsString;
  if (ActorMouseController* mouse = IDentity::actorMouseController.Get()) layerBackWork = mouse->curLayerPhysicsString;
  engine::Broadcast(SignalOnNewPhysicsLayer{"UI_Shop"});
  shopShadow_ = db::CreateShadow(layer);
  if (engine::GameObject* s = shopShadow_.Get())
    if (auto* sr = s->GetComponentInChildren<engine::Sprite>(true)) {
      // In to the dimmer's own depth, as on the slot screen.
      const float depth = sr->color.a;
      sr->color.a = 0;
      FadeTo(sr, depth, 0.5f);
    }
  engine::GameObject* panel = engine::SceneManager::Get().Instantiate(kShopPanel, layer, kShopPanelOff);
  shopPanel_ = panel;
  // Undoes what has been done so far: dimmer, input layer and button, so the player is not left
  // behind a shadow with no panel.
  if (!panel) {
    engine::Log().error("shop panel '{}' could not be created", kShopPanel);
    if (engine::GameObject* s = shopShadow_.Get()) engine::SceneManager::Get().Destroy(s);
    engine::Broadcast(SignalOnNewPhysicsLayer{layerBackWork});
    if (button) button->interactable(true);
    return;
  }
  // The panels' shared slide-in: down, a small bounce up, and back.
  const Entity e = engine::EntityOf(panel);
  // Takes the finished move off the panel. It captures the entity by value and checks it, since
  // the panel may be gone when the slide ends.
  auto settled = [e] {
    auto& w = engine::World::Get();
    if (w.IsAlive(e) && w.Has<ComponentMoveBezierLine>(e)) w.Remove<ComponentMoveBezierLine>(e);
  };
  // A panel with its own animation component gets the entity and the end callback from here; any
  // other uses the common slide. Both finish in settled.
  if (auto* anim = panel->GetComponentInChildren<AnimBunnerBilding>(true)) {
    anim->entSelf = e;
    anim->action = settled;
  } else {
    ActorUIBase::SlideDown(e, settled);
  }
  MonoGo* go = panel->GetComponentInChildren<MonoGo>(true);
  // By convention the first entry of the panel's list is its cancel button; CloseShop finds it the
  // same way.
  engine::GameObject* cancelObj = go && !go->goList.empty() ? go->goList[0].Get() : nullptr;
  if (auto* cancel = cancelObj ? cancelObj->GetComponent<MonoMouseOnTriggerEnterButton>() : nullptr) {
    cancel->interactable(true);
    const Self self = this;
    cancel->SetAction([self](Entity) {
      if (ActorSlotsMachineGold* m = self.Get()) m->CloseShop();
    });
  }
}

void ActorSlotsMachineGold::CloseShop() {
  engine::GameObject* panel = shopPanel_.Get();
  if (!panel) return;
  MonoGo* go = panel->GetComponentInChildren<MonoGo>(true);
  engine::GameObject* cancelObj = go && !go->goList.empty() ? go->goList[0].Get() : nullptr;
  // Switched off first, so a second press cannot start another closing slide while this one runs.
  if (auto* cancel = cancelObj ? cancelObj->GetComponent<MonoMouseOnTriggerEnterButton>() : nullptr)
    cancel->interactable(false);
  if (engine::GameObject* s = shopShadow_.Get())
    if (auto* sr = s->GetComponentInChildren<engine::Sprite>(true)) FadeTo(sr, 0, 0.4f);
  const Self self = this;
  const Entity e = engine::EntityOf(panel);
  auto done = [self, e] {
    // A finished straight move calls back every frame until it is removed.
    if (engine::World::Get().IsAlive(e)) engine::World::Get().Remove<ComponentMoveBezierLine>(e);
    // With the machine gone only the move is removed; everything after this needs its members.
    ActorSlotsMachineGold* m = self.Get();
    if (!m) return;
    if (MonoMouseOnTriggerEnterButton* b = ShopButton(m)) b->interactable(true);
    engine::Broadcast(SignalOnNewPhysicsLayer{m->layerBackWork});
    auto& sm = engine::SceneManager::Get();
    if (engine::GameObject* s = m->shopShadow_.Get()) sm.Destroy(s);
    if (engine::GameObject* p = m->shopPanel_.Get()) sm.Destroy(p);
    // Emptied so that OpenShop's test of shopPanel_ lets the shop open again.
    m->shopShadow_ = {};
    m->shopPanel_ = {};
  };
  // If the slide cannot start, nothing would ever call done, so it is called directly and the
  // panel closes without moving.
  if (!U::SetMoveBezierLine(e, {panel->Position(), kShopPanelOff}, ConstHouse::speedMovePanelBuild, false,
                            TypeTween::InCubic, done))
    done();
}

/*
 * Runs what both slot machines have in common and sees to it that a spent spin is paid even if its
 * screen goes away. OpenSpin marks a spin as owed at its bet; normally the win step clears the
 * mark with CloseSpin, otherwise SettleOnUnload or SettleOnPause pays it through PayOpenSpin. Won
 * symbols in flight wait in arrivals_ until they land or a settle runs them. settling_ keeps the
 * settles from nesting and tells the rewards to act at once. The outcome paid is the front of
 * globalListSlots, so it must stay there while the spin is open.
 */
#include "slots/slots_machine_parent.h"

#include <algorithm>

#include "app/actor_app.h"
#include "app/identity.h"
#include "app/save_live.h"
#include "app/save_records.h"
#include "app/sound.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "framework/moves.h"
#include "framework/segments.h"
#include "slots/reels.h"
#include "slots/slot_screen_hud.h"
#include "slots/slots_machine.h"
#include "slots/slot_look.h"

using engine::Entity;
using engine::NextFrame;

ActorSlotsMachineParent::ActorSlotsMachineParent() = default;
ActorSlotsMachineParent::~ActorSlotsMachineParent() = default;

// Null when no machine is current, so callers have to check.
engine::Layer* SlotsMachineLayer() {
  ActorSlotsMachineParent* m = IDentity::actorSlotsMachineParent.Get();
  return m ? m->layer : nullptr;
}

void ActorSlotsMachineParent::Setup() {
  ParentActorAI::Setup();
  if (gameObject) {
    monoTxt = gameObject->GetComponentInChildren<MonoTxt>(true);
    monoPictures = gameObject->GetComponentInChildren<MonoPictures>(true);
    monoGo = gameObject->GetComponentInChildren<MonoGo>(true);
    monoListButton = gameObject->GetComponentInChildren<MonoListButton>(true);
    animator = gameObject->GetComponentInChildren<engine::Animator>(true);
  }
  entsCreator.clear();
}

bool ActorSlotsMachineParent::ReelsMoving() const { return !HelperReels::Idle(entsCreator); }

void ActorSlotsMachineParent::CreateCreatorSlots() {
  if (!layer) return;
  entsCreator = HelperReels::CreateReels(*layer);
}

// Returns an empty entity, with nothing saved, when the layer, the template or the new object is
// missing. Otherwise the entity joins the list of this machine's kind, entsSlotsX6 or entsSlotsX2.
Entity ActorSlotsMachineParent::CreateSavedChip(engine::Vec3 position, int32_t multiplier) {
  if (!layer) return {};
  const std::string name(Enums::Name(Enums::TypeSlot::slotGreen));
  if (!engine::Assets::Exists("templates", name)) return {};
  engine::GameObject* obj = engine::SceneManager::Get().Instantiate(name, layer, position);
  if (!obj) return {};
  SlotLook::Show(obj, IsGoldMachine());
  Entity e = engine::EntityOf(obj);
  engine::World::Get().Add<ComponentValue>(e).intValue = multiplier;
  DataSaveSlotMachine& data = save::LiveAsset(DataSaveSlotMachine::inst);
  (IsGoldMachine() ? data.entsSlotsX6 : data.entsSlotsX2).push_back(e);
  if (engine::GameObject* view = SlotLook::View(obj, IsGoldMachine())) view->transform.localScale = {0.5f, 0.5f, 1};
  SlotLook::SetOrders(obj, IsGoldMachine(), 10000);
  return e;
}

engine::Routine ActorSlotsMachineParent::Sound(float fullTime, engine::Layer* clock) {
  auto gap = std::make_shared<ValueChange>();
  gap->val_from = 0.04f;
  gap->val_to = 0.08f;
  gap->timeTo = fullTime;
  gap->deltaCurrent = gap->val_from;
  HelperBuffers::AddSegmentValueChange(gap, TypeTween::InOutCubic);
  static const NameClip clips[] = {NameClip::sound_slots_rotation_00};
  float sinceClick = 0;
  while (fullTime > 0) {
    const float dt = clock ? clock->DeltaTime() : engine::Time::deltaTime;
    // The limit is read afresh each frame while the tween raises it, which spreads the clicks out.
    // The counter starts at 0, so the first click comes after a gap and not on the first frame.
    if (sinceClick >= gap->deltaCurrent) {
      sinceClick = 0;
      engine::Broadcast(SignalSoundPlay{clips[Rand::Set.Range(0, static_cast<int32_t>(std::size(clips)))]});
    } else {
      sinceClick += dt;
    }
    fullTime -= dt;
    co_await NextFrame{};
  }
  co_await NextFrame{};
}

void ActorSlotsMachineParent::OpenSpin(int32_t bet) {
  spinOpen_ = true;
  spinBet_ = bet;
}

engine::RoutineHandle ActorSlotsMachineParent::RunSpinReward(const SlotsSet& head) {
  return ConstSlotsChance::RunReward(head.typeCell, head.typeSlot);
}

// The caller and arrivals_ share one function object, and an empty function means it has already
// run. Emptied entries are dropped here, so the list does not grow with every win.
std::shared_ptr<std::function<void()>> ActorSlotsMachineParent::HoldArrival(std::function<void()> action) {
  auto held = std::make_shared<std::function<void()>>(std::move(action));
  std::erase_if(arrivals_, [](const auto& a) { return !*a; });
  arrivals_.push_back(held);
  return held;
}

void ActorSlotsMachineParent::PayOpenSpin() {
  if (!spinOpen_) return;
  DataSaveSlotMachine& data = save::LiveAsset(DataSaveSlotMachine::inst);
  DataSaveGame& game = save::LiveAsset(DataSaveGame::inst);
  // The reward takes no bet argument: x3Rotation holds the spin's bet while it runs and gets its
  // former value back at the end.
  const int32_t bet = data.x3Rotation;
  // The reels showed this outcome (or were about to): it is paid as if it had stopped.
  data.x3Rotation = spinBet_;
  if (!game.globalListSlots.empty()) {
    // A copy, because the front entry is erased below.
    const SlotsSet head = game.globalListSlots.front();
    RunSpinReward(head);
    RecordPaid(head, data.valueTempGold);
    game.globalListSlots.erase(game.globalListSlots.begin());
  }
  QueueRefill();
  spinOpen_ = false;
  // The gold machine's bet is its screen's; the main machine's win step puts 1 back.
  data.x3Rotation = bet;
}

void ActorSlotsMachineParent::RunArrivals() {
  const bool was = settling_;
  settling_ = true;  // no texts, no pulses: the prize is given, not shown
  for (auto& a : arrivals_) {
    if (!*a) continue;
    // Taken out and emptied before the call, so whoever else holds this function finds nothing
    // left to run and the prize is given once.
    auto run = std::move(*a);
    *a = nullptr;
    run();
  }
  arrivals_.clear();
  settling_ = was;
}

// A second call finds no open spin and no arrivals, so it pays nothing more.
void ActorSlotsMachineParent::SettleOnUnload() {
  if (settling_) return;
  settling_ = true;
  DataSaveSlotMachine& data = save::LiveAsset(DataSaveSlotMachine::inst);
  // No counter is left to book the pending gold: it goes straight to the balance.
  BookPendingGold();
  if (spinOpen_) {
    PayOpenSpin();
    engine::Log().info("slot machine left during a spin: its outcome is paid now");
  }
  RunArrivals();
  // Booked a second time because the outcome and the arrivals can leave new gold pending.
  BookPendingGold();
  data.x3Rotation = 1;
  settling_ = false;
}

void ActorSlotsMachineParent::SettleOnPause() {
  if (settling_) return;
  settling_ = true;
  if (spinOpen_) {
    // Routines started now would run only after the records are written, so
    // the prize is given at once and a chip won is put in its place.
    int32_t& chips = IsGoldMachine() ? SaveSlotMachineAdd1_static::numGoldSlotMachineX6
                                     : SaveSlotMachineAdd1_static::numSlotMachineX2;
    // The reward only raises the counter, so the difference tells how many chips to place: from 2
    // to 3, PlaceWonChip runs once.
    const int32_t before = chips;
    const int32_t bet = spinBet_;
    PayOpenSpin();
    for (int32_t i = before; i < chips; ++i) PlaceWonChip(bet);
    engine::Log().info("paused during a spin: its outcome is paid now");
  }
  HelperReels::Finish(entsCreator);
  spinSound.Stop();
  if (ai) ai->handle.Stop();
  RunArrivals();
  settling_ = false;
  // Booked by the screen's counter when it is up, so its display follows.
  if (ActorUI_SlotsMachine* hud = IDentity::actorUI_SlotsMachine.Get()) hud->BookPending();
  BookPendingGold();
}

void ActorSlotsMachineParent::ListenForPause() {
  // The callback goes through a Ref and compares with the current machine, so one that is gone or
  // no longer on screen does not settle.
  engine::Ref<ActorSlotsMachineParent> self = this;
  onPause_ = ActorApp::SubscribeSettle([self] {
    ActorSlotsMachineParent* m = self.Get();
    if (m && IDentity::actorSlotsMachineParent.Get() == m) m->SettleOnPause();
  });
}

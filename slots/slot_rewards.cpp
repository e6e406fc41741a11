// The reward table of both machines, the multiplier chips, the flight of a won
// special symbol and the drifting amount texts.
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/cooldowns.h"
#include "app/identity.h"
#include "app/save_live.h"
#include "app/save_records.h"
#include "app/scene_layers.h"
#include "app/sound.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "framework/moves.h"
#include "framework/segments.h"
#include "raids/save_shield.h"
#include "slots/const_slot_value.h"
#include "slots/outcome_deck.h"
#include "slots/reels.h"
#include "slots/slot_look.h"
#include "slots/slot_time.h"
#include "slots/slots_machine_parent.h"
#include "slots/win_animation.h"

using engine::Entity;
using engine::NextFrame;
using engine::RoutineHandle;
using engine::Vec3;
using engine::WaitSeconds;
using Enums::TypeCell;
using Enums::TypeSlot;

namespace {

// Adds in 64 bits and clamps to 0 through the largest int: 2147483647 plus 5 stays 2147483647, and
// 3 plus -10 gives 0.
int32_t ClampedSum(int32_t a, int64_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, 0, std::numeric_limits<int32_t>::max()));
}

DataSaveSlotMachine& Data() { return save::LiveAsset(DataSaveSlotMachine::inst); }
int32_t Bet() { return Data().x3Rotation; }

// The machine the rewards act on, when its routines may run.
ActorSlotsMachineParent* LiveMachine() {
  // Callers take null as no screen to animate on: CreateWinSlot runs its action at once,
  // GetValueWin frees the chip without a pulse and AnimTextDeltaWin shows nothing.
  ActorSlotsMachineParent* m = IDentity::actorSlotsMachineParent.Get();
  return m && m->layer && !m->Settling() ? m : nullptr;
}

// Scales an object and calls back; at once when no animation pools are up.
void ResizeThen(engine::GameObject* go, Vec3 to, float time, TypeTween tween, std::function<void()> then) {
  // A null object skips the resize but still runs the callback, so a chain such as the chip pulse
  // in GetValueWin goes on to release the chip.
  if (go && HelperBuffers::AddResize(go, to, time, tween, then) != 0) return;
  if (go) go->transform.localScale = to;
  if (then) then();
}

void Release(Entity e) {
  if (engine::GameObject* o = engine::ObjectOf(e)) engine::SceneManager::Get().Destroy(o);
  else if (engine::World::Get().IsAlive(e)) engine::World::Get().Release(e);
}

// The win only becomes pending here; BookPendingGold later moves it into the booked gold. The
// handle is empty because no routine is started.
RoutineHandle Gold(int32_t amount) {
  Data().valueTempGold = ConstSlotsChance::GetValueWin(amount);
  return {};
}

RoutineHandle NoWin() {
  engine::Log().debug(" нет выигрыша ");
  return {};
}

// Only a running raid cooldown is shortened, and never below 0: time banked
// ahead would make the next raid's cooldown shorter than it should be.
void CutAttackCooldown(int32_t seconds) {
  Cooldown* head = HelperData::CooldownExist(IDcooldowns::attack) ? SaveTimingsQueues::Peek(IDcooldowns::attack) : nullptr;
  if (!head || !(head->timer > 0.0f)) {
    engine::Log().info("sword prize of {} s: no raid cooldown runs, nothing to cut", seconds);
    return;
  }
  engine::Log().info(" SaveTimings_static.cooldowns[iDcooldowns].Peek().timer  {0} |||||  cooldown.timer  {1}   ",
                     head->timer, -static_cast<float>(seconds));
  head->timer = std::max(0.0f, head->timer - static_cast<float>(seconds));
  head->offlineLive = true;
  head->onlyOneCooldown = true;
}

// The callback runs on arrival, so the bet and the chip are read then, not when the symbol starts
// to fly. On the gold machine the base prize is one more spin there, shown at the energy symbol's
// target.
RoutineHandle TripleSword() {
  return ConstSlotsChance::CreateWinSlot(TypeSlot::slotSword, [] {
    if (ConstSlotsChance::OnGoldMachine()) {
      const int32_t v = ConstSlotsChance::GetValueWin(1);
      DataSaveMachineGold& g = save::LiveAsset(DataSaveMachineGold::inst);
      g.rotationCount(ClampedSum(g.rotationCount(), v));
      ConstSlotsChance::AnimTextDeltaWin(TypeSlot::slotEnergy, v);
      return;
    }
    const int32_t v =
        ConstSlotsChance::GetValueWin(static_cast<int32_t>(ConstSlotValue::bonusDeltimerAttack * static_cast<float>(Bet())));
    CutAttackCooldown(v);
    ConstSlotsChance::AnimTextDeltaWin(TypeSlot::slotSword, v);
  });
}

// On the gold machine the base is 2 crystals whatever the bet; on the main one it is as many
// shields as the bet. A waiting chip multiplies either.
RoutineHandle TripleRook() {
  return ConstSlotsChance::CreateWinSlot(TypeSlot::slotRook, [] {
    if (ConstSlotsChance::OnGoldMachine()) {
      const int32_t v = ConstSlotsChance::GetValueWin(2);
      SaveNewC_static::crystal = ClampedSum(SaveNewC_static::crystal, v);
      ConstSlotsChance::AnimTextDeltaWin(TypeSlot::slotRook, v);
      return;
    }
    const int32_t v = ConstSlotsChance::GetValueWin(Bet());
    DataSaveShield& shield = save::LiveAsset(DataSaveShield::inst);
    shield.ShieldRook(ClampedSum(shield.ShieldRook(), v));
    ConstSlotsChance::AnimTextDeltaWin(TypeSlot::slotRook, v);
  });
}

RoutineHandle TripleEnergy() {
  return ConstSlotsChance::CreateWinSlot(TypeSlot::slotEnergy, [] {
    if (ConstSlotsChance::OnGoldMachine()) {
      const int32_t v = ConstSlotsChance::GetValueWin(3);
      DataSaveMachineGold& g = save::LiveAsset(DataSaveMachineGold::inst);
      g.rotationCount(ClampedSum(g.rotationCount(), v));
      ConstSlotsChance::AnimTextDeltaWin(TypeSlot::slotEnergy, v);
      return;
    }
    // With a bet of 3 the base is 9 spins; a chip worth 6 turns it into 54.
    const int32_t v = ConstSlotsChance::GetValueWin(3 * Bet());
    Data().RotationCount(ClampedSum(Data().RotationCount(), v));
    ConstSlotsChance::AnimTextDeltaWin(TypeSlot::slotEnergy, v);
  });
}

// The chip is made when the flight starts; nothing happens on arrival.
RoutineHandle TripleGreen() { return ConstSlotsChance::CreateWinSlot(TypeSlot::slotGreen, [] {}); }

// Walks dictCountGlobalSet so the table has a row for every outcome kind listed there. The stored
// routines hold no finished amounts: bet and chips are looked up on each call, which lets one
// table serve changing bets.
ConstSlotsChance::RewardTable BuildRewards() {
  using S = ConstSlotValue;
  ConstSlotsChance::RewardTable t;
  for (const auto& [cell, global] : ConstSlotsChance::dictCountGlobalSet()) {
    auto& row = t[cell];
    for (const SlotsSet& entry : global.slotsSet) {
      const TypeSlot slot = entry.typeSlot;
      ConstSlotsChance::RewardRoutine r;
      switch (cell) {
        case TypeCell::single:
          if (slot == TypeSlot::slotGold) r = [] { return Gold(Bet() * S::valueGoldSmall); };
          else if (slot == TypeSlot::slotGoldBig) r = [] { return Gold(Bet() * S::valueGoldBig); };
          else r = NoWin;
          break;
        case TypeCell::dual_gold_1small_1big:
          r = [] { return Gold(Bet() * (S::valueGoldSmall + S::valueGoldBig)); };
          break;
        case TypeCell::dual_gold_2small:
          // The entry's symbol tells what joins the pair. A big one adds its prize without the
          // pair bonus: taking small 10, big 50, bonus 2 and bet 3, that pays 3 * (50 + 2 * 10 *
          // 2) = 270, while the pair alone pays 10 * 2 * 3 * 2 = 120.
          if (slot == TypeSlot::slotGoldBig)
            r = [] { return Gold(Bet() * (S::valueGoldBig + S::valueGold2BonusMulti * S::valueGoldSmall * 2)); };
          else r = [] { return Gold(S::valueGoldSmall * S::valueGold2BonusMulti * Bet() * 2); };
          break;
        case TypeCell::dual_gold_2big:
          if (slot == TypeSlot::slotGold)
            r = [] { return Gold(Bet() * (S::valueGoldSmall + S::valueGoldBig * S::valueGold2BonusMulti * 2)); };
          else r = [] { return Gold(S::valueGoldBig * S::valueGold2BonusMulti * Bet() * 2); };
          break;
        case TypeCell::triple:
          switch (slot) {
            case TypeSlot::slotGold: r = [] { return Gold(S::valueGoldSmall * S::valueGold3BonusMulti * Bet()); }; break;
            case TypeSlot::slotGoldBig: r = [] { return Gold(S::valueGoldBig * S::valueGold3BonusMulti * Bet()); }; break;
            case TypeSlot::slotSword: r = TripleSword; break;
            case TypeSlot::slotRook: r = TripleRook; break;
            case TypeSlot::slotEnergy: r = TripleEnergy; break;
            case TypeSlot::slotGreen: r = TripleGreen; break;
            case TypeSlot::none: break;
          }
          break;
      }
      // A triple of none leaves r empty and gets no entry, so RunReward would log it and pay
      // nothing.
      if (r) row[slot] = std::move(r);
    }
  }
  return t;
}

// ---- won symbol flight --------------------------------------------------------

struct Flight {
  bool finished = false;
};

// Shows the won symbol over the reels, flies it to its target and runs the action on arrival. The
// shared action is emptied as it is run, so another holder of it cannot give the prize a second
// time. Objects can be destroyed during a wait, so the routine keeps GoRefs and asks them again
// after each one.
engine::Routine WinSlotFlight(engine::Layer* layer, TypeSlot type, std::shared_ptr<std::function<void()>> action,
                              bool gold) {
  const Vec3 start = ConstSlot::posCentre;
  Vec3 end = start;
  if (ActorTargetWinSlots* targets = ActorTargetWinSlots::Instance()) end = targets->PosMoveEnd(type);
  engine::GameObject* obj = engine::SceneManager::Get().Instantiate(std::string(Enums::Name(type)), layer, start);
  if (!obj) {
    if (*action) (*action)();
    *action = nullptr;
    co_return;
  }
  GoRef self = obj;
  const Entity e = engine::EntityOf(obj);
  SlotLook::Show(obj, gold);
  SlotLook::SetOrders(obj, gold, 10000);
  GoRef view = SlotLook::View(obj, gold);
  const bool chip = type == TypeSlot::slotGreen;
  if (chip) {
    DataSaveSlotMachine& data = Data();
    // Counted when the flight was asked for (CreateWinSlot), so a save before this frame keeps it.
    if (gold) {
      // The bet is frozen into the chip: won at a bet of 10 it multiplies a later prize by 60
      // here, or by 20 on the main machine. Added at the back of the list, it is used after the
      // chips already waiting.
      engine::World::Get().Add<ComponentValue>(e).intValue = data.x3Rotation * 6;
      data.entsSlotsX6.push_back(e);
    } else {
      engine::World::Get().Add<ComponentValue>(e).intValue = data.x3Rotation * 2;
      data.entsSlotsX2.push_back(e);
    }
  }
  if (engine::GameObject* v = view.Get()) {
    v->transform.localScale = {0, 0, 1};
    HelperBuffers::AddResize(v, {1.5f, 1.5f, 1}, 0.2f);
  }
  co_await WaitSeconds{0.04};
  engine::Broadcast(SignalSoundPlay{NameClip::sound_slot_win});
  GoRef fx;
  if (engine::GameObject* o = self.Get(); o && engine::Assets::Exists("templates", "FX_ShinyItem"))
    fx = engine::SceneManager::Get().Instantiate("FX_ShinyItem", layer, o->Position(), o);
  if (engine::GameObject* f = fx.Get()) {
    // The sparkle swells and fades while the symbol is shown, and is gone before it flies.
    f->transform.localScale = {0.3f, 0.3f, 1};
    HelperBuffers::AddResize(f, {1.3f, 1.3f, 1}, 0.5f, TypeTween::OutCubic);
    std::vector<engine::Sprite*> sprites;
    f->GetComponentsInChildren(sprites);
    for (engine::Sprite* sp : sprites) {
      engine::Color to = sp->color;
      to.a = 0;
      HelperBuffers::AddChangeColor(sp, to, 1.0f, TypeTween::InCubic);
    }
  }
  // Longer than the 1.0 s fade, so the sparkle is already transparent when it is destroyed.
  co_await WaitSeconds{1.1};
  if (engine::GameObject* f = fx.Get()) engine::SceneManager::Get().Destroy(f);

  // The control point: the end turned about the midpoint by a quarter turn either way.
  const Vec3 mid{(start.x + end.x) / 2, (start.y + end.y) / 2, start.z};
  // The two unused draws still advance the shared generator; dropping them would change the
  // numbers later draws get.
  Rand::Set.Value();
  const bool left = Rand::Set.Bool();
  Rand::Set.Value();
  const float dx = end.x - mid.x, dy = end.y - mid.y;
  // For an end 200 to the right at the same height, dx is 100 and dy is 0, so the control point
  // lies 100 above the midpoint when left is set and 100 below it otherwise.
  const Vec3 control = left ? Vec3{mid.x - dy, mid.y + dx, start.z} : Vec3{mid.x + dy, mid.y - dx, start.z};

  if (engine::GameObject* v = view.Get()) {
    if (chip) HelperBuffers::AddResize(v, {0.5f, 0.5f, 1}, 0.4f);
    else HelperBuffers::AddResize(v, {0, 0, 1}, 0.6f, TypeTween::InCubic);
  }
  auto flight = std::make_shared<Flight>();
  // Holds shared copies, so it stays valid if the mover calls it after the routine has gone. The
  // action is moved out and cleared before it runs, so code that reaches the same holder from
  // inside run() finds it empty.
  auto arrive = [flight, action, e] {
    if (*action) {
      auto run = std::move(*action);
      *action = nullptr;
      run();
    }
    flight->finished = true;
    engine::World::Get().Remove<ComponentMoveBezierLineKromlijn>(e);
  };
  // If the symbol is gone or the move is refused, no mover will call arrive and the wait below
  // would not end, so it is called here.
  if (!self.Get() || !UtilsComponent::SetMoveBezierKromlijn(e, {start, control, end}, 0.6f, TypeTween::Linear, arrive))
    arrive();
  co_await engine::WaitUntil{[&flight] { return flight->finished; }};
  if (chip) co_return;  // a chip stays where it landed
  if (!gold) SlotLook::SetOrders(self.Get(), false, -201);
  if (engine::GameObject* o = self.Get()) engine::SceneManager::Get().Destroy(o);
}

// Pops an amount up at the symbol's target and lets it drift along x by constXup while it fades,
// both over 1.5 s, after which the object is destroyed.
engine::Routine TextDeltaWin(engine::Layer* layer, TypeSlot type, int32_t valueWin) {
  co_await NextFrame{};
  Vec3 at{};
  if (ActorTargetWinSlots* targets = ActorTargetWinSlots::Instance()) at = targets->PosMoveEnd(type);
  if (!engine::Assets::Exists("templates", "SlotsAnimTextDeltaWin")) co_return;
  engine::GameObject* obj = engine::SceneManager::Get().Instantiate("SlotsAnimTextDeltaWin", layer, at);
  if (!obj) co_return;
  const Entity e = engine::EntityOf(obj);
  if (auto* txt = obj->GetComponentInChildren<MonoTxt>(true); txt && !txt->numParam.empty())
    if (engine::TextMesh* t = txt->numParam[0].Get()) {
      t->color.a = 1;
      // A sword prize is a time in seconds and goes through SlotTime::Caption; the others are
      // plain counts.
      t->text = "+" + (type == TypeSlot::slotSword ? SlotTime::Caption(static_cast<float>(valueWin))
                                                     : std::to_string(valueWin));
      engine::Color to = t->color;
      to.a = 0;
      HelperBuffers::AddChangeColorTxt(t, to, 1.5f, TypeTween::InCubic);
    }
  GoRef self = obj;
  U::SetMoveBezierLine(e, {at, Vec3{at.x + ConstSlotsChance::constXup, at.y, 0}}, 1.5f, false, TypeTween::Linear,
                       [self] {
                         if (engine::GameObject* o = self.Get()) engine::SceneManager::Get().Destroy(o);
                       });
  if (!obj->Children().empty()) {
    GoRef first = obj->Children()[0].get();
    first->transform.localScale = {0, 0, 1};
    ResizeThen(first.Get(), {1.3f, 1.3f, 1}, 0.2f, TypeTween::Linear, [first] {
      if (engine::GameObject* f = first.Get()) ResizeThen(f, {1, 1, 1}, 0.1f, TypeTween::Linear, {});
    });
  }
}

}  // namespace

const ConstSlotsChance::RewardTable& ConstSlotsChance::dictSlotAction() {
  static const RewardTable table = BuildRewards();
  return table;
}

RoutineHandle ConstSlotsChance::RunReward(TypeCell typeCell, TypeSlot typeSlot) {
  const RewardTable& t = dictSlotAction();
  auto row = t.find(typeCell);
  if (row != t.end()) {
    auto r = row->second.find(typeSlot);
    if (r != row->second.end()) return r->second();
  }
  engine::Log().error("no reward for outcome kind {} symbol {}: nothing paid", static_cast<int32_t>(typeCell),
                      static_cast<int32_t>(typeSlot));
  return {};
}

bool ConstSlotsChance::OnGoldMachine() {
  // While the machine settles its own kind decides, because the gold layer's inst may already be
  // cleared by then; prizes given at that point still use the right chip list.
  if (ActorSlotsMachineParent* m = IDentity::actorSlotsMachineParent.Get(); m && m->Settling()) return m->IsGoldMachine();
  return LayerSlotsMachineGold::inst.Get() != nullptr;
}

// Spends the oldest chip of the current machine, if there is one, and returns the prize multiplied
// by it: 50 with a chip worth 6 gives 300. Call it once per prize, as each call uses up a chip.
int32_t ConstSlotsChance::GetValueWin(int32_t valueWin) {
  const bool gold = OnGoldMachine();
  DataSaveSlotMachine& data = Data();
  std::vector<Entity>& chips = gold ? data.entsSlotsX6 : data.entsSlotsX2;
  auto& w = engine::World::Get();
  // A chip whose screen went away is no chip.
  std::erase_if(chips, [&w](Entity e) { return !w.Has<ComponentValue>(e); });
  if (chips.empty()) return valueWin;
  int32_t& count = gold ? SaveSlotMachineAdd1_static::numGoldSlotMachineX6 : SaveSlotMachineAdd1_static::numSlotMachineX2;
  // This count is what gets saved, so it is lowered together with the list; the floor keeps it
  // from going negative when it is already 0.
  count = std::max(0, count - 1);
  const Entity chip = chips.front();
  // Out of the list at once: a second reward in the pulse's time must not use it again.
  chips.erase(chips.begin());
  const int64_t m = w.GetComp<ComponentValue>(chip).intValue;
  const int32_t result = static_cast<int32_t>(std::clamp<int64_t>(int64_t{valueWin} * m, INT32_MIN, INT32_MAX));

  engine::GameObject* obj = engine::ObjectOf(chip);
  auto* mono = obj ? obj->GetComponent<MonoGo>() : nullptr;
  engine::GameObject* first = mono && !mono->goList.empty() ? mono->goList[0].Get() : nullptr;
  // Without a live machine or a picture to pulse, the chip is freed at once; otherwise it is
  // released after the two 0.2 s resizes. The amount returned is the same either way.
  if (!LiveMachine() || !first) {
    Release(chip);
    return result;
  }
  GoRef pulse = first;
  ResizeThen(first, {1, 1, 1}, 0.2f, TypeTween::Linear, [pulse, chip] {
    ResizeThen(pulse.Get(), {0.5f, 0.5f, 1}, 0.2f, TypeTween::Linear, [chip] { Release(chip); });
  });
  return result;
}

// Starts the flight and returns its handle. The action runs at arrival, or before this returns
// when no live machine is up, in which case the handle is empty.
RoutineHandle ConstSlotsChance::CreateWinSlot(TypeSlot TypeCurSlot, std::function<void()> action) {
  ActorSlotsMachineParent* machine = LiveMachine();
  // A chip is won now; its flight only shows it.
  if (TypeCurSlot == TypeSlot::slotGreen) {
    if (OnGoldMachine()) SaveSlotMachineAdd1_static::numGoldSlotMachineX6 += 1;
    else SaveSlotMachineAdd1_static::numSlotMachineX2 += 1;
  }
  if (!machine) {
    // No screen to fly over (the machine is settling, or none is up): the prize is given at once.
    if (action) action();
    return {};
  }
  auto held = machine->HoldArrival(std::move(action));
  return machine->layer->Run(WinSlotFlight(machine->layer, TypeCurSlot, held, machine->IsGoldMachine()));
}

void ConstSlotsChance::AnimTextDeltaWin(TypeSlot TypeCurSlot, int32_t valueWin) {
  ActorSlotsMachineParent* machine = LiveMachine();
  // Skipping the text loses no prize: the rewards credit the amount before they ask for it to be
  // shown.
  if (!machine) return;
  machine->layer->Run(TextDeltaWin(machine->layer, TypeCurSlot, valueWin));
}

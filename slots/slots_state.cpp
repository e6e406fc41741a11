// The "slots" section of the headless state dump: what a test or a tool needs
// to follow the machines from outside.
#include <nlohmann/json.hpp>

#include "app/cooldowns.h"
#include "app/identity.h"
#include "app/save_records.h"
#include "engine/engine.h"
#include "framework/view_holders.h"
#include "raids/save_shield.h"
#include "slots/const_slot_value.h"
#include "slots/slot_records.h"
#include "slots/slots_machine.h"
#include "slots/slots_machine_gold.h"

namespace {

using nlohmann::ordered_json;

// Starts as an array, so an empty line is dumped as [] and not as null.
ordered_json Line(const std::vector<Enums::TypeSlot>& line) {
  ordered_json out = ordered_json::array();
  for (Enums::TypeSlot s : line) out.push_back(Enums::Name(s));
  return out;
}

// A value outside the listed kinds falls out of the switch and is dumped as "?", so the dump still
// succeeds.
const char* KindName(Enums::TypeCell c) {
  switch (c) {
    case Enums::TypeCell::triple: return "triple";
    case Enums::TypeCell::single: return "single";
    case Enums::TypeCell::dual_gold_2big: return "dual_gold_2big";
    case Enums::TypeCell::dual_gold_2small: return "dual_gold_2small";
    case Enums::TypeCell::dual_gold_1small_1big: return "dual_gold_1small_1big";
  }
  return "?";
}

// Used for both the deck's head and the last paid outcome, so a reader can compare the two field
// by field.
ordered_json Outcome(const SlotsSet& s) {
  return {{"kind", KindName(s.typeCell)}, {"symbol", Enums::Name(s.typeSlot)}, {"line", Line(s.arrWinLineSet)}};
}

// Null means that no such cooldown is queued, which keeps it distinct from a cooldown whose time
// is 0.
ordered_json Head(IDcooldowns id) {
  if (!HelperData::CooldownExist(id)) return nullptr;
  return HelperData::GetTimeCooldownToObserver(id);
}

// Null without a current machine. Both machines share these keys except spinRigged, which is
// present for the gold machine only; on the gold machine bannerOpen is false and spinsText is
// null.
ordered_json MachineJson() {
  ActorSlotsMachineParent* m = IDentity::actorSlotsMachineParent.Get();
  if (!m) return nullptr;
  ordered_json j;
  j["gold"] = m->IsGoldMachine();
  const char* state = "idle";
  // Index 0, a negative index and one past the end all leave "idle". With three behaviours, only 1
  // and 2 are looked up by name.
  if (m->cAI && m->cAI->indexActiveBeh > 0 && m->cAI->indexActiveBeh < static_cast<int32_t>(m->cAI->arrBeh.size()))
    state = ToString(m->cAI->arrBeh[static_cast<size_t>(m->cAI->indexActiveBeh)]->name);
  // Checked last, so a running starter hides whatever behaviour the index points at.
  if (m->cAI && m->cAI->handleStarter.IsRunning()) state = "Starter";
  j["state"] = state;
  j["reelsMoving"] = m->ReelsMoving();
  j["spinOpen"] = m->SpinOpen();
  j["betChosen"] = m->TempX3Rotation();
  j["autoSpin"] = m->onAutoSlot;
  j["autoSpinAcknowledged"] = m->onOnePass;
  // Both flags are needed: the spins fell short and a win has ended since the banner last opened.
  j["bannerArmed"] = m->onBunnerSpinUp && m->onBunnerSpinUpWin;
  auto* main = dynamic_cast<ActorSlotsMachine*>(m);
  j["bannerOpen"] = main && main->bannerOpen;
  // The spins counter as the screen shows it ("40 / 100").
  engine::TextMesh* spins = main ? NumAt(main->monoTxt, 1) : nullptr;
  j["spinsText"] = spins ? ordered_json(spins->text) : ordered_json();
  j["animation"] = m->animator ? m->animator->CurrentState() : std::string();
  if (auto* gold = dynamic_cast<ActorSlotsMachineGold*>(m)) j["spinRigged"] = gold->SpinRigged();
  return j;
}

// Each save record may not exist yet, so its values are dumped as null in that case and a reader
// can tell "not loaded" from 0.
ordered_json SlotsJson() {
  ordered_json j;
  DataSaveSlotMachine* d = DataSaveSlotMachine::inst.get();
  DataSaveGame* g = DataSaveGame::inst.get();
  j["spins"] = d ? ordered_json(d->RotationCount()) : ordered_json();
  j["cap"] = ConstSlotValue::rotationMaxCount;
  j["betInEffect"] = d ? ordered_json(d->x3Rotation) : ordered_json();
  j["pendingGold"] = d ? ordered_json(d->valueTempGold) : ordered_json();
  j["lastBookedWin"] = d ? ordered_json(d->valueTempGoldToslot) : ordered_json();
  j["valueGold"] = g ? ordered_json(g->valueGold) : ordered_json();
  j["crystals"] = SaveNewC_static::crystal;
  j["shields"] = DataSaveShield::inst ? ordered_json(DataSaveShield::inst->ShieldRook()) : ordered_json();
  // The first two are the saved counters, the other two the sizes of the lists of chip entities.
  // The list sizes fall back to 0, not null, without the record.
  j["chips"] = {{"main", SaveSlotMachineAdd1_static::numSlotMachineX2},
                {"gold", SaveSlotMachineAdd1_static::numGoldSlotMachineX6},
                {"mainOnScreen", d ? d->entsSlotsX2.size() : 0},
                {"goldOnScreen", d ? d->entsSlotsX6.size() : 0}};
  j["goldMachineSpins"] = DataSaveMachineGold::inst ? ordered_json(DataSaveMachineGold::inst->rotationCount()) : ordered_json();
  j["goldRefillTimer"] = DataSaveMachineGold::inst ? ordered_json(DataSaveMachineGold::inst->rotationTimer()) : ordered_json();
  j["refillTimer"] = d ? ordered_json(d->NewRotationTimer()) : ordered_json();
  j["cooldownHeads"] = {{"attack", Head(IDcooldowns::attack)},
                        {"mashine", Head(IDcooldowns::mashine)},
                        {"goldMashine", Head(IDcooldowns::goldMashine)}};
  // Without the game record the deck key is left out altogether; with an empty deck it is there,
  // with count 0 and a null head.
  if (g) {
    j["deck"] = {{"count", g->globalListSlots.size()},
                 {"head", g->globalListSlots.empty() ? ordered_json() : Outcome(g->globalListSlots.front())}};
  }
  // lastPaid is static, so the outcome is still reported after the machine that paid it has gone.
  if (const auto& paid = ActorSlotsMachineParent::lastPaid) {
    ordered_json p = Outcome(paid->outcome);
    p["amount"] = paid->amount;
    p["goldMachine"] = paid->gold;
    j["lastPaid"] = p;
  } else {
    j["lastPaid"] = nullptr;
  }
  j["machine"] = MachineJson();
  return j;
}

// The comma expression exists for its side effect: initialising this constant registers the
// section, and no other code has to call it.
const bool registered = (engine::StateDump::Register("slots", SlotsJson), true);

}  // namespace

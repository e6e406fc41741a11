// The lessons of the first run, one per tutorial step: the first spins and
// the town hall, the big win and the staged raid with its repair, the boat,
// the map and a raid, the gold machine, and the clean-up that frees the game.
#include <charconv>
#include <string>

#include "app/actor_app.h"
#include "app/actor_state_game.h"
#include "app/const_tooltips.h"
#include "app/cooldowns.h"
#include "app/identity.h"
#include "app/localization.h"
#include "app/save_live.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "app/sound.h"
#include "app/switching_screens.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "framework/behaviour.h"
#include "framework/buttons.h"
#include "framework/input.h"
#include "framework/random.h"
#include "islands/house_tables.h"
#include "islands/save_records_world.h"
#include "raids/save_shield.h"
#include "slots/slot_hooks.h"
#include "slots/slot_records.h"
#include "ui/actor_info.h"
#include "ui/actor_tooltip.h"
#include "ui/tutorial_lessons.h"

using engine::NextFrame;
using engine::Routine;
using engine::Vec3;
using engine::WaitSeconds;
using engine::WaitUntil;
using Enums::TypeSlot;
using Kind = TutorialWait::Kind;

namespace {

DataSaveGame& Game() { return save::LiveAsset(DataSaveGame::inst); }

// Looks a house up in World0 by kind and gives null when the game data, that world or the house is
// absent. Each caller decides what null means: the build goals in lessons 3 and 11 read it as not
// built yet and keep waiting, while the repair goal in lesson 10 reads it as repaired and goes on.
SetHouse* HomeHouse(int kind) {
  if (!DataGame::inst) return nullptr;
  auto world = DataGame::inst->dictWorld.find(TagWorld::World0);
  if (world == DataGame::inst->dictWorld.end()) return nullptr;
  auto it = world->second.find(kind);
  return it == world->second.end() ? nullptr : it->second.get();
}

// The condition is moved into a waiter that is a local of this coroutine, so it stays alive for as
// long as the wait is suspended. Conditions passed in must not refer to locals that end before the
// caller resumes.
Routine Until(std::function<bool()> done) {
  WaitUntil until{std::move(done)};
  co_await until;
}

// The usual last act of a lesson: the step in the save moves on by one, then a frame passes.
// Lessons 20 and 23 set the step by other means and must not call this as well, or they would
// overshoot.
Routine StepUp() {
  Game().tooltipStep += 1;
  co_await NextFrame{};
}

// An unset hook counts as standing reels. A wait for the reels to stop then ends at once, but a
// wait for them to start never ends by this condition.
bool ReelsSpinning() { return MachineParts::reelsMoving && MachineParts::reelsMoving(); }

// The rigged spin: the reels stop on `line` and the win pays exactly `gold`.
void Rig(ActorTooltip& a, std::array<TypeSlot, 3> line, int32_t gold, int coins) {
  a.arrWinLineSet = line;
  a.coinNum = coins;
  // The amount is captured by value because the function runs after Rig has returned. It assigns
  // the pending gold instead of adding to it, so with 600 and 50 the pending gold becomes exactly
  // 600, and 50 goes only to coinNum. Rig has to be called before the lever is pulled, and each
  // call replaces the line, coins and function of the one before.
  a.corFunc = [gold] {
    save::LiveAsset(DataSaveSlotMachine::inst).valueTempGold = gold;
    return engine::RoutineHandle{};
  };
}

// The player pulls the lever; the tutorial holds the screen until the reels stop.
Routine PlayRiggedSpin(ActorTooltip& a) {
  // The slot layer gets input only until the reels are seen moving; then the tooltip layer takes
  // it back. The second wait must come after the first: before the pull the reels also stand
  // still, and waiting for that alone would end at once.
  a.InputLayer("LayerSlotsMachine");
  co_await a.WaitFor(Kind::press, "lever", ReelsSpinning);
  a.InputLayer("LayerTooltip");
  co_await a.WaitTime(0.1);
  co_await Until([] { return !ReelsSpinning(); });
}

Routine Coins(ActorTooltip& a, float seconds) {
  // The sound is started on the overlay's layer and not awaited, so the lesson goes on while it
  // plays. Without a sound actor the call does nothing.
  if (ActorSound* s = ActorSound::inst.Get()) a.layer->Run(s->SoundWin(seconds, a.layer));
  co_return;
}

// The hero speaks; the screen is held for the tap that sends the bubble away.
Routine HeroSaysAndWait(ActorTooltip& a, const char* term, int feeling) {
  // The input layer changes only after the 1.5 s pause, so for that time the layer set by the
  // caller stays in force. A lesson that must hold the screen from the first moment has to select
  // LayerTooltip itself beforehand.
  a.CreateTextHero(feeling, term);
  co_await a.WaitTime(1.5);
  a.InputLayer("LayerTooltip");
  co_await a.WaitForTap();
  a.DellTextHero();
}

// The screen the player sees, so that swipe hints run where they are shown.
void SetCurScene(const std::string& scene) {
  if (ActorApp* app = ActorApp::single.Get()) app->curScene = scene;
}

void SetHouseButtons(bool on) {
  IDentity::listButton.ForEach([on](MonoMouseOnTriggerEnterButton* b) { b->interactable(on); });
}

Vec3 CentreOf(const engine::Ref<engine::BoxCollider2D>& c, Vec3 fallback) {
  engine::BoxCollider2D* box = c.Get();
  return box ? box->WorldBounds().center : fallback;
}

// ---- lessons 0 to 5 ------------------------------------------------------------------

Routine Lesson0(ActorTooltip& a) {
  co_await a.WaitTime(3.5);
  // The pause before this is no guarantee that the mouse controller exists, so the lesson waits
  // for it before any text or tap.
  co_await Until([] { return IDentity::actorMouseController.Get() != nullptr; });
  co_await a.WaitTime(1.5);
  a.CreateTextHero(1, "txt_tooltip_001");
  co_await a.WaitTime(2.5);
  // Beside the bubble rather than over its text.
  a.CreateeCursorTap(930, 140, 0, ScreenPosType::none);
  co_await a.WaitTime(1.1);
  a.CreateTooltip(540, 1599, 0, "txt_tooltip_002");
  a.InputLayer("LayerTooltip");
  co_await a.WaitForTap();
  a.DellTextHero();
  a.DellTooltip();
  co_await StepUp();
}

Routine Lesson1(ActorTooltip& a) {
  a.InputLayer("LayerTooltip");
  Rig(a, {TypeSlot::slotEnergy, TypeSlot::slotSword, TypeSlot::slotGold}, 2, 2);
  co_await a.WaitTime(0.5);
  {
    const Vec3 lever = TutorialStaging::ObjectPosition("lever", {543, 191, 0});
    a.CreateeCursorTap(lever.x, lever.y, 0, ScreenPosType::none);
  }
  if (MachineParts::lockBet) MachineParts::lockBet();
  a.InputLayer("LayerSlotsMachine");
  co_await a.WaitTime(0.7);
  a.CreateTooltip(540, 1599, 0, "txt_tooltip_003");
  // The same sequence as PlayRiggedSpin, written out because the tooltip has to go between the
  // pull and the stop of the reels.
  co_await a.WaitFor(Kind::press, "lever", ReelsSpinning);
  a.InputLayer("LayerTooltip");
  co_await a.WaitTime(0.1);
  a.DellTooltip();
  co_await Until([] { return !ReelsSpinning(); });
  co_await Coins(a, 0.09f);
  co_await a.WaitTime(1.1);
  co_await HeroSaysAndWait(a, "txt_tooltip_004", 0);
  // The second spin is rigged only after the first has stopped and its text is gone; done earlier,
  // it would overwrite the line and payout of the spin still running.
  Rig(a, {TypeSlot::slotRook, TypeSlot::slotGold, TypeSlot::slotRook}, 3, 3);
  co_await a.WaitTime(0.1);
  co_await PlayRiggedSpin(a);
  co_await Coins(a, 0.09f);
  co_await a.WaitTime(1.1);
  co_await HeroSaysAndWait(a, "txt_tooltip_005", 2);
  co_await a.WaitTime(0.1);
  co_await StepUp();
}

// The box and the swipe hint that lead from the slot machine to the island.
Routine SwipeToTheIsland(ActorTooltip& a, Vec3 from, Vec3 to) {
  // Shared by lessons 2 and 8, which differ only in the ends of the swipe. It raises the step
  // itself, so a caller that did so too would skip a lesson.
  co_await a.WaitTime(0.7);
  a.CreateTooltip(540, 1599, 0, "txt_tooltip_006");
  SetCurScene("LayerSlotsMachine");
  a.InputLayer("LayerSlotsMachine");
  co_await a.SwipeHint(from, to, "LayerSlotsMachine", TypeSwipe::down);
  a.DellTooltip();
  co_await StepUp();
}

Routine Lesson2(ActorTooltip& a) {
  if (MachineParts::lockLever) MachineParts::lockLever();
  co_await SwipeToTheIsland(a, {741, 1310, 0}, {525, 614, 0});
}

Routine Lesson3(ActorTooltip& a) {
  co_await NextFrame{};
  co_await NextFrame{};
  a.TapArea(a.collBild);
  a.InputLayer("LayerGame");
  co_await a.WaitTime(0.5);
  const Vec3 at = CentreOf(a.collBild, {282, 1326, 0});
  a.CreateeCursorTap(at.x, at.y, 0, ScreenPosType::none);
  co_await a.WaitForTap();
  a.DellTooltip();
  co_await NextFrame{};
  co_await NextFrame{};
  // The goal reads the house's level, not the tap, so closing whatever the tap opened does not
  // finish the lesson. The tap area stays set until the level is above 0.
  co_await a.WaitFor(Kind::goal, "build townHall", [] {
    SetHouse* h = HomeHouse(TagHouse::HouseTownHall);
    return h && h->level > 0;
  });
  a.ClearTapArea();
  co_await StepUp();
}

Routine Lesson4(ActorTooltip& a) {
  SetHouseButtons(false);
  co_await a.WaitTime(1.1);
  // The first call reaches only the buttons in the list at that moment; the repeat covers those
  // added during the 1.1 s.
  SetHouseButtons(false);
  co_await HeroSaysAndWait(a, "txt_tooltip_007", 0);
  co_await StepUp();
}

Routine Lesson5(ActorTooltip& a) {
  a.InputLayer("LayerGame");
  co_await a.SwipeHint({540, 1310, 0}, {540, 614, 0}, "LayerGame", TypeSwipe::down);
  a.DellTooltip();
  co_await StepUp();
}

// ---- lessons 6 to 11 ------------------------------------------------------------------

Routine Lesson6(ActorTooltip& a) {
  Rig(a, {TypeSlot::slotGold, TypeSlot::slotGold, TypeSlot::slotGold}, 600, 50);
  co_await a.WaitTime(0.1);
  co_await PlayRiggedSpin(a);
  co_await Coins(a, 0.4f);
  co_await a.WaitTime(1.1);
  co_await HeroSaysAndWait(a, "txt_tooltip_008", 1);
  co_await StepUp();
}

Routine Lesson7(ActorTooltip& a) {
  co_await a.WaitTime(1.5);
  a.InputLayer("LayerTooltip");
  RandomGenerator& rng = Rand::Set;
  const float duration = rng.Range(0.8f, 1.2f);
  const float strength = rng.Range(20.5f, 25.2f);
  const int vibrato = rng.Range(10, 25);
  ActorMainCamera::Shake(duration, strength, vibrato, 90.0f);
  engine::Broadcast(SignalSoundPlay{NameClip::sound_explosionBuilding});
  co_await a.WaitTime(1.1);
  co_await HeroSaysAndWait(a, "txt_tooltip_009", 2);
  co_await StepUp();
}



Routine Lesson9(ActorTooltip& a) {
  // Called here and in lesson 10 because either may be the first to run after a restart, when the
  // staged attack is not in the list. If it is already there, the call changes nothing.
  TutorialStaging::EnsureStagedRaid();
  co_await a.WaitTime(0.1);
  a.InputLayer("LayerTooltip");
  co_await a.WaitTime(1.1);
  a.InputLayer("LayerTooltip");
  co_await HeroSaysAndWait(a, "txt_tooltip_010", 2);
  co_await StepUp();
}

Routine Lesson10(ActorTooltip& a) {
  TutorialStaging::EnsureStagedRaid();
  a.TapArea(a.collBild);
  co_await a.WaitTime(0.5);
  const Vec3 at = CentreOf(a.collBild, {282, 1326, 0});
  a.CreateeCursorTap(at.x, at.y, 0, ScreenPosType::none);
  a.InputLayer("LayerGame");
  co_await a.WaitForTap();
  a.DellTooltip();
  co_await a.WaitTime(0.9);
  // Repair is read from the ruin flag alone. A missing house also passes, so the lesson cannot
  // hang on a hall that is not there.
  co_await a.WaitFor(Kind::goal, "repair townHall", [] {
    SetHouse* h = HomeHouse(TagHouse::HouseTownHall);
    return !h || !h->onDestroyed;
  });
  a.ClearTapArea();
  a.InputLayer("LayerTooltip");
  co_await StepUp();
}

Routine Lesson11(ActorTooltip& a) {
  co_await a.WaitTime(1.1);
  co_await HeroSaysAndWait(a, "txt_tooltip_011", 1);
  a.TapArea(a.collBildBoat);
  a.InputLayer("LayerGame");
  co_await a.WaitTime(0.5);
  const Vec3 at = CentreOf(a.collBildBoat, {235, 134, 0});
  a.CreateeCursorTap(at.x, at.y, 0, ScreenPosType::none);
  a.InputLayer("LayerGame");
  co_await a.WaitForTap();
  a.DellTooltip();
  co_await a.WaitFor(Kind::goal, "build boat", [] {
    SetHouse* h = HomeHouse(TagHouse::HouseBoat);
    return h && h->level > 0;
  });
  a.ClearTapArea();
  co_await StepUp();
}

// ---- lessons 12 to 23 -----------------------------------------------------------------

Routine Lesson12(ActorTooltip& a) {
  a.TapArea(a.collBildButtonAttack);
  co_await a.WaitTime(0.5);
  const Vec3 at = CentreOf(a.collBildButtonAttack, {930, -131, 0});
  a.CreateeCursorTap(at.x, at.y, 0, ScreenPosType::none);
  a.InputLayer("LayerGame");
  // The action is replaced before the tap is awaited, so the tap that ends this wait can already
  // open the map, which lesson 13 relies on.
  if (auto* attack = IDentity::buttonAtack.Get())
    attack->action = [] { engine::Broadcast(AddNewLayer{"LayerMap", false}); };
  co_await a.WaitForTap();
  a.InputLayer("LayerTooltip");
  a.ClearTapArea();
  a.DellTooltip();
  co_await StepUp();
}

Routine Lesson13(ActorTooltip& a) {
  co_await a.WaitTime(0.5);
  a.InputLayer("LayerMap");
  co_await a.WaitInputLayer("LayerMap");
  co_await a.WaitTime(0.5);
  const Vec3 at = TutorialStaging::ObjectPosition(TutorialStaging::kTutorialCity, {840, 498, 0});
  a.CreateeCursorTap(at.x, at.y, 0, ScreenPosType::none);
  co_await a.WaitForTap();
  a.DellTooltip();
  co_await StepUp();
}

// Without a state actor the answer is Main, so lesson 14 cannot take a missing actor for a raid in
// progress.
int GameState() {
  auto* s = ActorStateGame_AlphaPhysicsLayer::inst.Get();
  return s ? s->tagStateGame : TagStateGame::Main;
}

Routine Lesson14(ActorTooltip& a) {
  // A raid cut short by a restart must not leave the player waiting out its cooldown.
  TutorialStaging::ClearRaidCooldown();
  co_await a.WaitTime(1.5);
  // Both waits are needed, in this order. The game is normally in Main before the raid, so waiting
  // for Main alone would end the lesson before any raid had begun.
  co_await a.WaitFor(Kind::goal, "raid", [] { return GameState() == TagStateGame::Attack; });
  co_await a.WaitFor(Kind::goal, "raid", [] { return GameState() == TagStateGame::Main; });
  co_await StepUp();
}

Routine Lesson15(ActorTooltip&) {
  DataSaveMachineGold& gold = save::LiveAsset(DataSaveMachineGold::inst);
  // Adds to the spins already there, so 2 become 7. Raising the step right after keeps a later
  // start from granting the five again; lesson 19 then waits until the count is 0.
  gold.rotationCount(gold.rotationCount() + 5);
  co_await StepUp();
}

Routine Lesson16(ActorTooltip& a) {
  a.InputLayer("LayerTooltip");
  co_await a.WaitTime(0.7);
  co_await HeroSaysAndWait(a, "txt_tooltip_016", 0);
  co_await StepUp();
}

Routine Lesson17(ActorTooltip& a) {
  a.InputLayer("LayerGame");
  co_await a.SwipeHint({540, 614, 0}, {540, 1310, 0}, "LayerGame", TypeSwipe::up);
  co_await StepUp();
}

// With no app actor the empty string is returned, which equals none of the layer names the lessons
// compare it with.
std::string CurrentScene() {
  ActorApp* app = ActorApp::single.Get();
  return app ? app->curScene : std::string();
}

Routine Lesson18(ActorTooltip& a) {
  // After a restart on this step the island opens: a sideways swipe there
  // leads to the slot machine first.
  if (!IDentity::layerSlotsMachine.Get() && CurrentScene() == "LayerGame")
    co_await a.SwipeHint({340, 960, 0}, {740, 960, 0}, "LayerGame", TypeSwipe::right);
  // The second hint runs on the slot machine's layer, so it must wait until that layer exists,
  // whether the player was led there by the first hint or came another way.
  co_await Until([] { return IDentity::layerSlotsMachine.Get() != nullptr; });
  co_await a.SwipeHint({340, 960, 0}, {740, 960, 0}, "LayerSlotsMachine", TypeSwipe::right);
  co_await StepUp();
}

Routine Lesson19(ActorTooltip& a) {
  // A restart on this step opens the island, where no swipe is taken while
  // gold spins remain: the lesson takes the player to the gold machine.
  if (CurrentScene() != "LayerSlotMachineGold" && save::LiveAsset(DataSaveMachineGold::inst).rotationCount() > 0) {
    engine::Broadcast(AddNewLayer{"LayerSlotMachineGold", true});
    co_await Until([] { return CurrentScene() == "LayerSlotMachineGold" && IDentity::actorMouseController.Get(); });
  }
  co_await a.WaitFor(Kind::press, "leverGold",
                     [] { return save::LiveAsset(DataSaveMachineGold::inst).rotationCount() == 0; });
  co_await a.SwipeHint({540, 1310, 0}, {540, 614, 0}, "LayerSlotMachineGold", TypeSwipe::down);
  co_await StepUp();
}

Routine Lesson20(ActorTooltip& a) {
  if (auto* idle = a.idleState()) idle->curState = 20;
  // The step jumps to 23 before the hero speaks, since steps 21 and 22 have no lesson in the
  // table. A save made during this speech therefore resumes at the clean-up, and the lesson ends
  // without StepUp, which would make it 24.
  Game().tooltipStep = 23;
  co_await a.WaitInputLayer("LayerGame");
  a.InputLayer("LayerTooltip");
  co_await a.WaitTime(1.1);
  a.InputLayer("LayerTooltip");
  co_await HeroSaysAndWait(a, "txt_tooltip_012", 1);
  a.InputLayer("LayerGame");
  co_await NextFrame{};
}

Routine Lesson23(ActorTooltip&) {
  // Sets the step as well as the houses and attacks, so no StepUp follows. The info overlay is
  // started afterwards, on a game already cleaned up.
  TutorialStaging::CleanUp();
  if (TutorialStaging::InfoAutoOn())
    if (ActorInfo_type_main* info = IDentity::actorInfo_type_main.Get())
      UtilsProcessor::EnableBehaviour(info->entity, EnumAI::hit);
  co_await NextFrame{};
}

// The staged raid itself runs at the lesson's start (TutorialStaging::StageRaid).
Routine Lesson8(ActorTooltip& a) { co_await SwipeToTheIsland(a, {540, 1310, 0}, {540, 614, 0}); }

// The initialiser of this constant fills the table; its value is not used. The index is the saved
// tooltipStep, so moving an entry changes which lesson an existing save resumes.
const bool registered = [] {
  auto& t = TutorialLessons::ByStep();
  t[0] = Lesson0;
  t[1] = Lesson1;
  t[2] = Lesson2;
  t[3] = Lesson3;
  t[4] = Lesson4;
  t[5] = Lesson5;
  t[6] = Lesson6;
  t[7] = Lesson7;
  t[8] = Lesson8;
  t[9] = Lesson9;
  t[10] = Lesson10;
  t[11] = Lesson11;
  t[12] = Lesson12;
  t[13] = Lesson13;
  t[14] = Lesson14;
  t[15] = Lesson15;
  t[16] = Lesson16;
  t[17] = Lesson17;
  t[18] = Lesson18;
  t[19] = Lesson19;
  t[20] = Lesson20;
  t[23] = Lesson23;
  // The staged raid happens before the lesson waits for the touch controller.
  TutorialLessons::OnStart()[8] = [] { TutorialStaging::StageRaid(); };
  return true;
}();

}  // namespace

// ---- staging -------------------------------------------------------------------------

namespace TutorialStaging {

void EnsureStagedRaid() {
  SetHouse* hall = HomeHouse(TagHouse::HouseTownHall);
  // Both marks must hold: a hall that is whole, or ruined at a price other than 50, is not the
  // staged ruin and gets no attack.
  if (!hall || !hall->onDestroyed || hall->stealMoney != kRepairGold) return;
  DataSaveShield& shield = save::LiveAsset(DataSaveShield::inst);
  for (const SetDefense& d : shield.defenses)
    if (IsStagedAttack(d)) return;
  // typeHouse is left at its default. IsStagedAttack accepts only 0 there, so with another default
  // the search above would miss this entry and each call would add one more.
  SetDefense attack;
  attack.offlineSecondsAttack = kAttackSeconds;
  attack.stealMoney = kAttackGold;
  shield.defenses.push_back(attack);
}

void StageRaid() {
  SetHouse* hall = HomeHouse(TagHouse::HouseTownHall);
  // The ruined town hall is the mark that the gold was taken: a restart on
  // this step neither takes another 100 nor adds a second attack.
  const bool taken = hall && hall->onDestroyed && hall->stealMoney == kRepairGold;
  if (!taken) {
    auto& pending = save::LiveAsset(DataSaveSlotMachine::inst).valueTempGold;
    // The loss goes through the pending gold, which may drop below zero here: 0 becomes -100
    // before it is booked.
    pending -= kAttackGold;
    // Booked at once, so the loss is saved together with the ruin.
    BookPendingGold();
    if (hall) {
      // These two fields together are the mark tested above and in EnsureStagedRaid. Setting only
      // one would let a restart take the gold again and leave the attack out.
      hall->onDestroyed = true;
      hall->stealMoney = kRepairGold;
    }
  }
  // Has to follow the marking of the hall, because it returns without adding anything while the
  // hall is not the staged ruin. It also runs when the gold was taken earlier, which restores an
  // attack lost in a restart.
  EnsureStagedRaid();
}

// Safe to repeat, as it sets fixed values. Repair prices are left as they are; clearing
// onDestroyed is enough to stop EnsureStagedRaid from adding the attack again. All defenses go,
// not just the staged one.
void CleanUp() {
  if (DataGame::inst) {
    auto world = DataGame::inst->dictWorld.find(TagWorld::World0);
    if (world != DataGame::inst->dictWorld.end())
      for (auto& [kind, house] : world->second)
        if (house) house->onDestroyed = false;
  }
  save::LiveAsset(DataSaveShield::inst).defenses = {};
  Game().tooltipStep = ConstTooltips::stepEndTolltipsStart;
}

bool ParseInfoAutoOn(const std::optional<std::string>& text, bool sheetReceived) {
  if (!sheetReceived || !text) return true;
  int value = 0;
  const char* b = text->data();
  const char* e = b + text->size();
  while (b < e && (*b == ' ' || *b == '\t')) ++b;
  while (e > b && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\r' || e[-1] == '\n')) --e;
  // The number must fill the whole trimmed text. " 1\r\n" is cut to "1" and gives true, "0" and
  // "2" give false. "1.0" stops at the dot, and empty text or a number too large for int reports
  // an error, so these three fall back to true.
  auto [end, ec] = std::from_chars(b, e, value);
  // Garbage from the remote sheet means the built-in default: on.
  if (ec != std::errc{} || end != e) return true;
  return value == 1;
}

bool InfoAutoOn() {
  ActorLocalizationManager* loc = ActorLocalizationManager::inst.Get();
  // A missing manager counts as no sheet received, so the parser answers on whatever the lookup
  // returns.
  const bool received = loc && loc->onUpdateFromGoogle;
  return ParseInfoAutoOn(localization::LocalizationPackage::Get().GetTranslation("info_autoOn"), received);
}

void ClearRaidCooldown() {
  if (!HelperData::CooldownExist(IDcooldowns::attack)) return;
  const float left = HelperData::GetTimeCooldownToObserver(IDcooldowns::attack);
  // Passes the remaining time negated, so 40 left becomes -40. With nothing left the cooldown is
  // not touched.
  if (left > 0) HelperData::SetTimeToFirstCooldown(IDcooldowns::attack, Cooldown(-left, true, true));
}

Vec3 ObjectPosition(const std::string& name, Vec3 fallback) {
  Vec3 at = fallback;
  bool found = false;
  for (auto& scene : engine::SceneManager::Get().Scenes())
    scene->ForEachObject([&](engine::GameObject& o) {
      // The callback cannot stop the walk, so the flag keeps later objects of the same name from
      // replacing the first. Every object in all scenes is visited even after a match, which suits
      // one lookup per pointer better than a call each frame.
      if (!found && o.name == name && o.ActiveInHierarchy()) {
        at = o.Position();
        found = true;
      }
    });
  return at;
}

}  // namespace TutorialStaging

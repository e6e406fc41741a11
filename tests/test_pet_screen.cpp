// The characters screen: the pet chooser's flip, choose and buy, the hero's
// look for the city level, and the back button under every purchase result.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "case_names.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/store.h"
#include "headless_run.h"
#include "islands/actor_save_characters.h"
#include "islands/pet_screen.h"
#include "islands/save_characters.h"
#include "offer_saves.h"
#include "shop/catalogue.h"
#include "shop/in_app.h"
#include "slots/slot_records.h"

namespace {

namespace store = engine::store;
using Core::EnumInputTypeDetails;
using Core::EnumLayerUI;
using nlohmann::json;

// ---- the decisions ---------------------------------------------------------------

struct FlipCase {
  // An index may lie outside 0 to count - 1 on purpose: Flip has to bring it back into range.
  int index, count;
  EnumInputTypeDetails direction;
  int expected;
};

// Flip is tested as a plain function, without a scene. A step right from 2 of 3 gives 0 and a step
// left from 0 gives 2. A count of 0 must still return 0, so an empty list never reaches a division
// by the count.
TEST(PetScreenDecisions, FlippingWrapsBothWays) {
  const FlipCase cases[] = {
      {0, 3, EnumInputTypeDetails::right, 1},
      {2, 3, EnumInputTypeDetails::right, 0},  // from the last to the first
      {0, 3, EnumInputTypeDetails::left, 2},   // from the first to the last
      {1, 3, EnumInputTypeDetails::left, 0},
      {1, 3, EnumInputTypeDetails::up, 1},     // other directions change nothing
      {1, 3, EnumInputTypeDetails::none, 1},
      {7, 3, EnumInputTypeDetails::none, 0},   // out of range at or past the end: the first
      {-4, 3, EnumInputTypeDetails::none, 2},  // below 0: the last
      {0, 1, EnumInputTypeDetails::right, 0},
      {0, 0, EnumInputTypeDetails::right, 0},  // no pets at all
  };
  for (const FlipCase& c : cases)
    EXPECT_EQ(pet_screen::Flip(c.index, c.count, c.direction), c.expected)
        << c.index << " of " << c.count << " flipped " << static_cast<int>(c.direction);
}

TEST(PetScreenDecisions, TheButtonChoosesAnOwnedPetAndBuysAnyOther) {
  EXPECT_EQ(pet_screen::Decide(true), pet_screen::ButtonAction::Choose);
  EXPECT_EQ(pet_screen::Decide(false), pet_screen::ButtonAction::Buy);
}

// A key the screen does not know has an empty name term. In the flip order it comes after the
// known pets, so the bat lands behind the wolf although it sorts first.
TEST(PetScreenDecisions, NameTermsAndFlipOrder) {
  EXPECT_EQ(pet_screen::NameTerm("id_name_dog"), "ID_name_dog");
  EXPECT_EQ(pet_screen::NameTerm("id_name_cat"), "ID_name_cat");
  EXPECT_EQ(pet_screen::NameTerm("id_name_wolf"), "ID_name_wolf");
  EXPECT_EQ(pet_screen::NameTerm("id_name_bat"), "");
  // The scene's dictionary hands its keys over sorted; the flip keeps the pets' own order.
  EXPECT_EQ(pet_screen::FlipOrder({"id_name_cat", "id_name_dog", "id_name_wolf"}),
            (std::vector<std::string>{"id_name_dog", "id_name_cat", "id_name_wolf"}));
  EXPECT_EQ(pet_screen::FlipOrder({"id_name_bat", "id_name_wolf"}),
            (std::vector<std::string>{"id_name_wolf", "id_name_bat"}));
}

// Five levels share a look: 19 / 5 is 3, 20 / 5 is 4, and from level 100 on the index stays at 20.
// Level -1 must give -1, which plain integer division would not do, as -1 / 5 truncates to 0.
TEST(PetScreenDecisions, HeroLookFollowsBandsOfFiveLevels) {
  const std::pair<int, int> cases[] = {{0, 0}, {4, 0}, {5, 1}, {19, 3}, {20, 4}, {99, 19},
                                       {100, 20}, {250, 20}, {-1, -1}, {INT32_MAX, 20}};
  for (auto [level, look] : cases) EXPECT_EQ(pet_screen::HeroLookIndex(level), look) << "level " << level;
}

// ---- the screen ---------------------------------------------------------------------

store::TestStoreConfig Prices() {
  // The dog is left out because it is owned from the start. The buy label is built from these
  // values, so 4.99 and EUR show as "4.99 EUR" in the purchase cases below.
  store::TestStoreConfig c;
  c.prices = {{"id_name_cat", 2.99}, {"id_name_wolf", 4.99}};
  c.currency = "EUR";
  return c;
}

class PetScreenTest : public ::testing::Test {
 protected:
  // Each test gets an empty data directory and new save singletons, so a test that needs an
  // earlier save writes it before calling Open.
  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    dir = FreshDir("pet_screen");
    HelperSaving::SetDataDir(dir);
    DataSaveGame::inst = std::make_unique<DataSaveGame>();
    DataSaveSlotMachine::inst = std::make_unique<DataSaveSlotMachine>();
    ConstProduct::Reset();
  }
  void TearDown() override {
    // The subscription goes first, as its handler captures the fixture and listens on the screen's
    // layer. The scenes are then unloaded and flushed while the store and the save singletons
    // still exist.
    back.Reset();
    engine::SceneManager::Get().UnloadAll();
    engine::SceneManager::Get().FlushDestroyed();
    store::Store::Get().SetBackend(nullptr);
    ConstProduct::Reset();
    DataSaveGame::inst.reset();
    DataSaveSlotMachine::inst.reset();
    // This is static state that outlives the scenes; without the reset the next test would start
    // with the layer this one ended on.
    Core::CurrentLayerApp::DataUI = EnumLayerUI::UI_none;
    std::filesystem::remove_all(dir);
    engine::SetStderrLevel(spdlog::level::info);
  }

  // The store (test store or none), the purchase manager and the character
  // save, then the screen itself.
  void Open(bool testStore, int cityLevel = 0) {
    // The backend and the city level are set before any scene loads, so the actors find them from
    // their first frame. The ledger lies in the test's own directory and is removed with it.
    if (testStore) store::Store::Get().SetBackend(store::MakeTestStore(Prices()), dir / ActorInApp::kLedgerFile);
    else store::Store::Get().SetBackend(store::MakeNoStore(), dir / ActorInApp::kLedgerFile);
    DataSaveGame::inst->numCityLevel = cityLevel;
    // The purchase manager and the character save live in a scene of their own, built here from
    // data and loaded before the screen that uses them.
    json objs = json::array({{{"name", "InApp"}, {"components", {{{"type", "ActorInApp"}}}}},
                             {{"name", "Characters"}, {"components", {{{"type", "ActorSaveLayerCharacters"}}}}}});
    engine::SceneManager::Get().LoadFromData("SceneSaveComponent", json{{"layer", "LayerSaveComponent"}, {"objects", objs}});
    screen = &engine::SceneManager::Get().LoadNow("LayerCharacters");
    // The handler only notes the requested layer, so a test can check which switches were asked
    // for and how many.
    back = screen->layer->Receive<AddNewLayer>([this](const AddNewLayer& s) { switches.push_back(s.newLayer); });
    Frames(10);
  }
  // Stands in for the game loop: in each loaded scene the processors run first, then the actors,
  // then the routines. Time moves only here, at 60 frames a second, so Frames(90) is 1.5 seconds
  // of game time however long the test takes.
  void Frames(int n) {
    for (int i = 0; i < n; ++i)
      for (auto& s : engine::SceneManager::Get().Scenes()) {
        s->layer->TickProcessors(dt);
        s->layer->TickActors();
        s->layer->StepRoutines();
      }
  }
  // Finds inactive objects too, which the checks for hidden buttons rely on. It returns null for
  // an unknown name, and if a name occurs twice the last one visited wins.
  engine::GameObject* Obj(const std::string& name) {
    engine::GameObject* found = nullptr;
    screen->ForEachObject([&](engine::GameObject& o) {
      if (o.name == name) found = &o;
    });
    return found;
  }
  // A finger on a control: false when the control would not take the tap.
  bool Tap(const std::string& name, int frames = 20) {
    // A missing object, a missing tap component, a hidden object and a control that is not
    // interactable all give false, and no frames run. True means only that the tap was delivered;
    // whether the screen acted on it is for the test to check.
    engine::GameObject* o = Obj(name);
    auto* t = o ? o->GetComponent<Core::MonoTriggerUI_TapToImage>() : nullptr;
    if (!t || !o->ActiveInHierarchy() || !t->interactable()) return false;
    t->OnPointerUp();
    Frames(frames);  // the input window and the press animation, then the body's frames
    return true;
  }
  ActorPet* Pet() { return ActorPet::single.Get(); }
  std::string Shown() { return Pet()->ShownKey(); }
  std::string Label() { return Obj("petButtonLabel")->GetComponent<engine::TextMesh>()->text; }
  // The pet objects that are showing.
  std::vector<std::string> Showing() {
    // Listed in a fixed order, so comparing with a one-element vector proves both that this pet
    // shows and that the other two are hidden.
    std::vector<std::string> on;
    for (const char* n : {"petDog", "petCat", "petWolf"})
      if (Obj(n)->ActiveInHierarchy()) on.push_back(n);
    return on;
  }
  // The record in memory, as the running actor holds it. File() below reads the disk into a fresh
  // record instead, so checking both tells a change that was saved from one that was only made in
  // memory.
  ComponentSaveLayerCharacters& Saved() { return ActorSaveLayerCharacters::Instance()->Component(); }
  static ComponentSaveLayerCharacters File() {
    ComponentSaveLayerCharacters c;
    SaveLayerCharacters::Read(c);
    return c;
  }

  float dt = 1.0f / 60.0f;
  std::filesystem::path dir;
  // Owned by the SceneManager and set again by each Open; it must not be used after UnloadAll.
  engine::Scene* screen = nullptr;
  engine::SignalToken back;
  std::vector<std::string> switches;
};

// Nothing was saved and there is no store, so this is a new player's view: the dog is chosen and
// already owned, and the screen takes taps once the first ten frames have run.
TEST_F(PetScreenTest, OpensOnTheChosenPet) {
  Open(false);
  EXPECT_EQ(Shown(), "id_name_dog");
  EXPECT_EQ(Pet()->indexPet, 0);
  EXPECT_EQ(Showing(), std::vector<std::string>{"petDog"});
  EXPECT_TRUE(Pet()->isItPurchased);
  EXPECT_EQ(Label(), "Choose");
  EXPECT_TRUE(Obj("petChoose")->ActiveInHierarchy());
  EXPECT_FALSE(Obj("petBuy")->ActiveInHierarchy());
  EXPECT_EQ(Core::CurrentLayerApp::DataUI, EnumLayerUI::UI_Free);
}

// The unknown key is written before Open, since the save actor is created there. The screen has to
// fall back to index 0 for the texts and the picture alike.
TEST_F(PetScreenTest, AChosenKeyOutsideTheTableShowsTheFirstPetWhole) {
  ComponentSaveLayerCharacters saved;
  saved.namePetSelectedPlayer = "id_name_bat";
  ASSERT_TRUE(SaveLayerCharacters::Write(saved));
  Open(false);
  EXPECT_EQ(Shown(), "id_name_dog");
  EXPECT_EQ(Showing(), std::vector<std::string>{"petDog"}) << "the texts and the picture agree";
}

TEST_F(PetScreenTest, ArrowsFlipThroughThePetsAndWrap) {
  Open(true);
  struct Step {
    const char* arrow;
    const char* shown;
    const char* picture;
  };
  // Starting from the dog at index 0, left goes to 2, 1 and 0, then right goes to 1, 2 and 0. Both
  // wraps are crossed, and the run ends on the dog again, so the tap after the loop reaches the
  // cat.
  const Step steps[] = {{"petLeft", "id_name_wolf", "petWolf"}, {"petLeft", "id_name_cat", "petCat"},
                        {"petLeft", "id_name_dog", "petDog"},   {"petRight", "id_name_cat", "petCat"},
                        {"petRight", "id_name_wolf", "petWolf"}, {"petRight", "id_name_dog", "petDog"}};
  for (const Step& s : steps) {
    ASSERT_TRUE(Tap(s.arrow)) << s.arrow << " towards " << s.shown;
    EXPECT_EQ(Shown(), s.shown);
    EXPECT_EQ(Showing(), std::vector<std::string>{s.picture});
    EXPECT_EQ(Core::CurrentLayerApp::DataUI, EnumLayerUI::UI_Free);
  }
  ASSERT_TRUE(Tap("petRight"));
  EXPECT_EQ(Label(), "2.99 EUR") << "the cat is not owned: its price";
  EXPECT_TRUE(Obj("petBuy")->ActiveInHierarchy());
  EXPECT_EQ(Saved().namePetSelectedPlayer, "id_name_dog") << "flipping chooses nothing";
}

// Ownership comes from the saved dictionary alone, so the wolf can be chosen with no store
// present.
TEST_F(PetScreenTest, ChoosingAnOwnedPetWritesTheRecord) {
  ComponentSaveLayerCharacters saved;
  saved.dictNamePetBuy.Set("id_name_wolf", true);
  ASSERT_TRUE(SaveLayerCharacters::Write(saved));
  Open(false);
  ASSERT_TRUE(Tap("petLeft"));
  ASSERT_EQ(Shown(), "id_name_wolf");
  EXPECT_EQ(Label(), "Choose");
  ASSERT_TRUE(Tap("petChoose"));
  EXPECT_EQ(Saved().namePetSelectedPlayer, "id_name_wolf");
  EXPECT_EQ(File().namePetSelectedPlayer, "id_name_wolf") << "written at once";
  // Choosing the chosen pet again only writes the record again.
  std::filesystem::remove(dir / "ComponentSaveLayerCharacters");
  // The file has just been removed and an empty directory gives the dog, so reading the wolf back
  // proves that this tap wrote the record anew.
  ASSERT_TRUE(Tap("petChoose"));
  EXPECT_EQ(File().namePetSelectedPlayer, "id_name_wolf");
  EXPECT_EQ(Shown(), "id_name_wolf");
}

struct BuyCase {
  const char* name;
  bool testStore;
  // Empty means that no failure is set up; otherwise the test store is told to fail the next
  // payment with this reason.
  std::optional<store::FailureReason> fail;
  PurchaseOutcome outcome;
  // Whether the wolf ends up chosen as well: a completed purchase also selects the pet, and the
  // other results leave the dog selected.
  bool owned;
  const char* label;  // afterwards
};

// WithParamInterface is used because PetScreenTest already derives from ::testing::Test;
// TestWithParam would bring in that base a second time.
class PetBuyTest : public PetScreenTest, public ::testing::WithParamInterface<BuyCase> {};

TEST_P(PetBuyTest, EveryPurchaseResultFreesTheScreenAndTheBackButton) {
  const BuyCase& c = GetParam();
  Open(c.testStore);
  ASSERT_TRUE(Tap("petLeft"));
  ASSERT_EQ(Shown(), "id_name_wolf");
  // Has to be set before the tap on petBuy, because it applies to the next payment only.
  if (c.fail) {
    ASSERT_TRUE(store::Store::Get().FailNextPayment(*c.fail));
  }
  // The store takes half a second: every other tap is refused meanwhile.
  ASSERT_TRUE(Tap("petBuy", 8));
  // The buy tap and the two taps below run 8 frames each at most, 24 frames or 0.4 seconds
  // together, so the checks fall inside the store's half second. Raising these frame counts could
  // let the purchase finish first.
  if (c.testStore) {
    EXPECT_EQ(Core::CurrentLayerApp::DataUI, EnumLayerUI::UI_SingleBehBusy);
    // The results of these two taps are ignored: what matters is that the pet stays the same and
    // no switch is asked for.
    Tap("petRight", 8);
    Tap("back", 8);
    EXPECT_EQ(Shown(), "id_name_wolf");
    EXPECT_TRUE(switches.empty());
  }
  // One and a half seconds, well past the store's half second, so the result has arrived and been
  // handled.
  Frames(90);
  EXPECT_EQ(Pet()->lastPurchase, c.outcome);
  EXPECT_EQ(Core::CurrentLayerApp::DataUI, EnumLayerUI::UI_Free);
  EXPECT_EQ(Saved().namePetSelectedPlayer, c.owned ? "id_name_wolf" : "id_name_dog");
  EXPECT_EQ(File().namePetSelectedPlayer, c.owned ? "id_name_wolf" : "id_name_dog");
  EXPECT_EQ(Label(), c.label) << "a purchase that grants nothing keeps the price";
  // The wolf is the last pet, so one step right wraps to the dog.
  ASSERT_TRUE(Tap("petRight")) << "the arrows answer again";
  EXPECT_EQ(Shown(), "id_name_dog");
  ASSERT_TRUE(Tap("back"));
  // Exactly one entry: the tap on back during the purchase was dropped, not kept for later.
  EXPECT_EQ(switches, std::vector<std::string>{"LayerGame"});
}

INSTANTIATE_TEST_SUITE_P(
    Results, PetBuyTest,
    ::testing::Values(BuyCase{"bought", true, {}, PurchaseOutcome::Complete, true, "Choose"},
                      BuyCase{"paymentFails", true, store::FailureReason::PaymentDeclined, PurchaseOutcome::Failed, false,
                              "4.99 EUR"},
                      BuyCase{"playerCancels", true, store::FailureReason::UserCancelled, PurchaseOutcome::Cancelled,
                              false, "4.99 EUR"},
                      BuyCase{"noStore", false, {}, PurchaseOutcome::Unavailable, false, "Unavailable"}),
    ByCaseName{});

TEST_F(PetScreenTest, HeroShowsTheLookOfTheCityLevel) {
  const std::pair<int, const char*> cases[] = {{0, "heroLook00"}, {19, "heroLook03"}, {20, "heroLook04"},
                                               {99, "heroLook19"}, {250, "heroLook20"}};
  // The levels sit on both sides of a band's edge and beyond the last look. Each turn loads the
  // scenes anew, so it must also unload them, in the same order as TearDown.
  for (auto [level, look] : cases) {
    Open(false, level);
    int shown = 0;
    // Counts the visible objects whose name starts with "heroLook", so a look left on beside the
    // right one fails the test too.
    screen->ForEachObject([&](engine::GameObject& o) {
      if (o.name.rfind("heroLook", 0) == 0 && o.ActiveInHierarchy()) ++shown;
    });
    EXPECT_EQ(shown, 1) << "level " << level;
    EXPECT_TRUE(Obj(look)->ActiveInHierarchy()) << "level " << level;
    back.Reset();
    engine::SceneManager::Get().UnloadAll();
    engine::SceneManager::Get().FlushDestroyed();
  }
}

// The first back tap leaves the screen busy while the switch is pending, so the second one must
// not send another signal and the arrow must not flip the pet.
TEST_F(PetScreenTest, ASecondTapOnBackIsRefused) {
  Open(false);
  ASSERT_TRUE(Tap("back"));
  EXPECT_EQ(Core::CurrentLayerApp::DataUI, EnumLayerUI::UI_SingleBehBusy);
  Tap("back");
  Tap("petRight");
  EXPECT_EQ(switches, std::vector<std::string>{"LayerGame"});
  EXPECT_EQ(Shown(), "id_name_dog");
}

}  // namespace

// ---- played from outside ---------------------------------------------------------------

namespace {

// Expects a state with a "scenes" array: the json is const, so indexing it cannot create a missing
// key.
bool Loaded(const nlohmann::json& state, const std::string& scene) {
  for (auto& s : state["scenes"])
    if (s["name"] == scene) return true;
  return false;
}

}  // namespace

// Runs the real program as a separate process. The test writes the save files first, lets the
// script play, and then judges the printed states and the record left on disk.
TEST(PetScreenHeadless, FromTheIslandToTheCharactersAndBack) {
  auto dir = FreshDir("pet-screen-headless") / "data";
  std::filesystem::create_directories(dir);
  HelperSaving::SetDataDir(dir);
  SaveGame game;
  game.tooltipStep = 100;
  game.valueGold = 1000000;
  game.numCityLevel = 23;
  game.popUpLike = true;
  ASSERT_TRUE(HelperSaving::Save(game, "SaveGame"));
  ASSERT_TRUE(SaveOffersKeptAway());
  ComponentSaveLayerCharacters pets;
  pets.dictNamePetBuy.Set("id_name_wolf", true);
  ASSERT_TRUE(SaveLayerCharacters::Write(pets));

  // Each "state" line yields one entry of the states checked below: 0 on opening, 1 and 2 after
  // the flips, 3 after choosing, 4 back home and 5 after the tap on the hero. The loop adds 20
  // more, which makes 26; a new "state" line shifts these indices.
  std::string script =
      "wait 11\npress ButtonPlay\nwait 8\n"
      "press characters\nwait 2\nstate\n"
      "press petRight\nwait 0.5\nstate\n"
      "press petRight\nwait 0.5\nstate\n"
      "press petChoose\nwait 0.5\nstate\n"
      "press back\nwait 3\nstate\n"
      "press hero\nwait 0.5\nstate\n";
  // Back home, the chosen pet walks found paths beside the hero.
  for (int i = 0; i < 20; ++i) script += "wait 2\nstate\n";
  script += "quit\n";
  auto r = RunHeadlessScript(script, dir, "--seed 5 --offline");
  ASSERT_EQ(r.status, 0) << r.out;
  auto states = States(r.out);
  ASSERT_EQ(states.size(), 26u);

  const auto& opened = states[0];
  ASSERT_TRUE(Loaded(opened, "LayerCharacters"));
  EXPECT_EQ(opened["charactersScreen"]["shownPet"], "id_name_dog");
  EXPECT_EQ(opened["charactersScreen"]["label"], "Choose");
  EXPECT_EQ(opened["charactersScreen"]["heroLook"], 4) << "city level 23";
  EXPECT_EQ(opened["charactersScreen"]["uiLayer"], "UI_Free");

  EXPECT_EQ(states[1]["charactersScreen"]["shownPet"], "id_name_cat");
  EXPECT_EQ(states[1]["charactersScreen"]["isItPurchased"], false);
  EXPECT_EQ(states[2]["charactersScreen"]["shownPet"], "id_name_wolf");
  EXPECT_EQ(states[2]["charactersScreen"]["isItPurchased"], true);
  EXPECT_EQ(states[3]["charactersScreen"]["shownPet"], "id_name_wolf");

  const auto& home = states[4];
  EXPECT_TRUE(Loaded(home, "LayerGame"));
  EXPECT_FALSE(Loaded(home, "LayerCharacters"));
  EXPECT_EQ(home["characters"]["chosenPet"], "id_name_wolf");
  // The look matches the wolf's place in the flip order: dog 0, cat 1, wolf 2.
  EXPECT_EQ(home["characters"]["pet"]["look"], 2) << "the wolf's picture";
  EXPECT_EQ(states[5]["characters"]["hero"]["clip"], "Zevanie") << "the island takes taps again after the screen";
  bool petWalked = false;
  // The pet may be standing still in any one state, so a single one of the 20 that shows it
  // walking away from its position in state 4 is enough.
  for (size_t i = 6; i < states.size(); ++i) {
    const auto& c = states[i]["characters"];
    if (c["pet"]["clip"] == "Walk" && c["pet"]["position"] != home["characters"]["pet"]["position"]) petWalked = true;
  }
  EXPECT_TRUE(petWalked);
  HelperSaving::SetDataDir(dir);
  ComponentSaveLayerCharacters after;
  ASSERT_TRUE(SaveLayerCharacters::Read(after));
  EXPECT_EQ(after.namePetSelectedPlayer, "id_name_wolf");
}

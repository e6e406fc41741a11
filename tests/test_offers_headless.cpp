// The offers played from outside: the starter pack comes back by itself once
// its day away has passed, and without a store nothing is sold.
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "headless_run.h"
#include "shop/save_events.h"
#include "slots/slot_records.h"

namespace {

const char* kOfferStart = "wait 11\npress ButtonPlay\nwait 8\n";  // the loading screen, Play, the island
const char* kOffersUp = "wait 20\n";                          // the offers' scene comes 16 s after the cursor

// Stops at the first entry of that name, so false means that no entry in the list carries it. The
// state is const, and nlohmann's operator[] cannot add a key to a const object: "touchables" has
// to be present already.
bool Touchable(const nlohmann::json& state, const std::string& name) {
  for (auto& t : state["touchables"])
    if (t["name"] == name) return true;
  return false;
}

// A finished tutorial whose starter pack was shown a moment ago, like every other offer.
void SaveShownOffers(const std::filesystem::path& dir) {
  // Goes before both saves: Save is given only a record and a name, so the directory must be known
  // by then.
  HelperSaving::SetDataDir(dir);
  SaveGame game;
  game.tooltipStep = 100;
  game.valueGold = 5000;
  game.numCityLevel = 3;
  ASSERT_TRUE(HelperSaving::Save(game, "SaveGame"));
  EventSave00 offers;
  offers.dictRareBanners = ConstRareEvent::dictRareBanners();
  // The binding is a reference, so the flag lands in the map saved below; a copy would leave the
  // banners as the table gives them.
  for (auto& [id, banner] : offers.dictRareBanners) banner.offFirstShow = true;
  ASSERT_TRUE(HelperSaving::Save(offers, "EventSave00"));
}

}  // namespace

// One run gives all the evidence: the script prints the state before any absence, after 3600 s
// away, after 86400 s more and after Cancel, and the checks take these four in the same order.
TEST(OffersHeadless, TheStarterPackOpensByItselfOnceItsDayAwayHasPassed) {
  auto dir = FreshDir("offers-starter") / "data";
  std::filesystem::create_directories(dir);
  SaveShownOffers(dir);
  std::string script = kOfferStart;
  script += kOffersUp;
  // The number after resume is the time away in seconds, as timeOffline shows when it is read
  // back. The two absences come to 90000 s, past a day of 86400. Each wait lets the game act on
  // the return before its state is printed.
  script += "state\npause\nresume 3600\nwait 2\nstate\npause\nresume 86400\nwait 2\nstate\n";
  script += "press offerCancel\nwait 1\nstate\nquit\n";
  auto r = RunHeadlessScript(script, dir, "--seed 5 --offline");
  ASSERT_EQ(r.status, 0) << r.out;
  auto states = States(r.out);
  // Fatal, because states[0] to states[3] are indexed below without another check.
  ASSERT_EQ(states.size(), 4u);

  // Shown lately: the island button is there, the popup waits for its cut-off.
  const auto& before = states[0];
  EXPECT_TRUE(before["offers"]["open"].is_null());
  EXPECT_EQ(before["offers"]["actors"]["starterpack"]["waitingFor"], "the cut-off");
  EXPECT_TRUE(Touchable(before, "starterPackButton"));
  EXPECT_EQ(before["inputLayer"], "LayerGame");

  // An hour away is not enough.
  const auto& hour = states[1];
  EXPECT_TRUE(hour["offers"]["open"].is_null());
  // Anything from 3595 to 3605 passes, so the figure need not match the script to the second.
  EXPECT_NEAR(hour["offers"]["records"]["starterpack"]["timeOffline"].get<double>(), 3600, 5);

  // A day away in all: it opens by itself on the island, over its own input layer.
  const auto& day = states[2];
  ASSERT_FALSE(day["offers"]["open"].is_null()) << day["offers"].dump();
  EXPECT_EQ(day["offers"]["open"]["product"], "starterpack");
  EXPECT_EQ(day["offers"]["open"]["panel"], "banner_starterpack");
  EXPECT_EQ(day["offers"]["open"]["waitingFor"], "the network (Cancel closes)");
  EXPECT_EQ(day["inputLayer"], "UI_Shop2");
  EXPECT_TRUE(Touchable(day, "offerCancel"));
  EXPECT_FALSE(Touchable(day, "offerOk")) << "offline, OK stays off";

  // Cancel: back on the island; the day starts again from 0.
  const auto& closed = states[3];
  EXPECT_TRUE(closed["offers"]["open"].is_null());
  EXPECT_EQ(closed["inputLayer"], "LayerGame");
  // Compared exactly although the game ran on for a second after Cancel: time spent in the game is
  // not counted as time away.
  EXPECT_EQ(closed["offers"]["records"]["starterpack"]["timeOffline"], 0.0);
  EXPECT_EQ(closed["offers"]["last"]["outcome"], "closed");
  EXPECT_TRUE(Touchable(closed, "starterPackButton"));
}

TEST(OffersHeadless, WithoutAStoreOkSellsNothingAndThePopupClosesAsNotBought) {
  auto dir = FreshDir("offers-nostore") / "data";
  std::filesystem::create_directories(dir);
  SaveShownOffers(dir);
  std::string script = kOfferStart;
  script += kOffersUp;
  script += "state\npress starterPackButton\nwait 2\nstate\npress offerOk\nwait 2\nstate\nquit\n";
  auto r = RunHeadlessScript(script, dir, "--seed 5");
  auto states = States(r.out);
  // Only two states are asked for here, because states[1] tells whether the machine is online. The
  // exit status and the full count of three wait until after the skip: offline, OK stays off, so
  // what follows its press in the script cannot be relied on.
  ASSERT_GE(states.size(), 2u) << r.out;
  if (!states[1]["online"].get<bool>()) GTEST_SKIP() << "no network on this machine: OK stays off";
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(states.size(), 3u);
  const auto& open = states[1];
  ASSERT_EQ(open["offers"]["open"]["product"], "starterpack") << "the island button opens it at once";
  EXPECT_TRUE(Touchable(open, "offerOk"));

  const auto& after = states[2];
  EXPECT_TRUE(after["offers"]["open"].is_null());
  EXPECT_EQ(after["offers"]["last"]["outcome"], "unavailable");
  EXPECT_EQ(after["offers"]["last"]["bought"], false);
  EXPECT_EQ(after["offers"]["records"]["starterpack"]["offEvent"], false) << "still for sale";
  EXPECT_TRUE(Touchable(after, "starterPackButton"));
  EXPECT_EQ(after["inputLayer"], "LayerGame");
  // Spins and gold are compared with the state printed just before OK, so the check holds whatever
  // amounts the save started with.
  EXPECT_EQ(after["slots"]["spins"], open["slots"]["spins"]);
  EXPECT_EQ(after["slots"]["valueGold"], open["slots"]["valueGold"]);
  EXPECT_EQ(after["slots"]["pendingGold"], 0);
  EXPECT_EQ(after["slots"]["cap"], 50);
}

// Each case is a separate run on its own save with 40 spins used. The table varies the store's
// answer; the checks then follow the popup's outcome, the cap and the text on the machine
// together.
TEST(OffersHeadless, TheSpinLimitOfferOnTheSlotScreenRaisesTheCapOnlyWhenBought) {
  struct Case {
    const char* name;
    const char* options;
    const char* arm;      // script line before OK: how the test store ends the payment
    bool staysOpen;       // until Cancel
    const char* outcome;  // of the popup, once closed
    const char* spinsText;
    int cap;
  } cases[] = {
      {"test store", "--seed 5 --test-store", "", false, "complete", "40 / 100", 100},
      {"test store, cancelled", "--seed 5 --test-store", "store cancel\n", true, "cancelled", "40 / 50", 50},
      {"test store, declined", "--seed 5 --test-store", "store fail\n", true, "failed", "40 / 50", 50},
      {"no store", "--seed 5", "", false, "unavailable", "40 / 50", 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // c refers into cases, so the pointer difference is its index, 0 to 3, and each case gets its
    // own directory. A loop over copies would break this arithmetic.
    auto dir = FreshDir(std::string("offers-spin-") + std::to_string(&c - cases)) / "data";
    std::filesystem::create_directories(dir);
    HelperSaving::SetDataDir(dir);
    SaveGame game;
    game.tooltipStep = 100;
    game.numCityLevel = 3;
    ASSERT_TRUE(HelperSaving::Save(game, "SaveGame"));
    SaveSlotMachine slots;
    // 40 lies under the cap of 50, so the machine reads "40 / 50" at first and "40 / 100" only if
    // the purchase raised the cap.
    slots.RotationCount(40);
    ASSERT_TRUE(HelperSaving::Save(slots, "SaveSlotMachine"));
    // Only the spin-limit offer has never been shown.
    EventSave00 offers;
    offers.dictRareBanners = ConstRareEvent::dictRareBanners();
    // Stores the result of the comparison: false for spin_max_up, true for the other banners,
    // which keeps them from competing for the first showing.
    for (auto& [id, banner] : offers.dictRareBanners) banner.offFirstShow = id != "spin_max_up";
    ASSERT_TRUE(HelperSaving::Save(offers, "EventSave00"));

    std::string script = kOfferStart;
    script += kOffersUp;
    script += "swipe up\nwait 3\nstate\n";
    // Has to precede the press: it tells the test store how to end the payment that OK starts. An
    // empty line leaves the store's own behaviour.
    script += c.arm;
    script += "press offerOk\nwait 2\nstate\n";
    // Adds a third state. The second then shows the popup still waiting with its outcome, the
    // third shows it closed.
    if (c.staysOpen) script += "press offerCancel\nwait 1\nstate\n";
    script += "quit\n";
    auto r = RunHeadlessScript(script, dir, c.options);
    auto states = States(r.out);
    ASSERT_GE(states.size(), 1u) << r.out;
    // Skipping returns from the whole test, so the cases after this one are not run either.
    if (!states[0]["online"].get<bool>()) GTEST_SKIP() << "no network on this machine: OK stays off";
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(states.size(), c.staysOpen ? 3u : 2u);

    const auto& open = states[0];
    EXPECT_EQ(open["screen"], "LayerSlotsMachine");
    EXPECT_EQ(open["offers"]["open"]["product"], "spin_max_up");
    EXPECT_EQ(open["slots"]["machine"]["spinsText"], "40 / 50");

    if (c.staysOpen) {
      const auto& waiting = states[1];
      ASSERT_FALSE(waiting["offers"]["open"].is_null()) << "open until Cancel";
      EXPECT_EQ(waiting["offers"]["open"]["waitingFor"], "Cancel");
      EXPECT_EQ(waiting["offers"]["open"]["outcome"], c.outcome);
      EXPECT_EQ(waiting["inputLayer"], "UI_Shop");
    }
    // The last state is index 2 when Cancel was needed and index 1 when the popup closed by
    // itself.
    const auto& after = states.back();
    EXPECT_TRUE(after["offers"]["open"].is_null());
    EXPECT_EQ(after["offers"]["last"]["outcome"], c.outcome);
    EXPECT_EQ(after["inputLayer"], "LayerSlotsMachine");
    EXPECT_EQ(after["slots"]["cap"], c.cap);
    EXPECT_EQ(after["slots"]["machine"]["spinsText"], c.spinsText);
  }
}

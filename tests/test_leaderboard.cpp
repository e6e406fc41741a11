// The leaderboard screen fills its rows from the holders, and the island cup
// opens it or offers the login.
#include "input_fixture.h"

#include "app/save/helper_saving.h"
#include "app/social_login.h"
#include "engine/jpeg.h"
#include "engine/social.h"
#include "engine/view.h"
#include "framework/behaviour.h"
#include "headless_run.h"
#include "online/leaderboard.h"
#include "online/online_records.h"

namespace {

using nlohmann::json;

// A plain grey picture, 16 pixels wide; the row test checks that width after decoding.
std::string Icon(uint8_t shade) {
  return engine::Base64Encode(engine::EncodeJpeg(engine::Image::Filled(16, 16, shade, shade, shade), 60));
}

// Gold falls by one per entry, so the list is already richest first: Board(3) holds p0 with 1000,
// p1 with 999 and p2 with 998. The shade differs per entry, so the icons are not all the same.
std::vector<User> Board(int n) {
  std::vector<User> list;
  for (int i = 0; i < n; ++i) list.emplace_back(n - 1 - i, Icon(static_cast<uint8_t>(40 + i)), "p" + std::to_string(i), 1000 - i, 3);
  return list;
}

// The holders in StaticFirebase outlive a single test, so they are reset both before and after it.
// Tests publish their data and write the identity file before Open, because the screen fills its
// rows as it loads.
class LeaderBoardScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    // A fresh folder means no identity file exists unless the test saves one.
    dir_ = FreshDir("leaderboard-screen");
    HelperSaving::SetDataDir(dir_);
    StaticFirebase::Reset();
  }
  void TearDown() override {
    // The screen's objects go before the holders they read from are reset.
    engine::SceneManager::Get().UnloadAll();
    engine::SceneManager::Get().FlushDestroyed();
    StaticFirebase::Reset();
    engine::SetStderrLevel(spdlog::level::info);
  }
  ActorLeaderBoard* Open() {
    engine::SceneManager::Get().LoadNow("LayerLeaderBoard");
    return engine::SceneManager::Get().FindFirstActive<ActorLeaderBoard>();
  }
  // goList2 holds the ten rows in rank order, while goList holds the back button at 0 and the
  // player's own row at 1.
  static engine::GameObject* Row(ActorLeaderBoard* a, size_t i) { return a->monoGo->goList2[i].Get(); }
  // A row's children carry the row's name plus a suffix, as in "Row0" and "Name" giving
  // "Row0Name". A missing child or text gives "?", which fails the comparison instead of crashing.
  static std::string Text(engine::GameObject* row, const char* suffix) {
    engine::GameObject* o = row->FindChild(row->name + suffix);
    auto* t = o ? o->GetComponent<engine::TextMesh>() : nullptr;
    return t ? t->text : "?";
  }
  static engine::Sprite* Picture(engine::GameObject* row) {
    return row->GetComponent<MonoPictures>()->images[0].Get();
  }
  std::filesystem::path dir_;
};

TEST_F(LeaderBoardScreen, TenEntriesFillTenRowsRichestFirst) {
  StaticFirebase::Publish(StaticFirebase::listLeaderboard, Board(10));
  ActorLeaderBoard* a = Open();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->monoGo->goList2.size(), 10u);
  for (size_t i = 0; i < 10; ++i) {
    engine::GameObject* row = Row(a, i);
    ASSERT_TRUE(row->ActiveSelf());
    EXPECT_EQ(Text(row, "Rank"), std::to_string(i + 1));
    EXPECT_EQ(Text(row, "Name"), "p" + std::to_string(i));
    EXPECT_EQ(Text(row, "Gold"), std::to_string(1000 - i));
    // Asserted rather than expected, since the next line reads through the pointer.
    ASSERT_NE(Picture(row)->picture, nullptr);
    EXPECT_EQ(Picture(row)->picture->width, 16);
  }
}

TEST_F(LeaderBoardScreen, FewerEntriesLeaveTheRestHiddenAndTheOwnRowStillFills) {
  auto list = Board(3);
  // The three entries each carry one awkward value: markup in a name, an icon that cannot be
  // decoded, and a name of 30 wide letters.
  list[1].name = R"(<sprite="coin" index=0>)";
  list[2].icon = "not a picture";
  list[0].name = std::string(30, 'W');
  StaticFirebase::Publish(StaticFirebase::listLeaderboard, list);
  // The identity file is what lets the own row show; its numbers come from the user published on
  // the next line, who is not one of the three in the list.
  ASSERT_TRUE(HelperSaving::Save(SaveFirebase{"-NjPgw8-abcdefghijkl", "Me", Icon(90), true}, "SaveFirebase"));
  StaticFirebase::Publish(StaticFirebase::userSelf, User(12, Icon(90), "Me", 4321, 9));
  ActorLeaderBoard* a = Open();
  // Three entries fill rows 0 to 2; rows 3 to 9 must be inactive, not merely blank.
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(Row(a, i)->ActiveSelf(), i < 3) << i;
  EXPECT_EQ(Text(Row(a, 1), "Name"), list[1].name) << "shown as written";
  auto* longName = Row(a, 0)->FindChild("Row0Name")->GetComponent<engine::TextMesh>();
  auto* shortName = Row(a, 1)->FindChild("Row1Name")->GetComponent<engine::TextMesh>();
  EXPECT_LT(longName->size, shortName->size) << "a long name is set smaller";
  EXPECT_EQ(Picture(Row(a, 2))->picture, nullptr) << "a broken picture shows the stand-in";
  engine::GameObject* own = a->monoGo->goList[1].Get();
  ASSERT_TRUE(own->ActiveSelf());
  EXPECT_EQ(own->FindChild("SelfName")->GetComponent<engine::TextMesh>()->text, "Me");
  EXPECT_EQ(own->FindChild("SelfGold")->GetComponent<engine::TextMesh>()->text, "4321");
  EXPECT_NE(own->FindChild("SelfPicture")->GetComponent<engine::Sprite>()->picture, nullptr);
  ASSERT_NE(StaticFirebase::saveFirebase.load(), nullptr) << "the identity was read on the way in";
}

TEST_F(LeaderBoardScreen, AnEmptyListAndNoIdentityFillNothing) {
  // A user left in the holder is not enough to show the own row: without the identity file it
  // stays hidden.
  StaticFirebase::Publish(StaticFirebase::userSelf, User(1, "", "Stale", 1, 1));
  ActorLeaderBoard* a = Open();
  for (size_t i = 0; i < 10; ++i) EXPECT_FALSE(Row(a, i)->ActiveSelf());
  EXPECT_FALSE(a->monoGo->goList[1].Get()->ActiveSelf()) << "no identity file: no own row";
}

TEST_F(LeaderBoardScreen, BackGoesToTheIsland) {
  ActorLeaderBoard* a = Open();
  std::vector<AddNewLayer> asked;
  // Collects the layer changes asked for, so the test can check that one press makes exactly one
  // request.
  auto token = a->layer->Receive<AddNewLayer>([&](const AddNewLayer& s) { asked.push_back(s); });
  auto* back = a->monoGo->goList[0].Get()->GetComponent<MonoTriggerUI_TapToImage>();
  ASSERT_TRUE(back->action);
  // Calls the button's action directly, without a touch or a press animation.
  back->action();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].newLayer, "LayerGame");
  EXPECT_FALSE(asked[0].onGoldMashine);
}

// ---- the cup ----

class LoginCounter : public engine::social::Backend {
 public:
  // The counter belongs to the fixture, because the SDK takes ownership of this backend and the
  // test still has to read the count.
  explicit LoginCounter(int* logins, bool saved) : logins_(logins), saved_(saved) {}
  // A saved session stands for a player who is already logged in; nullopt stands for one who is
  // logged out.
  std::optional<engine::social::AccessToken> SavedSession() override {
    return saved_ ? std::optional<engine::social::AccessToken>(engine::social::AccessToken{"u", {}}) : std::nullopt;
  }
  // Succeeds at once and counts the call, so a test can tell a login that was started from one
  // that was only offered.
  std::optional<engine::social::AccessToken> Login(const std::vector<std::string>&, std::string&) override {
    ++*logins_;
    return engine::social::AccessToken{"u", {"public_profile"}};
  }
  engine::social::GraphResult Graph(const std::string&) override { return {}; }

 private:
  int* logins_;
  bool saved_;
};

// Puts only the cup and the login actor into the scene, then drives them with taps at fixed
// points. What the cup did is read from the layer switches, the announced physics layers, the
// popup object and the login count.
class IslandCup : public InputScene {
 protected:
  // The step and the login state are set before the cup is created, so it finds them in place from
  // its first frame. Step 100 is past the first run; 24 is still inside it.
  void Start(bool loggedIn, int step = 100) {
    DataSaveGame::inst->tooltipStep = step;
    engine::social::Sdk::Get().SetBackend(std::make_unique<LoginCounter>(&logins, loggedIn));
    engine::social::Sdk::Get().Init(nullptr, nullptr);
    layer->AddProcessor<ProcessorAI>();
    tokens.push_back(layer->Receive<SignalOnNewPhysicsLayer>([this](const SignalOnNewPhysicsLayer& s) { layers.push_back(s.nameLayer); }));
    SetLayer("LayerGame");
    // The cup as the island scene places it, and the login actor it asks.
    const json island = engine::Assets::LoadJson("scenes", "LayerGame");
    // Takes the cup's description from the real scene file, so its place and parts match the game;
    // the scene's other objects are left out.
    for (const auto& o : island["objects"])
      if (o.value("name", "") == "LeaderBoardCup") engine::SceneManager::Get().CreateObject(o, *scene, nullptr);
    engine::SceneManager::Get().CreateObject({{"name", "SocialLogin"}, {"components", {{{"type", "ActorFacebookManager"}}}}}, *scene, nullptr);
    cup = engine::SceneManager::Get().FindFirstActive<ActorLeaderBoardCup>();
    ASSERT_NE(cup, nullptr);
    Frames(10);
  }
  void TearDown() override {
    // Removes the backend while the counter it points to still exists.
    engine::social::Sdk::Get().SetBackend(nullptr);
    InputScene::TearDown();
  }
  // The marker calls for a login: it shows to a logged-out player once the first run is over, and
  // stays hidden at step 24 or when logged in.
  bool MarkerShown() { return cup->monoPictures->sprites[0]->visible; }
  // Looks through every loaded scene, since the popup need not be in the cup's own. An object
  // already marked destroyed may still be listed, so it does not count as open.
  bool PopupOpen() {
    bool open = false;
    for (auto& sc : engine::SceneManager::Get().Scenes())
      sc->ForEachObject([&](engine::GameObject& o) { open = open || (o.name == "banner_FB" && !o.Destroyed()); });
    return open;
  }
  // Tap points for the cup and the popup's two buttons; they have to follow the layout if it
  // moves.
  static constexpr engine::Vec2 kCup{220, 440}, kCancel{350, 810}, kOk{730, 810};

  ActorLeaderBoardCup* cup = nullptr;
  int logins = 0;
  std::vector<std::string> layers;
};

TEST_F(IslandCup, BeforeTheFirstRunIsOverTheCupDoesNothing) {
  Start(false, 24);
  EXPECT_FALSE(MarkerShown());
  Tap(kCup);
  Frames(30);
  // Neither way out of the cup may happen: no switch to the leaderboard and no login popup.
  EXPECT_TRUE(switches.empty());
  EXPECT_FALSE(PopupOpen());
}

TEST_F(IslandCup, LoggedInTheCupOpensTheLeaderboard) {
  Start(true);
  EXPECT_FALSE(MarkerShown());
  // goList[1] is the cup's logged-in look and goList[0] its logged-out one.
  EXPECT_TRUE(cup->monoGo->goList[1]->ActiveSelf());
  Tap(kCup);
  Frames(30);
  ASSERT_EQ(switches.size(), 1u);
  EXPECT_EQ(switches[0].newLayer, "LayerLeaderBoard");
}

TEST_F(IslandCup, LoggedOutTheCupOffersTheLoginAndCancelGivesTheIslandBack) {
  Start(false);
  EXPECT_TRUE(MarkerShown());
  EXPECT_TRUE(cup->monoGo->goList[0]->ActiveSelf());
  Tap(kCup);
  Frames(30);
  ASSERT_FALSE(layers.empty());
  // The physics layer moves to the popup while it is open and returns to LayerGame when it closes,
  // which gives the island its touches back.
  EXPECT_EQ(layers.back(), "UI_Bilding");
  EXPECT_TRUE(PopupOpen());
  Tap(kCancel);
  Frames(30);
  EXPECT_FALSE(PopupOpen());
  EXPECT_EQ(layers.back(), "LayerGame");
  EXPECT_EQ(logins, 0);
  EXPECT_TRUE(cup->button->interactable()) << "the cup works again";
  Tap(kCup);
  Frames(30);
  EXPECT_EQ(layers.back(), "UI_Bilding") << "and opens the popup again";
}

TEST_F(IslandCup, OkStartsTheLoginJustAfterThePopupGoes) {
  Start(false);
  Tap(kCup);
  Frames(30);
  ASSERT_TRUE(PopupOpen());
  Tap(kOk);
  // The press animation runs first; the login follows 0.06 s after the popup is released.
  Frames(40);
  EXPECT_FALSE(PopupOpen());
  EXPECT_EQ(layers.back(), "LayerGame");
  // Exactly one: a single tap on OK must not start the login twice.
  EXPECT_EQ(logins, 1);
  EXPECT_TRUE(cup->button->interactable());
}

}  // namespace

// ---- the real game ----

// A back press while the screen is still opening (the curtain not yet up) goes
// back once the opening ends; the screen never keeps a back button that does nothing.
TEST(LeaderBoardHeadless, ABackPressedWhileTheScreenOpensIsHonoured) {
  // One way into the screen, with the seconds to wait between that press and the back press: 1.4
  // falls within the opening, 2.5 after it.
  struct Case {
    const char* name;
    const char* open;  // the press that opens the screen
    const char* firstWait;
  };
  const Case cases[] = {
      {"HUD button, back during the opening", "press leaderboard", "1.4"},
      {"HUD button, back once open", "press leaderboard", "2.5"},
      // The cup takes the login at the next visit of the island.
      {"island cup, back during the opening", "press leaderboard\nwait 3\npress ButtonBack\nwait 3\npress LeaderBoardCup",
       "1.4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case, so no login or progress carries over from the case before.
    const auto dir = FreshDir("leaderboard-back") / "data";
    std::filesystem::create_directories(dir);
    HelperSaving::SetDataDir(dir);
    SaveGame game;
    // Past the first run, as in the cup tests above; otherwise the cup would ignore its press.
    game.tooltipStep = 100;
    ASSERT_TRUE(HelperSaving::Save(game, "SaveGame"));
    // The script logs in, opens the screen, prints the state, presses back and prints the state
    // again five seconds later. The first print proves that the leaderboard was already the
    // current screen when back was pressed, even in the cases where it was still opening.
    const std::string script = std::string("wait 11\npress ButtonLogin\nwait 3\n") + c.open + "\nwait " + c.firstWait +
                               "\nstate\npress ButtonBack\nwait 5\nstate\nquit\n";
    const HeadlessResult r = RunHeadlessScript(script, dir, "--seed 3 --player-name Tess");
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 2000);
    const auto states = States(r.out);
    // One entry per `state` command: the first from before the back press, the second from after
    // it.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0]["screen"], "LayerLeaderBoard");
    EXPECT_EQ(states[1]["screen"], "LayerGame") << "the back press was lost";
    // Being back on the island is not enough; the leaderboard's back button must no longer be
    // there to touch.
    for (const auto& t : states[1]["touchables"]) EXPECT_NE(t["name"], "ButtonBack");
  }
}

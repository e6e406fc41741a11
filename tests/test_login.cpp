/*
 * Checks the parts of a player's identity and then the whole login on the loading screen. Push
 * IDs, JPEG coding and Base64 are tested alone first, because a saved identity holds an ID, a name
 * and an encoded picture. The login tests install a network backend, load the scenes, step the
 * engine past the fill and create the cursor where a choice is wanted; presses then lead to a
 * saved identity, a closed loading scene and a signal naming the next layer. The SDK, the save
 * data and the ID generator are shared state, so tests reset what they use.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string_view>

#include "app/actor_app.h"
#include "app/actor_load_game.h"
#include "app/online_identity.h"
#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "app/social_login.h"
#include "engine/engine.h"
#include "engine/jpeg.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/social.h"
#include "headless_run.h"

using engine::SceneManager;
using nlohmann::json;

// ---- push IDs ----------------------------------------------------------------

namespace {
// Taken from the generator itself, so the expected characters follow its own order.
const std::string_view kAlphabet = FirebasePushIDGenerator::PUSH_CHARS;
}

TEST(PushId, ShapeAndTimePart) {
  // The generator remembers its last time and random part between calls, so a test clears them
  // before it starts.
  FirebasePushIDGenerator::Reset();
  struct Case { int64_t ms; const char* timePart; };
  // The time is written as eight base-64 digits, highest first, with '-' as 0 and '0' as 1. So 64
  // = 1 x 64 + 0 ends in "0-".
  const Case cases[] = {{1, "-------0"}, {64, "------0-"}, {1700000000000LL, "-NjEtLV-"}};
  for (auto& c : cases) {
    std::string id = FirebasePushIDGenerator::GeneratePushID(c.ms);
    ASSERT_EQ(id.size(), 20u);
    EXPECT_EQ(id.substr(0, 8), c.timePart) << c.ms;
    for (char ch : id) EXPECT_NE(kAlphabet.find(ch), std::string_view::npos) << id;
  }
  // A time earlier than the previous one is still encoded as given: zero is eight '-' characters.
  EXPECT_EQ(FirebasePushIDGenerator::GeneratePushID(0).substr(0, 8), "--------");
}

TEST(PushId, LaterMillisecondsSortAfterAndFreshRandomPartsHaveNoZ) {
  FirebasePushIDGenerator::Reset();
  std::string prev;
  for (int64_t ms = 1700000000000LL; ms < 1700000000000LL + 200; ++ms) {
    std::string id = FirebasePushIDGenerator::GeneratePushID(ms);
    // The test uses a new millisecond for each ID, so the last twelve characters are freshly drawn
    // here and not counted up from the ID before.
    EXPECT_EQ(id.substr(8).find('z'), std::string::npos) << id;
    if (!prev.empty()) {
      EXPECT_LT(prev, id);
    }
    prev = id;
  }
  // The wall-clock form moves forwards too.
  std::string a = FirebasePushIDGenerator::GeneratePushID();
  // Ten milliseconds on the engine clock change the time part, so the order doesn't hang on the
  // random part.
  engine::Clock::Advance(0.01);
  EXPECT_LT(a, FirebasePushIDGenerator::GeneratePushID());
}

TEST(PushId, SameMillisecondCountsUpWithCarry) {
  struct Case { std::array<int, 12> before; std::array<int, 12> after; };
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13}},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 63, 63}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 0, 0}},
  };
  for (auto& c : cases) {
    FirebasePushIDGenerator::Reset();
    std::string first = FirebasePushIDGenerator::GeneratePushID(5000);
    // The first call fixes the millisecond and draws its own random digits. Planting known digits
    // after it lets the second call, at the same time, show the count: 10, 63, 63 plus one carries
    // twice and becomes 11, 0, 0.
    FirebasePushIDGenerator::lastRandChars = c.before;
    std::string second = FirebasePushIDGenerator::GeneratePushID(5000);
    EXPECT_EQ(first.substr(0, 8), second.substr(0, 8));
    EXPECT_EQ(FirebasePushIDGenerator::lastRandChars, c.after);
    std::string expected;
    for (int i : c.after) expected += kAlphabet[static_cast<size_t>(i)];
    EXPECT_EQ(second.substr(8), expected);
  }
}

TEST(Jpeg, EncodesDecodesAndBase64) {
  engine::Image img = engine::Image::Filled(128, 128, 200, 40, 40);
  auto bytes = engine::EncodeJpeg(img, 40);
  ASSERT_GT(bytes.size(), 2u);
  // FF D8 is the marker that opens a JPEG stream.
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);
  auto back = engine::DecodeJpeg(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 128);
  EXPECT_EQ(back->height, 128);
  // Quality 40 is lossy, so the colour only has to come back close to 200.
  EXPECT_NEAR(back->rgb[0], 200, 8);
  const uint8_t junk[] = {1, 2, 3, 4};
  EXPECT_FALSE(engine::DecodeJpeg(junk)) << "a broken file must not end the process";
  EXPECT_TRUE(engine::EncodeJpeg(engine::Image{}, 40).empty());

  struct Case { std::string in, out; };
  // Inputs of one, two and three bytes cover both paddings and none. The bytes FF FE check that
  // values above 127 are not treated as negative: their bits split into 63, 63 and 56, which is
  // "//4" and one '='.
  const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
                        {"\xff\xfe", "//4="}};
  for (auto& c : cases)
    EXPECT_EQ(engine::Base64Encode({reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size()}), c.out);
}

// ---- the login on the loading screen ------------------------------------------

namespace {

// A reachable social network: answers with a name and a picture.
class FakeNetwork : public engine::social::Backend {
 public:
  // When set, the player counts as logged in from the start and is offered no choice.
  bool sessionSaved = false;
  // When cleared, the name request still gets an answer, but one that holds just the id.
  bool nameInAnswer = true;
  // Keeps the requests in order, so a test can prove that none were made.
  std::vector<std::string> paths;
  std::optional<engine::social::AccessToken> SavedSession() override {
    if (!sessionSaved) return std::nullopt;
    return engine::social::AccessToken{"u42", {"public_profile"}};
  }
  // Login succeeds without touching the error text and grants exactly the permissions asked for.
  std::optional<engine::social::AccessToken> Login(const std::vector<std::string>& perms, std::string&) override {
    return engine::social::AccessToken{"u42", perms};
  }
  engine::social::GraphResult Graph(const std::string& path) override {
    paths.push_back(path);
    // A path that matches neither request returns this result unfilled, without dictionary or
    // picture.
    engine::social::GraphResult r;
    if (path == "me?fields=name") {
      r.resultDictionary = nameInAnswer ? nlohmann::ordered_json{{"name", "Ada"}, {"id", "u42"}}
                                        : nlohmann::ordered_json{{"id", "u42"}};
    } else if (path == "me/picture?type=square&height=128&width=128") {
      r.texture = engine::Image::Filled(128, 128, 30, 120, 220);
    }
    return r;
  }
};

class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    root_ = FreshDir("login");
    // The data folder sits one level below the root, because the picture is stored in a folder
    // beside it and both must be removed together.
    HelperSaving::SetDataDir(root_ / "data");
    std::filesystem::create_directories(root_ / "data");
    DataSaveGame::inst = std::make_unique<DataSaveGame>();
  }
  void TearDown() override {
    // Scenes are unloaded first, so no actor is still running when the backend and the save data
    // are taken away.
    SceneManager::Get().UnloadAll();
    engine::social::Sdk::Get().SetBackend(nullptr);
    DataSaveGame::inst.reset();
    std::filesystem::remove_all(root_);
    engine::SetStderrLevel(spdlog::level::info);
  }
  // The loading screen, the login actor and an app actor whose cursor the test
  // makes; the app sits on a layer without a machine so it starts nothing.
  void Start(std::unique_ptr<engine::social::Backend> net) {
    // The backend is in place before the login actor loads, so a saved session can be found as
    // soon as that actor starts.
    engine::social::Sdk::Get().SetBackend(std::move(net));
    auto& sm = SceneManager::Get();
    sm.LoadFromData("LayerLoadGame", engine::Assets::LoadJson("scenes", "LayerLoadGame"));
    json app = engine::Assets::LoadJson("scenes", "LayerApp");
    // Picks the login object out of the app scene and puts it on the loading layer, which tests
    // its real wiring without starting the rest of the app.
    json login;
    for (auto& o : app["objects"])
      if (o["name"] == "SocialLogin") login = o;
    sm.LoadFromData("Login", {{"layer", "LayerLoadGame"}, {"objects", json::array({login})}});
    // The order matters: App is read back as the first root and Cursor as the last.
    engine::Scene& shell = sm.LoadFromData("Shell", {{"layer", "Layer"},
                                                    {"objects", {{{"name", "App"}, {"components", {{{"type", "ActorApp"}}}}},
                                                                 {{"name", "Cursor"}}}}});
    token_ = shell.layer->Receive<SignalOnNewPhysicsLayer>([this](const SignalOnNewPhysicsLayer& s) { layers.push_back(s.nameLayer); });
    app_ = shell.roots.front()->GetComponent<ActorApp>();
    cursorObj_ = shell.roots.back().get();
    fb = ActorFacebookManager::Instance();
    ASSERT_NE(fb, nullptr);
  }
  // The login choice is armed only once the app has a cursor, so a test decides when that happens.
  void MakeCursor() { app_->actorCursor = cursorObj_->AddComponent<engine::Actor>(); }
  static void Run(double seconds) {
    const float dt = 1.0f / 60;
    for (long n = std::lround(seconds / dt); n > 0; --n) engine::Engine::Get().Frame(dt);
  }
  bool LoadingOpen() const { return SceneManager::Get().IsLoaded("LayerLoadGame"); }
  std::filesystem::path SaveFile() const { return root_ / "data" / "SaveFirebase.dat"; }

  ActorFacebookManager* fb = nullptr;
  std::vector<std::string> layers;
  std::filesystem::path root_;

 private:
  ActorApp* app_ = nullptr;
  engine::GameObject* cursorObj_ = nullptr;
  engine::SignalToken token_;
};

// Stream buffer iterators copy raw bytes without skipping white space. A file that can't be opened
// gives an empty vector.
std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST_F(LoginTest, FirstLoginMakesTheIdentityOnce) {
  auto net = std::make_unique<FakeNetwork>();
  Start(std::move(net));
  Run(9.5);  // the picture is full: start-up makes the cursor now
  EXPECT_FALSE(fb->Armed(1)) << "no choice before the cursor exists";
  MakeCursor();
  Run(0.2);
  ASSERT_TRUE(fb->Armed(1));
  EXPECT_TRUE(fb->monoGo.Get()->goList[0]->ActiveSelf());
  ASSERT_TRUE(fb->Press(1));
  EXPECT_FALSE(fb->Press(1)) << "one press per arming";
  Run(0.2);
  EXPECT_FALSE(fb->monoGo.Get()->goList[0]->ActiveSelf());
  EXPECT_TRUE(engine::social::Sdk::Get().IsLoggedIn());
  EXPECT_TRUE(LoadingOpen());
  // Time for the name and picture answers, the save and the slide-out.
  Run(4.0);

  SaveFirebase saved;
  ASSERT_TRUE(HelperSaving::Load(saved, "SaveFirebase"));
  EXPECT_EQ(saved.idUnit.size(), 20u);
  EXPECT_EQ(saved.nameUnit, "Ada");
  EXPECT_FALSE(saved.onSaveFirebase);
  const auto picture = ReadAll(root_ / "SaveImages" / "Image.jpg");
  ASSERT_FALSE(picture.empty()) << "the picture lies beside the data folder";
  // The saved icon is the Base64 text of the very bytes on disk, so file and record can't differ.
  EXPECT_EQ(saved.iconUnit, engine::Base64Encode(picture));
  auto img = engine::DecodeJpeg(picture);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 128);
  EXPECT_FALSE(LoadingOpen());
  // Comparing the whole list also catches a signal that is sent twice.
  EXPECT_EQ(layers, std::vector<std::string>{"LayerGame"});
  EXPECT_FALSE(fb->monoGo.Get()->goList[2]->ActiveSelf()) << "the play target goes with the loading screen";
}

TEST_F(LoginTest, ASavedIdentityIsReadNotRemade) {
  // The icon "AAAA" and the set flag differ from what a first login saves, so a remade identity
  // would fail the comparison at the end.
  SaveFirebase before{"-NjPgw8-abcdefghijkl", "Ada", "AAAA", true};
  ASSERT_TRUE(HelperSaving::Save(before, "SaveFirebase"));
  auto net = std::make_unique<FakeNetwork>();
  net->sessionSaved = true;
  // The SDK takes ownership in Start and keeps the backend until TearDown, so this plain pointer
  // stays valid for the checks.
  FakeNetwork* seen = net.get();
  Start(std::move(net));
  Run(9.3);
  EXPECT_TRUE(LoadingOpen()) << "not before the picture is full";
  Run(1.5);
  EXPECT_FALSE(LoadingOpen());
  EXPECT_TRUE(seen->paths.empty()) << "no graph requests for a saved identity";
  EXPECT_FALSE(fb->Armed(1)) << "a logged-in player is offered no choice";
  SaveFirebase after;
  ASSERT_TRUE(HelperSaving::Load(after, "SaveFirebase"));
  EXPECT_EQ(after, before);
}

// Play without login, straight away or after a login that failed (no network).
TEST_F(LoginTest, PlayWithoutLoginClosesTheLoadingScreen) {
  for (bool failedLoginFirst : {false, true}) {
    SCOPED_TRACE(failedLoginFirst);
    // Both rounds share one fixture object, so each builds and clears its state by hand. The
    // framework's own SetUp and TearDown run around them as well, which means both must bear being
    // called twice in a row.
    SetUp();
    Start(nullptr);
    Run(9.5);
    MakeCursor();
    Run(0.2);
    ASSERT_TRUE(fb->Armed(2));
    // Active in the hierarchy means its parents are shown too, so the player can really see the
    // target.
    EXPECT_TRUE(fb->monoGo.Get()->goList[2]->ActiveInHierarchy());
    if (failedLoginFirst) {
      ASSERT_TRUE(fb->Press(1));
      Run(0.2);
      EXPECT_FALSE(engine::social::Sdk::Get().IsLoggedIn());
      EXPECT_TRUE(fb->offButton);
      EXPECT_TRUE(fb->monoGo.Get()->goList[2]->ActiveInHierarchy()) << "the player must still be able to play";
    }
    ASSERT_TRUE(fb->Press(2));
    Run(1.5);
    EXPECT_FALSE(LoadingOpen());
    EXPECT_EQ(layers, std::vector<std::string>{"LayerGame"});
    // Playing without login must not leave an identity on disk.
    EXPECT_FALSE(std::filesystem::exists(SaveFile()));
    EXPECT_FALSE(fb->monoGo.Get()->goList[2]->ActiveSelf());
    TearDown();
    layers.clear();
  }
}

TEST_F(LoginTest, ANameAnswerWithoutNameMakesNoIdentityButStillCloses) {
  auto net = std::make_unique<FakeNetwork>();
  net->nameInAnswer = false;
  net->sessionSaved = true;
  Start(std::move(net));
  Run(9.5);
  EXPECT_FALSE(fb->onName);
  // Without a name the login waits until its answer timeout; the extra second leaves time for the
  // screen to close.
  Run(ActorFacebookManager::kAnswerTimeout + 1.0);
  EXPECT_FALSE(std::filesystem::exists(SaveFile()));
  EXPECT_FALSE(LoadingOpen());
}

TEST_F(LoginTest, TheFallbackPictureIsAJpeg) {
  auto bytes = SocialPicture::Fallback();
  auto img = engine::DecodeJpeg(bytes);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 128);
  // Paths compare by their text and not by the place they lead to, so the expected one is
  // normalised first.
  EXPECT_EQ(SocialPicture::File(), (root_ / "SaveImages" / "Image.jpg").lexically_normal());
}

/*
 * Checks components that find child objects by the names in their scene data and then show, hide,
 * type into, restore or measure them. Obj, Text and Picture build the JSON, Load turns it into a
 * live scene, and the components do their set-up during that load. Tests then switch objects on
 * and off or advance time by hand with Frame, and read the result from the children. The sound
 * hook and the random state are global, so the tests that use them set them first.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/scene.h"
#include "framework/moves.h"
#include "framework/random.h"
#include "framework/view_holders.h"

namespace {

using nlohmann::json;

// A power of two, so frame times add up without rounding: 32 frames are exactly half a second.
constexpr float kHolderDt = 1.0f / 64.0f;

// Builds one object as scene data; with no children given it gets an empty array rather than null.
json Obj(const std::string& name, json components, json children = json::array()) {
  return {{"name", name}, {"components", std::move(components)}, {"children", std::move(children)}};
}
// The text shown is the object's own name, so a child can be both found and recognised by one
// string.
json Text(const std::string& name) { return Obj(name, json::array({{{"type", "TextMesh"}, {"text", name}}})); }
// Keys in extra are merged into the sprite last and win over the defaults, which is how a test
// passes a size.
json Picture(const std::string& name, json extra = json::object()) {
  json c = {{"type", "Sprite"}};
  c.update(extra);
  return Obj(name, json::array({c}));
}

// Owns no scene itself: the pointer belongs to SceneManager and is valid only from Load until the
// next UnloadAll.
class ViewHoldersTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::SetStderrLevel(spdlog::level::off); }
  void TearDown() override {
    engine::SceneManager::Get().UnloadAll();
    engine::SetStderrLevel(spdlog::level::info);
  }
  // Wraps the root in a scene of its own and returns that single object, which the scene keeps
  // owning.
  engine::GameObject* Load(json root) {
    scene = &engine::SceneManager::Get().LoadFromData("ViewHolders", {{"objects", json::array({root})}});
    return scene->roots.front().get();
  }
  // Advances n frames, running the processors before the routines in each.
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      scene->layer->TickProcessors(kHolderDt);
      scene->layer->StepRoutines();
    }
  }
  engine::Scene* scene = nullptr;
};

// Reads the component's own enabled flag, which is separate from the object being active. The
// child and its component must exist, as both are dereferenced.
template <class T>
bool Enabled(engine::GameObject* root, const std::string& child) {
  return root->FindChild(child)->GetComponent<T>()->enabled;
}

// With offOnSetup, MonoTxt hides its children on set-up, disable and enable, while MonoPictures
// leaves them alone on disable. Without the flag none of the three events hides anything.
TEST_F(ViewHoldersTest, HidingRulesOfTextsAndPictures) {
  struct Case {
    const char* type;
    bool offOnSetup;
    bool hiddenAfterSetup, hiddenAfterDisable, hiddenAfterEnable;
  };
  const Case cases[] = {
      {"MonoTxt", true, true, true, true},
      {"MonoTxt", false, false, false, false},
      {"MonoPictures", true, true, false, true},  // pictures: set-up and enable only
      {"MonoPictures", false, false, false, false},
  };
  for (const auto& c : cases) {
    const bool txt = std::string(c.type) == "MonoTxt";
    // The two holders name their lists differently; one child goes into each list, so both lists
    // are covered.
    json holder = txt ? json{{"type", c.type}, {"offOnSetup", c.offOnSetup}, {"headers", {"a"}}, {"numParam", {"b"}}}
                      : json{{"type", c.type}, {"offOnSetup", c.offOnSetup}, {"images", {"a"}}, {"progressBarImages", {"b"}}};
    engine::GameObject* root = Load(Obj("panel", json::array({holder}), json::array({txt ? Text("a") : Picture("a"),
                                                                                      txt ? Text("b") : Picture("b")})));
    auto shown = [&] {
      return txt ? Enabled<engine::TextMesh>(root, "a") && Enabled<engine::TextMesh>(root, "b")
                 : Enabled<engine::Sprite>(root, "a") && Enabled<engine::Sprite>(root, "b");
    };
    auto showAll = [&] {
      if (txt) root->GetComponent<MonoTxt>()->Show(true);
      else root->GetComponent<MonoPictures>()->Show(true);
    };
    SCOPED_TRACE(std::string(c.type) + (c.offOnSetup ? " off" : " on"));
    EXPECT_EQ(!shown(), c.hiddenAfterSetup);
    // Everything is shown again before each event, so a hidden child can only be the work of that
    // event and not a leftover of the one before.
    showAll();
    root->SetActive(false);
    EXPECT_EQ(!shown(), c.hiddenAfterDisable);
    showAll();
    root->SetActive(true);
    EXPECT_EQ(!shown(), c.hiddenAfterEnable);
    // The next case loads a scene under the same name, so this one has to go first.
    engine::SceneManager::Get().UnloadAll();
  }
}

TEST_F(ViewHoldersTest, ObjectListsResolveNamesAndSwitchTogether) {
  json holders = json::array({{{"type", "MonoGo"}, {"offOnSetup", true}, {"goList", {"x", "y"}}, {"goList2", {"z"}}},
                              {{"type", "Core.MonoDict_Go"}, {"dict", {{"first", "x"}, {"third", "z"}}}},
                              {{"type", "MonoList_Transform"}, {"listTr", {".", "y", "missing"}}}});
  engine::GameObject* root = Load(Obj("root", holders, json::array({Text("x"), Text("y"), Text("z")})));
  auto* go = root->GetComponent<MonoGo>();
  ASSERT_EQ(go->goList.size(), 2u);
  EXPECT_EQ(go->goList[1]->name, "y");
  // z is only in goList2, so this also shows that offOnSetup covers the second list.
  for (auto* n : {"x", "y", "z"}) EXPECT_FALSE(root->FindChild(n)->ActiveSelf()) << n;
  go->ShowAll(true);
  for (auto* n : {"x", "y", "z"}) EXPECT_TRUE(root->FindChild(n)->ActiveSelf()) << n;
  auto* dict = root->GetComponent<Core::MonoDict_Go>();
  dict->SetActiveAllGo(false);
  // The dictionary names only x and z, so switching it off must leave y active.
  EXPECT_FALSE(root->FindChild("x")->ActiveSelf());
  EXPECT_TRUE(root->FindChild("y")->ActiveSelf());
  auto* list = root->GetComponent<Core::MonoList_Transform>();
  // A single dot stands for the object that carries the component.
  EXPECT_EQ(list->listTr[0].Get(), root);
  EXPECT_FALSE(list->listTr[2]);  // an unknown name reads as absent
  engine::SceneManager::Get().Destroy(root->FindChild("y"));
  // The slot stays in the list but reads as empty once its object is destroyed.
  EXPECT_FALSE(go->goList[1]);
  go->ShowAll(false);  // skips the destroyed one
}

// The loud object plays once when loaded and once when its parent is switched back on, which gives
// 70 twice. Clip 0 means no sound, and switching off plays nothing.
TEST_F(ViewHoldersTest, SoundPlaysOnEveryEnableUnlessNone) {
  std::vector<int> played;
  // Set before Load, because the first sound is played while the scene loads.
  MonoSound::play = [&](int clip) { played.push_back(clip); };
  engine::GameObject* root = Load(Obj("root", json::array(), json::array({
      Obj("loud", json::array({{{"type", "MonoSound"}, {"nameClip", 70}}})),
      Obj("quiet", json::array({{{"type", "MonoSound"}, {"nameClip", 0}}})),
  })));
  root->SetActive(false);
  root->SetActive(true);
  EXPECT_EQ(played, (std::vector<int>{70, 70}));
  // The hook captures the local vector by reference, so it must be cleared before that vector goes
  // out of scope.
  MonoSound::play = nullptr;
}

TEST_F(ViewHoldersTest, LetterByLetterTypesAfterItsTextIsSet) {
  json typer = {{"type", "MonoTxtLetterByLetter"}, {"timerDelayOutTxt", 0.5}, {"timerWaitChar", 0.05}};
  engine::GameObject* root = Load(Obj("bubble", json::array({{{"type", "TextMesh"}}, typer})));
  auto* txt = root->GetComponent<engine::TextMesh>();
  Frame(5);  // waits while the text is empty
  const std::string full = "Fé<b>";  // five characters, one of them two bytes
  txt->text = full;
  Frame();  // taken and cleared
  EXPECT_EQ(txt->text, "");
  int frames = 0;
  // The cap of 200 frames, about 3.1 s, turns typing that never finishes into a failed check
  // instead of an endless loop.
  while (txt->text != full && frames < 200) {
    Frame();
    ++frames;
  }
  const float seconds = frames * kHolderDt;
  // 0.7 s is the 0.5 s delay plus four gaps of 0.05 s between five characters. With the allowed
  // slack that means 44 to 49 frames.
  EXPECT_GE(seconds, 0.7f - kHolderDt);
  EXPECT_LE(seconds, 0.7f + 5 * kHolderDt);  // each wait ends on a frame boundary
  EXPECT_EQ(txt->text, full);
}

TEST_F(ViewHoldersTest, DisablingLetterByLetterStopsIt) {
  json typer = {{"type", "MonoTxtLetterByLetter"}, {"timerDelayOutTxt", 0.1}, {"timerWaitChar", 0.1}};
  engine::GameObject* root = Load(Obj("bubble", json::array({{{"type", "TextMesh"}}, typer})));
  auto* txt = root->GetComponent<engine::TextMesh>();
  auto* typing = root->GetComponent<MonoTxtLetterByLetter>();
  txt->text = "abcdefgh";
  // Half a second at 0.1 s a character is enough to start the text but not to finish its eight
  // letters.
  Frame(32);
  root->SetActive(false);
  const std::string partial = txt->text;
  EXPECT_GT(partial.size(), 0u);
  EXPECT_LT(partial.size(), 8u);
  EXPECT_FALSE(typing->Typing());
  root->SetActive(true);  // not restarted
  // About 1.56 s, long enough for all eight letters had the typing resumed.
  Frame(100);
  EXPECT_EQ(txt->text, partial);
}

// The look is taken from the loaded data, then spoiled in colour, visibility and scale; disabling
// the object has to bring back all three.
TEST_F(ViewHoldersTest, PooledObjectGetsItsLookBackWhenDisabled) {
  engine::GameObject* root = Load({{"name", "coin"},
                                   {"scale", 0.5},
                                   {"components", json::array({{{"type", "Sprite"}, {"color", "#ff0000"}},
                                                               {{"type", "MonoPulledSetToDefaultOnDisable"}}})}});
  auto* sr = root->GetComponent<engine::Sprite>();
  const engine::Color color = sr->color;
  sr->color = {0, 0, 0, 0};
  sr->enabled = false;
  root->transform.localScale = {0.01f, 0.01f, 1};
  root->SetActive(false);
  // The single number 0.5 in the data scales x and y, while z stays 1.
  EXPECT_TRUE(root->transform.localScale == (engine::Vec3{0.5f, 0.5f, 1}));
  EXPECT_TRUE(sr->color == color);
  EXPECT_TRUE(sr->enabled);
}

TEST_F(ViewHoldersTest, RandomCurvedPathLiesInsideTheThreeAreas) {
  json bounds = {{"type", "MonoMoveBoundsPos"}, {"boundsStart", "s"}, {"boundsMiddle", "m"}, {"boundsEnd", "e"}};
  // The position is the centre of the area. For e, a centre of -300, 900 and a size of 40 by 200
  // give a corner at -320, 800.
  auto area = [](const char* n, float x, float y, float w, float h) {
    json o = Picture(n, {{"size", {w, h}}});
    o["pos"] = {x, y};
    return o;
  };
  engine::GameObject* root =
      Load(Obj("fx", json::array({bounds}), json::array({area("s", 0, 0, 100, 50), area("m", 500, 500, 10, 10),
                                                         area("e", -300, 900, 40, 200)})));
  auto* mono = root->GetComponent<MonoMoveBoundsPos>();
  // The area sprites only mark places, so the holder hides them once loaded.
  EXPECT_FALSE(root->FindChild("s")->GetComponent<engine::Sprite>()->enabled);
  const engine::Rect expect[] = {{-50, -25, 100, 50}, {495, 495, 10, 10}, {-320, 800, 40, 200}};
  // A fixed state makes the 200 paths the same in each run and gives the draw count below a known
  // start.
  Rand::Set.state = 12345;
  for (int i = 0; i < 200; ++i) {
    Float3x3 p = Utils::GetRandomMoveFloat3x3(*mono);
    for (int k = 0; k < 3; ++k) {
      const engine::Rect& r = expect[k];
      EXPECT_GE(p[k].x, r.x);
      // The upper edge is excluded: x in the first area may be -50 but never 50.
      EXPECT_LT(p[k].x, r.x + r.w);
      EXPECT_GE(p[k].y, r.y);
      EXPECT_LT(p[k].y, r.y + r.h);
      EXPECT_EQ(p[k].z, 0.0f);
    }
  }
  // Replays 1200 raw draws on a separate generator. Equal states mean each path uses x and y for
  // three points and nothing more; an extra draw would shift all later random values.
  EXPECT_EQ(Rand::Set.state, [] {
    RandomGenerator g;
    g.state = 12345;
    for (int i = 0; i < 200 * 6; ++i) g.NextRaw();
    return g.state;
  }());  // six draws a path
}

}  // namespace

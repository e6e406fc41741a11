/*
 * Checks how the single-instance bases find, cache and lose their object as scenes come and go,
 * and how the scene manager queues removals. The small classes declared here are registered by
 * name where a JSON scene has to create them; tests then reach them through Instance, Existing or
 * the cached single reference. The scene manager is shared by the whole process, so TearDown
 * unloads everything to keep one test's objects out of the next.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/identity.h"
#include "engine/scene.h"
#include "framework/actor_bases.h"

using engine::SceneManager;

namespace {

class ActorTestMachine : public ParentActorAI<ActorTestMachine> {
 public:
  void Setup() override {
    // The base Setup runs first, since cAI is dereferenced on the next line. The one behaviour
    // added there is the count of 1 the first test expects.
    ParentActorAI::Setup();
    UtilsProcessor::AddBehaviour(*cAI, MakeBehaviour(EnumAI::Starter, [](Entity, Entity, BehAction) -> Routine { co_return; }));
  }
};
TARVELLE_REGISTER_COMPONENT(ActorTestMachine);

class ActorTestSingle : public SingleActor<ActorTestSingle> {};
TARVELLE_REGISTER_COMPONENT(ActorTestSingle);

// Each singleton test has its own type, because what a type remembers lasts past the test:
// TestWeather stays absent once destroyed. Only TestWind is registered, as it is the one created
// from scene data.
class TestWeather : public Singleton<TestWeather> {};
class TestWind : public Singleton<TestWind> {};
TARVELLE_REGISTER_COMPONENT(TestWind);
class TestRacer : public Singleton<TestRacer> {};

class LayerTestSingle : public Core::SingleLayer<LayerTestSingle> {};
TARVELLE_REGISTER_LAYER(LayerTestSingle);

// SceneWith("TestWind") gives layer "Layer" and an objects array with one entry, "holder", whose
// components array holds one entry of type "TestWind".
nlohmann::json SceneWith(const std::string& component, const std::string& layer = "Layer") {
  return {{"layer", layer}, {"objects", {{{"name", "holder"}, {"components", {{{"type", component}}}}}}}};
}

struct ActorBases : ::testing::Test {
  void TearDown() override { SceneManager::Get().UnloadAll(); }
};

}  // namespace

TEST_F(ActorBases, InstanceIsFoundCachedAndReFoundAfterAReload) {
  auto& sm = SceneManager::Get();
  EXPECT_EQ(ActorTestMachine::Instance(), nullptr);
  sm.LoadFromData("A", SceneWith("ActorTestMachine"));
  ActorTestMachine* first = ActorTestMachine::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->cAI, nullptr);
  EXPECT_EQ(first->cAI->arrBeh.size(), 1u);
  EXPECT_EQ(ActorTestMachine::Instance(), first);

  sm.UnloadNow("A");
  // Reads the cached reference itself before Instance gets a chance to search again.
  EXPECT_EQ(ActorTestMachine::single.Get(), nullptr) << "a destroyed instance reads as absent";
  EXPECT_EQ(ActorTestMachine::Instance(), nullptr);
  sm.LoadFromData("A", SceneWith("ActorTestMachine"));
  ActorTestMachine* second = ActorTestMachine::Instance();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(engine::World::Get().IsAlive(second->entity));
}

TEST_F(ActorBases, InactiveObjectsAreNotFound) {
  auto& sm = SceneManager::Get();
  nlohmann::json data = SceneWith("ActorTestSingle");
  // The array has a single entry, so this is the holder. It is loaded but inactive, and later
  // becomes roots[0].
  data["objects"][0]["active"] = false;
  sm.LoadFromData("B", data);
  EXPECT_EQ(ActorTestSingle::Instance(), nullptr);
  sm.Find("B")->roots[0]->SetActive(true);
  // The earlier null must not be remembered: the same object is found once it is active.
  EXPECT_NE(ActorTestSingle::Instance(), nullptr);
}

TEST_F(ActorBases, SingletonIsCreatedOnceAndAbsentForGoodAfterDestruction) {
  TestWeather* w = TestWeather::Instance();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->gameObject->name, "(singleton) TestWeather");
  EXPECT_EQ(TestWeather::Instance(), w);
  SceneManager::Get().Destroy(w->gameObject);
  // Destroy alone leaves the object waiting for the flush, so both calls are needed before the
  // lookup is checked.
  SceneManager::Get().FlushDestroyed();
  EXPECT_EQ(TestWeather::Instance(), nullptr);
}

// A singleton placed in a scene leaves with its scene; the scene loaded next
// brings the one the lookup finds (an island reloaded at every screen change).
TEST_F(ActorBases, SingletonInASceneIsFoundAgainAfterItsSceneReloads) {
  auto& sm = SceneManager::Get();
  sm.LoadFromData("W", SceneWith("TestWind"));
  TestWind* first = TestWind::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->gameObject->name, "holder") << "the scene's, not a created one";
  sm.UnloadNow("W");
  // Existing is used because Instance could create an object here, and the reload would then no
  // longer be what brings the singleton back.
  EXPECT_EQ(TestWind::Existing(), nullptr) << "nothing loaded, nothing created";
  sm.LoadFromData("W", SceneWith("TestWind"));
  TestWind* second = TestWind::Existing();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(TestWind::Instance(), second);
  // A count of one shows that no created instance stands beside the scene's.
  EXPECT_EQ(sm.CountOf<TestWind>(), 1u);
}

// Lookups from several threads at once create one instance between them.
TEST_F(ActorBases, SingletonLookupsRacingCreateOneInstance) {
  constexpr int kThreads = 8;
  // Each thread writes only its own slot and the slots are read after the joins, so the vector
  // needs no lock.
  std::vector<TestRacer*> got(kThreads, nullptr);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      got[i] = TestRacer::Instance();
    });
  // Releases the waiting threads together, so that their first lookups overlap.
  go = true;
  for (auto& t : threads) t.join();
  // Checked first, since eight nulls would also pass the equality loop.
  ASSERT_NE(got[0], nullptr);
  for (TestRacer* t : got) EXPECT_EQ(t, got[0]);
  EXPECT_EQ(SceneManager::Get().CountOf<TestRacer>(), 1u);
}

TEST_F(ActorBases, DestroyedSingleLayerReadsAsAbsent) {
  auto& sm = SceneManager::Get();
  sm.LoadFromData("L", {{"layer", "LayerTestSingle"}});
  LayerTestSingle* l = LayerTestSingle::Instance();
  ASSERT_NE(l, nullptr);
  sm.UnloadNow("L");
  EXPECT_EQ(LayerTestSingle::single.Get(), nullptr);
  EXPECT_EQ(LayerTestSingle::Instance(), nullptr);
}

TEST_F(ActorBases, RegistryEntriesAndListsDropDeadObjects) {
  auto& sm = SceneManager::Get();
  sm.LoadFromData("R", SceneWith("ActorTestSingle"));
  auto* single = ActorTestSingle::Instance();
  // The list, the reference and the layer reference are all taken while the scene is loaded; after
  // the unload each must report the loss by itself. The raw pointer must not be used from then on.
  RefList<ActorTestSingle> list;
  list.Add(single);
  engine::Ref<ActorTestSingle> entry = single;
  engine::LayerRef<> layer = sm.Find("R")->layer.get();
  EXPECT_EQ(list.Count(), 1u);
  sm.UnloadNow("R");
  EXPECT_EQ(entry.Get(), nullptr);
  EXPECT_FALSE(layer);
  int visited = 0;
  list.ForEach([&](ActorTestSingle*) { ++visited; });
  EXPECT_EQ(visited, 0);
  EXPECT_EQ(list.Count(), 0u);
}

TEST_F(ActorBases, SceneLoaderCompletesOperationsInALaterFrame) {
  auto& sm = SceneManager::Get();
  sm.LoadFromData("Base", {{"layer", "Layer"}});
  // A missing scene asset is never asked for here: only the queue is checked.
  sm.Remove("Nope");
  EXPECT_FALSE(sm.AnyPending()) << "removing a scene that is not loaded does nothing";
  sm.Remove("Base");
  // A second request for the same scene joins the first, so one operation is pending, and the
  // scene stays loaded until the queue is processed.
  sm.Remove("Base");
  EXPECT_EQ(sm.Pending().size(), 1u);
  EXPECT_TRUE(sm.IsLoaded("Base"));
  sm.ProcessPending();
  EXPECT_FALSE(sm.IsLoaded("Base"));
  EXPECT_TRUE(sm.AnyPending()) << "the clean-up after an unload stays pending a frame";
  // The first pass unloaded the scene; this one finishes the clean-up, which empties the queue.
  sm.ProcessPending();
  EXPECT_FALSE(sm.AnyPending());
}

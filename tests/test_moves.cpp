/*
 * Steps the move processors in fixed frames and checks where the objects stand and when the
 * callbacks run. A move starts when a helper, or the test itself, adds its component to an entity
 * bound to a game object. Each layer tick first lands the positions worked out in the frame before
 * and handles finished moves, then works out the next ones, so results show one frame late. The
 * fixture tests run once with inline jobs and once with workers and expect the same numbers from
 * both. The last three tests need no fixture and cover control points, thread packs and the
 * transform list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/jobs.h"
#include "engine/layer.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "framework/moves.h"
#include "framework/random.h"

namespace {

using engine::Entity;
using engine::Vec3;
using engine::World;

// A power of two, so adding up frames brings no rounding error: 0.5 s is exactly 32 frames and
// 0.25 s exactly 16. The exact frame numbers below rely on this.
constexpr float kMoveDt = 1.0f / 64.0f;

// The parameter tells whether jobs run inline (true) or on workers (false).
class MovesTest : public ::testing::TestWithParam<bool> {
 protected:
  // The job mode is chosen before the layer exists, so that every processor added later runs in
  // it.
  void SetUp() override {
    engine::Jobs::SetInline(GetParam());
    engine::SetStderrLevel(spdlog::level::off);
    layer = std::make_unique<engine::Layer>();
  }
  // The layer goes before the objects that its entities are bound to. The job mode and log level
  // are shared by the whole process, so they are put back for the other suites.
  void TearDown() override {
    layer.reset();
    objects.clear();
    engine::Jobs::SetInline(false);
    engine::SetStderrLevel(spdlog::level::info);
  }
  // One frame is a tick of the processors followed by a step of the routines, in that order.
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      layer->TickProcessors(kMoveDt);
      layer->StepRoutines();
    }
  }
  // An object and an entity of the test layer bound to it.
  Entity Mover(Vec3 at = {}) {
    auto o = std::make_shared<engine::GameObject>();
    o->transform.localPosition = at;
    // The list keeps the object alive; clearing or resetting its slot frees the object even while
    // the entity is still bound to it. Its index is the order of creation, which Obj(i) relies on.
    objects.push_back(o);
    Entity e = layer->CreateEntity();
    World::Get().Add<engine::ComponentObj>(e).obj = o;
    return e;
  }
  engine::GameObject& Obj(size_t i = 0) { return *objects[i]; }

  std::unique_ptr<engine::Layer> layer;
  std::vector<std::shared_ptr<engine::GameObject>> objects;
};

// 200 units in 0.5 s: 6.25 a frame. Started before frame 1, the move has
// covered k steps in frame k's tick; the job's position lands at the next
// tick, together with the completion callback of a finished move.
TEST_P(MovesTest, StraightMoveTrailsOneFrameAndCallsBackAsItsKindSays) {
  struct Case {
    bool secondKind;
    int callbacksAfter40;
  };
  // Complete in frame 32; callbacks from frame 33 on: 8 by frame 40, or once.
  const Case cases[] = {{false, 8}, {true, 1}};
  for (const auto& c : cases) {
    // Both kinds work on the same component, so each case gets a new layer with just one of them.
    layer = std::make_unique<engine::Layer>();
    objects.clear();
    if (c.secondKind) {
      layer->AddProcessor<ProcessorMoveBezierLine2>();
    } else {
      layer->AddProcessor<ProcessorMoveBezierLine>();
    }
    Entity e = Mover();
    // The frame counter is declared outside the loop so that the callback can note the frame it
    // runs in.
    int calls = 0, firstCallFrame = 0, frame = 0;
    ASSERT_TRUE(U::SetMoveBezierLine(e, {Vec3{0, 0, 0}, Vec3{200, 0, 0}}, 0.5f, false, TypeTween::Linear, [&] {
      if (++calls == 1) firstCallFrame = frame;
    }));
    for (frame = 1; frame <= 40; ++frame) {
      Frame();
      if (frame >= 2 && frame <= 33) {
        // Frame 2 shows the first step, 6.25, and frame 33 shows the 32nd, 32 * 6.25 = 200.
        EXPECT_FLOAT_EQ(Obj().Position().x, 6.25f * (frame - 1)) << frame;
      }
    }
    EXPECT_EQ(firstCallFrame, 33);
    EXPECT_EQ(calls, c.callbacksAfter40) << c.secondKind;
    EXPECT_EQ(Obj().Position().x, 200.0f);
    // The first kind leaves the finished component in place, which is why its callback repeats at
    // each tick; the second kind removes it after one call.
    EXPECT_EQ(World::Get().Has<ComponentMoveBezierLine>(e), !c.secondKind);
  }
}

TEST_P(MovesTest, FinishedStraightMoveStaysExactlyAtItsEnd) {
  layer->AddProcessor<ProcessorMoveBezierLine>();
  // Curves that overshoot, stop short, fall back or are undefined past 1.
  const TypeTween curves[] = {TypeTween::Linear,  TypeTween::OutCirc, TypeTween::OutExpo,   TypeTween::OutSine,
                              TypeTween::OutQuart, TypeTween::OutBounce, TypeTween::OutInCubic, TypeTween::InOutSine};
  std::vector<Entity> es;
  const Vec3 end{123.25f, -77.5f, 3.0f};
  for (TypeTween t : curves) {
    es.push_back(Mover());
    U::SetMoveBezierLine(es.back(), {Vec3{-10, 40, 0}, end}, 0.3f, false, t);
  }
  // 400 frames are 6.25 s, over twenty times the length of the move. A finished move stays in the
  // group and keeps being stepped, so the curve must not be followed past its end.
  Frame(400);  // far past t = 2, where OutCirc has no value
  for (size_t i = 0; i < es.size(); ++i) {
    Vec3 p = Obj(i).Position();
    // Compared exactly: the end point itself has to be written, as a value computed from the curve
    // could miss it by a rounding error.
    EXPECT_TRUE(p == end) << "curve " << static_cast<int>(curves[i]) << ": " << p.x << ", " << p.y << ", " << p.z;
  }
}

TEST_P(MovesTest, MoveOfNoLengthOrTimeCompletesAtOnceWithoutNaN) {
  layer->AddProcessor<ProcessorMoveBezierLine>();
  struct Case {
    Vec3 from, to;
    float time;
    int callsIn2Frames;  // no length: complete in the first tick; no time: after the first step
  };
  // The first case differs only in z and still counts as having no length, so it completes in tick
  // 1 and calls back in both ticks. The last has a length of 50 but no time: its first step
  // finishes it and the callback comes in tick 2.
  const Case cases[] = {
      {{5, 5, 0}, {5, 5, 9}, 1.0f, 2}, {{5, 5, 0}, {5, 5, 0}, 0.0f, 2}, {{0, 0, 0}, {50, 0, 0}, 0.0f, 1}};
  std::vector<int> calls(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    Entity e = Mover();
    // The index is captured by value because the callbacks run after this loop has ended.
    U::SetMoveBezierLine(e, {cases[i].from, cases[i].to}, cases[i].time, false, TypeTween::Linear, [&calls, i] { ++calls[i]; });
  }
  Frame(2);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(calls[i], cases[i].callsIn2Frames) << i;
    EXPECT_TRUE(Obj(i).Position() == cases[i].to) << i;
  }
}

// A move restarted between ticks is checked by the very next completion pass,
// even when the job of the frame before saw nothing complete.
TEST_P(MovesTest, RestartedStraightMoveIsCheckedAtTheNextTick) {
  layer->AddProcessor<ProcessorMoveBezierLine>();
  struct Case {
    Vec3 to;
    float time;
    int callsAfterOneFrame;
  };
  // A move of no length is complete as soon as it is checked, so it calls back within one frame.
  // The other two first need a step, even the one with no time, and so stay silent in that frame.
  const Case cases[] = {{{5, 5, 0}, 10.0f, 1}, {{50, 5, 0}, 10.0f, 0}, {{50, 5, 0}, 0.0f, 0}};
  for (const auto& c : cases) {
    Entity e = Mover();
    ASSERT_TRUE(U::SetMoveBezierLine(e, {Vec3{0, 0, 0}, Vec3{100, 0, 0}}, 10.0f, false, TypeTween::Linear));
    // Three frames of a ten-second move leave it far from complete, which sets up the state in
    // which the pass has nothing to finish.
    Frame(3);
    int calls = 0;
    ASSERT_TRUE(U::SetMoveBezierLine(e, {Vec3{5, 5, 0}, c.to}, c.time, false, TypeTween::Linear, [&calls] { ++calls; }));
    Frame();
    EXPECT_EQ(calls, c.callsAfterOneFrame) << c.to.x << " in " << c.time;
    // The move still holds a callback that refers to this round's counter, so it is removed before
    // the counter goes out of scope.
    World::Get().Remove<ComponentMoveBezierLine>(e);
  }
}

TEST_P(MovesTest, CallbackChainsTheNextLegOnlyWithTheFirstKind) {
  for (bool second : {false, true}) {
    layer = std::make_unique<engine::Layer>();
    objects.clear();
    if (second) {
      layer->AddProcessor<ProcessorMoveBezierLine2>();
    } else {
      layer->AddProcessor<ProcessorMoveBezierLine>();
    }
    Entity e = Mover();
    int legs = 0;
    // The callback starts the next leg on the same entity, which reuses the component being
    // finished. The first kind lets that new move run; the second removes the component after the
    // callback and the new leg with it.
    U::SetMoveBezierLine(e, {Vec3{0, 0, 0}, Vec3{64, 0, 0}}, 0.25f, false, TypeTween::Linear, [&, e] {
      ++legs;
      U::SetMoveBezierLine(e, {Vec3{64, 0, 0}, Vec3{64, 64, 0}}, 0.25f, false, TypeTween::Linear, [&, e] {
        ++legs;
        // The first kind would call back at each later tick, so the last leg ends itself; without
        // this, legs would go on past 2.
        World::Get().Remove<ComponentMoveBezierLine>(e);
      });
    });
    // Each leg takes 16 frames, so 60 leave ample time for both.
    Frame(60);
    Vec3 p = Obj().Position();
    if (!second) {
      EXPECT_EQ(legs, 2);
      EXPECT_TRUE(p == (Vec3{64, 64, 0}));
    } else {
      EXPECT_EQ(legs, 1);  // the restarted move is removed right after the callback
      EXPECT_TRUE(p == (Vec3{64, 0, 0}));
    }
    EXPECT_FALSE(World::Get().Has<ComponentMoveBezierLine>(e));
  }
}

TEST_P(MovesTest, LocalMoveWritesTheLocalPosition) {
  layer->AddProcessor<ProcessorMoveBezierLine>();
  auto parent = std::make_shared<engine::GameObject>();
  parent->transform.localPosition = {1000, 500, 0};
  parent->transform.localScale = {2, 2, 1};
  Entity e = Mover();
  // The false argument keeps the local position as it is instead of holding the world position.
  Obj().SetParent(parent.get(), false);
  U::SetMoveBezierLine(e, {Vec3{0, 0, 0}, Vec3{10, 20, 0}}, 0.1f, true, TypeTween::Linear);
  Frame(20);
  EXPECT_TRUE(Obj().transform.localPosition == (Vec3{10, 20, 0}));
  // The parent's scale and position apply to the local end point: 1000 + 2 * 10 = 1020 and 500 + 2
  // * 20 = 540.
  EXPECT_TRUE(Obj().Position() == (Vec3{1020, 540, 0}));
  // The mover outlives this test body in the fixture's list, so it is detached while its parent
  // still exists.
  Obj().SetParent(nullptr, false);
}

TEST_P(MovesTest, DestroyedObjectOrReleasedEntityStopsTheMoveQuietly) {
  layer->AddProcessor<ProcessorMoveBezierLine>();
  layer->AddProcessor<ProcessorMoveBezierKromlijn>();
  Entity straight = Mover(), curved = Mover(), gone = Mover();
  int straightCalls = 0, curvedCalls = 0, goneCalls = 0;
  U::SetMoveBezierLine(straight, {Vec3{0, 0, 0}, Vec3{100, 0, 0}}, 0.2f, false, TypeTween::Linear,
                       [&] { ++straightCalls; });
  UtilsComponent::SetMoveBezierKromlijn(curved, {Vec3{0, 0, 0}, Vec3{50, 50, 0}, Vec3{100, 0, 0}}, 0.2f,
                                        TypeTween::Linear, [&] { ++curvedCalls; });
  U::SetMoveBezierLine(gone, {Vec3{0, 0, 0}, Vec3{100, 0, 0}}, 0.2f, false, TypeTween::Linear, [&] { ++goneCalls; });
  // The moves last 0.2 s, nearly 13 frames, so after three frames all of them are under way.
  Frame(3);
  engine::SceneManager::Get().Destroy(&Obj(0));
  engine::SceneManager::Get().Destroy(&Obj(1));
  World::Get().Release(gone);
  Frame(30);
  // The moves of gone objects run out without touching anything; a released
  // entity leaves the group with no callback.
  EXPECT_GT(straightCalls, 0);
  EXPECT_EQ(curvedCalls, 1);
  EXPECT_EQ(goneCalls, 0);
  EXPECT_FALSE(World::Get().Has<ComponentMoveBezierLine>(gone));
  // Only the entity was released; its object still exists and stays where the move left it.
  EXPECT_LT(Obj(2).Position().x, 100.0f);
}

TEST_P(MovesTest, CurvedMoveEndsOnceAtItsEndPoint) {
  layer->AddProcessor<ProcessorMoveBezierKromlijn>();
  Entity e = Mover();
  int calls = 0, frame = 0, callFrame = 0;
  UtilsComponent::SetMoveBezierKromlijn(e, {Vec3{0, 0, 0}, Vec3{50, 100, 0}, Vec3{100, 0, 0}}, 0.5f, TypeTween::Linear,
                                        [&] {
                                          ++calls;
                                          callFrame = frame;
                                        });
  for (frame = 1; frame <= 60; ++frame) {
    Frame();
    // Sixteen steps have landed by now, 0.25 s of 0.5 s. The three points then weigh 0.25, 0.5 and
    // 0.25, so y is 0.5 * 100 = 50.
    if (frame == 17) {
      // Half way (w = 0.5, landed one frame late): the curve's apex, 50 high.
      EXPECT_FLOAT_EQ(Obj().Position().x, 50.0f);
      EXPECT_FLOAT_EQ(Obj().Position().y, 50.0f);
    }
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(callFrame, 33);
  EXPECT_TRUE(Obj().Position() == (Vec3{100, 0, 0}));  // not pulled to the origin afterwards
  EXPECT_FALSE(World::Get().Has<ComponentMoveBezierLineKromlijn>(e));
}

// The curved mover runs each move in its slot and brings the component up to
// date only when it reads it: a change to the group mid-way must not put any
// other move back, whether a move joins, leaves, its entity goes or its object
// is freed.
TEST_P(MovesTest, CurvedMovesKeepTheirProgressThroughChangesToTheGroup) {
  enum class Change { None, Join, Remove, Release, FreeObject };
  // The unchanged group must come first, since its positions are the measure for all later rounds.
  const Change changes[] = {Change::None, Change::Join, Change::Remove, Change::Release, Change::FreeObject};
  const Float3x3 path{Vec3{0, 0, 0}, Vec3{50, 100, 0}, Vec3{100, 0, 0}};
  std::vector<Vec3> lone;  // the watched move's positions in a group that never changes
  for (Change change : changes) {
    SCOPED_TRACE(static_cast<int>(change));
    layer = std::make_unique<engine::Layer>();
    objects.clear();
    layer->AddProcessor<ProcessorMoveBezierKromlijn>();
    // The order of creation gives the watched mover object 0 and the other one object 1, the slot
    // that FreeObject resets.
    Entity watched = Mover(), other = Mover(), late = Mover();
    int watchedCalls = 0, otherCalls = 0;
    ASSERT_TRUE(UtilsComponent::SetMoveBezierKromlijn(watched, path, 0.5f, TypeTween::Linear, [&] { ++watchedCalls; }));
    ASSERT_TRUE(UtilsComponent::SetMoveBezierKromlijn(other, path, 0.25f, TypeTween::Linear, [&] { ++otherCalls; }));
    std::vector<Vec3> seen;
    for (int frame = 1; frame <= 40; ++frame) {
      // Eight frames have run. The other move needs 16 and the watched one 32, so the change meets
      // both of them mid-way.
      if (frame == 9) {
        switch (change) {
          case Change::None: break;
          case Change::Join: UtilsComponent::SetMoveBezierKromlijn(late, path, 0.5f, TypeTween::Linear); break;
          case Change::Remove: World::Get().Remove<ComponentMoveBezierLineKromlijn>(other); break;
          case Change::Release: World::Get().Release(other); break;
          // The slot is emptied but not erased, so the indexes of the other objects stay valid.
          case Change::FreeObject: objects[1].reset(); break;
        }
      }
      Frame();
      seen.push_back(Obj(0).Position());
    }
    if (change == Change::None) lone = seen;
    else EXPECT_EQ(seen, lone);
    EXPECT_EQ(watchedCalls, 1);
    // A freed object leaves its move to run out; a removed or released one ends it quietly.
    EXPECT_EQ(otherCalls, change == Change::Remove || change == Change::Release ? 0 : 1);
  }
}

TEST_P(MovesTest, FollowerKeepsItsOffsetUntilItsLeaderDies) {
  layer->AddProcessor<ProcessingJobsMoveKeepingDistance>();
  Entity leader = Mover({10, 0, 0});
  Entity follower = Mover();
  int calls = 0;
  auto& f = World::Get().Add<ComponentMoveKeepingDistance>(follower);
  f.alphaEnt = leader;
  f.distance = {5, 5, 0};
  f.callBack = [&] { ++calls; };
  // The first frame samples the leader and the second lands the result: 10 + 5 = 15 and 0 + 5 = 5.
  Frame(2);
  EXPECT_TRUE(Obj(1).Position() == (Vec3{15, 5, 0}));
  Obj(0).transform.localPosition = {100, 200, 0};
  Frame();
  EXPECT_TRUE(Obj(1).Position() == (Vec3{15, 5, 0}));  // sampled now, lands next tick
  Frame();
  EXPECT_TRUE(Obj(1).Position() == (Vec3{105, 205, 0}));
  // Releasing the leader's entity is what ends the following: the callback runs once, the
  // component goes and the follower keeps its last place.
  World::Get().Release(leader);
  Frame(5);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(World::Get().Has<ComponentMoveKeepingDistance>(follower));
  EXPECT_TRUE(Obj(1).Position() == (Vec3{105, 205, 0}));
}

TEST_P(MovesTest, PastTheLimitANewMoveIsRefused) {
  auto& straight = layer->AddProcessor<ProcessorMoveBezierLine>();
  auto& follow = layer->AddProcessor<ProcessingJobsMoveKeepingDistance>();
  Entity leader = Mover();
  // At 100 s each, none of these moves ends during the test, so no place in the group becomes
  // free.
  for (size_t i = 0; i < MoverBase::kCapacity; ++i)
    ASSERT_TRUE(U::SetMoveBezierLine(Mover(), {Vec3{0, 0, 0}, Vec3{1000, 0, 0}}, 100.0f, false, TypeTween::Linear));
  Entity late = Mover();
  EXPECT_FALSE(U::SetMoveBezierLine(late, {Vec3{0, 0, 0}, Vec3{1, 0, 0}}, 1.0f, false, TypeTween::Linear));
  // A refused start must not leave a component behind, or the entity would look as if it were
  // moving.
  EXPECT_FALSE(World::Get().Has<ComponentMoveBezierLine>(late));
  // Followers are started by adding the component: the overflow is refused at join.
  std::vector<Entity> followers;
  // The loop runs one past the capacity, so exactly one follower, the last, finds no place. It
  // loses its component and is counted by Refused.
  for (size_t i = 0; i <= MoverBase::kCapacity; ++i) {
    followers.push_back(Mover());
    World::Get().Add<ComponentMoveKeepingDistance>(followers.back()).alphaEnt = leader;
  }
  Frame(3);
  EXPECT_EQ(straight.source.size(), MoverBase::kCapacity);
  EXPECT_EQ(follow.source.size(), MoverBase::kCapacity);
  EXPECT_EQ(follow.Refused(), 1u);
  EXPECT_FALSE(World::Get().Has<ComponentMoveKeepingDistance>(followers.back()));
  // The leader is object 0, so this index is the last straight mover that was accepted. After
  // three frames two steps have landed: 1000 * 2 / 64 / 100 = 0.3125.
  EXPECT_FLOAT_EQ(Obj(MoverBase::kCapacity).Position().x, 1000.0f * 2 * kMoveDt / 100.0f);
}

INSTANTIATE_TEST_SUITE_P(Jobs, MovesTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Inline" : "Workers"; });

TEST(MoveControlPoints, SideOfTheChordFollowsTheGeneratorState) {
  struct Case {
    uint32_t state;
    float multiR;
    bool viaGetSidePos;
    float y;
  };
  // The chord is 100 long. GetSidePos puts the point half of that, 50, to one side of the middle,
  // and CenterSidePos2 with 0.5 puts it 25 away. States 7 and 8 draw opposite sides.
  const Case cases[] = {
      {7, 1.0f, true, 50.0f}, {8, 1.0f, true, -50.0f}, {7, 0.5f, false, 25.0f}, {8, 0.5f, false, -25.0f}};
  for (const auto& c : cases) {
    Rand::Set.state = c.state;
    Vec3 p = c.viaGetSidePos ? UtilsComponent::GetSidePos({Vec3{0, 0, 4}, Vec3{}, Vec3{100, 0, 0}})
                             : UtilsComponent::CenterSidePos2({0, 0, 4}, {100, 0, 0}, c.multiR);
    EXPECT_NEAR(p.x, 50.0f, 1e-4f);
    EXPECT_NEAR(p.y, c.y, 1e-4f);
    // The height comes from the start point, 4, and not from the middle between 4 and 0.
    EXPECT_EQ(p.z, 4.0f);
    // Drawing more than once would shift every later random number.
    EXPECT_EQ(Rand::Set.state, RandomGenerator::Step(c.state));  // one step drawn
  }
}

TEST(MoveThreadPack, EmptyPackLosesItsComponent) {
  engine::Layer layer;
  layer.AddProcessor<ProcessorJobsThreadPackGO>();
  EXPECT_TRUE(ComponentJobsThreadPackGO{}.ThreadPackIsEmpty());
  Entity member = layer.CreateEntity();
  Entity pack = layer.CreateEntity();
  // One live member is enough to keep the pack; the empty entity beside it does not count.
  World::Get().Add<ComponentJobsThreadPackGO>(pack).ents = {member, Entity{}};
  layer.TickProcessors(kMoveDt);
  EXPECT_TRUE(World::Get().Has<ComponentJobsThreadPackGO>(pack));
  World::Get().Release(member);
  layer.TickProcessors(kMoveDt);
  EXPECT_FALSE(World::Get().Has<ComponentJobsThreadPackGO>(pack));
  // Only the component goes, while the entity that carried it lives on.
  EXPECT_TRUE(World::Get().IsAlive(pack));
}

TEST(MoveArrTransform, ListOperations) {
  auto a = std::make_shared<engine::GameObject>();
  auto b = std::make_shared<engine::GameObject>();
  auto c = std::make_shared<engine::GameObject>();
  a->name = "a";
  b->name = "b";
  c->name = "c";
  ArrTransform list(0);
  EXPECT_EQ(list.Capacity(), 5u);
  for (int i = 0; i < 3; ++i) list.Add(std::vector<engine::GameObject*>{a.get(), b.get()});
  list.Add(c.get());
  EXPECT_EQ(list.length, 7u);
  // The seventh item no longer fits the starting room of five, so the list has grown to ten.
  EXPECT_EQ(list.Capacity(), 10u);
  EXPECT_TRUE(list.Remove(b.get()));
  // Remove takes out only the first match: a b a b a b c becomes a a b a b c.
  EXPECT_EQ(list.ToString(), "len: 6 | a a b a b c");
  // The copy is sized to its content plus one, 6 + 1, and does not take over the room for ten.
  EXPECT_EQ(ArrTransform(list).Capacity(), 7u);
  std::string back;
  list.ForEachBackwards([&](const ArrTransform::Item& it) { back += it.lock()->name; });
  EXPECT_EQ(back, "cbabaa");
  c.reset();
  // The list does not own its objects. The slot of a freed one stays, so later indexes do not
  // shift and the array below still has six items.
  EXPECT_EQ(list[5], nullptr);  // a destroyed object reads as absent
  EXPECT_EQ(list.ToArray().size(), 6u);
}

}  // namespace

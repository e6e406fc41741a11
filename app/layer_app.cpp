/*
 * Brings up the root layer: it publishes the instance, seeds the shared random generator, adds the
 * processors and classifies the screen from the engine's current size.
 */
#include "app/layer_app.h"

#include <random>

#include "engine/engine.h"
#include "engine/scene.h"
#include "framework/animator.h"
#include "framework/ballistic.h"
#include "framework/behaviour.h"
#include "framework/marks.h"
#include "framework/moves.h"
#include "framework/random.h"
#include "framework/segments.h"
#include "framework/sprite_sequences.h"
#include "framework/tween.h"

TARVELLE_REGISTER_LAYER(LayerApp);

uint32_t LayerApp::SeedState(uint32_t a) { return RandomGenerator::Step(a); }

CameraScreenSizeType LayerApp::ScreenSizeType(int w, int h) {
  return ConstScreenSizeY::Classify(w, h);
}

void LayerApp::Setup() {
  inst = this;
  uint32_t a;
  // A seed from the options makes the random sequence repeatable. Otherwise the start value is
  // drawn from 1 to 99999; 0 is left out because a xorshift step turns 0 into 0 again.
  if (auto seed = engine::Engine::Get().Options().seed) {
    a = *seed;
  } else {
    std::random_device rd;
    a = std::uniform_int_distribution<uint32_t>(1, 99999)(rd);
  }
  Rand::Set.state = SeedState(a);
  // Enum keys hash by value everywhere already; the physics engine here has no
  // collision-callback objects to reuse.
  collectAnim::setup();
  AddProcessor<ProcessorMarks>();
  AddProcessor<ProcessorAnimator>();
  AddProcessor<ProcessorTween>();
  AddProcessor<ProcessorAI>();
  HelperBuffers::RegisterPools(*this);
  AddProcessor<ProcessorBuffers>();
  AddProcessor<ProcessorMoveBallistic>();
  AddProcessor<ProcessorMoveBezierKromlijn>();
  AddProcessor<ProcessorMoveBezierLine>();
  auto& e = engine::Engine::Get();
  screenSizeType = ScreenSizeType(e.screenWidth, e.screenHeight);
}

void LayerApp::OnLayerDestroy() {
  // The check keeps a late teardown from clearing the pointer of a layer that has since taken
  // over.
  if (inst == this) inst = nullptr;
}

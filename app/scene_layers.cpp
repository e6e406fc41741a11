#include "app/scene_layers.h"

#include "app/identity.h"
#include "engine/physics.h"
#include "engine/scene.h"
#include "framework/ballistic.h"
#include "framework/behaviour.h"
#include "framework/core_behaviour.h"
#include "framework/core_ui_queue.h"
#include "framework/marks.h"
#include "framework/moves.h"

TARVELLE_REGISTER_LAYER(LayerSaveComponent);
TARVELLE_REGISTER_LAYER(LayerBackEnd);
TARVELLE_REGISTER_LAYER(LayerCameraMain);
TARVELLE_REGISTER_LAYER(LayerSwitchingScreens);
TARVELLE_REGISTER_LAYER(LayerGame);
TARVELLE_REGISTER_LAYER(LayerExamplesUI);

void LayerSaveComponent::Setup() { AddProcessor<Core::ProcessorAI>(); }

void LayerBackEnd::Setup() { AddProcessor<ProcessorAI>(); }

void LayerGame::Setup() {
  inst = this;
  IDentity::layerGame = this;
  IDentity::listActorHouseEnemy.Clear();
  AddProcessor<ProcessorAI>();
  AddProcessor<ProcessorMoveBezierLine>();
  AddProcessor<ProcessorMoveBezierKromlijn>();
  AddProcessor<ProcessorMoveBallistic>();
  AddProcessor<Core::ProcessorFlags>();
  AddProcessor<Core::ProcessorAI>();
  AddProcessor<Core::ProcessorUI>();
  // Cannon balls meet the houses here: after the movers, every frame.
  AddProcessor<engine::ProcessorPhysicsStep>();
}

// The second machine's demo screen: flags, behaviour, then the UI queue last,
// so it dispatches after the frame's other ticks.
void LayerExamplesUI::Setup() {
  single = this;
  AddProcessor<Core::ProcessorFlags>();
  AddProcessor<Core::ProcessorAI>();
  AddProcessor<Core::ProcessorUI>();
}

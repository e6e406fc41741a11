#include "app/scene_layers.h"

#include "app/identity.h"
#include "app/save_records.h"
#include "engine/physics.h"
#include "engine/scene.h"
#include "framework/ballistic.h"
#include "framework/behaviour.h"
#include "framework/core_behaviour.h"
#include "framework/core_ui_queue.h"
#include "framework/marks.h"
#include "framework/moves.h"
#include "slots/reels.h"

TARVELLE_REGISTER_LAYER(LayerSaveComponent);
TARVELLE_REGISTER_LAYER(LayerBackEnd);
TARVELLE_REGISTER_LAYER(LayerCameraMain);
TARVELLE_REGISTER_LAYER(LayerSwitchingScreens);
TARVELLE_REGISTER_LAYER(LayerGame);
TARVELLE_REGISTER_LAYER(LayerTileMap);
TARVELLE_REGISTER_LAYER(LayerSlotsMachine);
TARVELLE_REGISTER_LAYER(LayerSlotsMachineGold);
TARVELLE_REGISTER_LAYER(LayerMap);
TARVELLE_REGISTER_LAYER(LayerLeaderBoard);
TARVELLE_REGISTER_LAYER(LayerCharacters);
TARVELLE_REGISTER_LAYER(LayerTooltip);
TARVELLE_REGISTER_LAYER(LayerEvent);
TARVELLE_REGISTER_LAYER(LayerExamplesUI);

namespace {
// The processors the slot screens share.
void AddSlotProcessors(engine::Layer& l) {
  l.AddProcessor<ProcessorAI>();
  l.AddProcessor<ProcessorMoveBezierKromlijn>();
  l.AddProcessor<ProcessorMoveBezierLine>();
  l.AddProcessor<ProcessingJobsMoveKeepingDistance>();
  l.AddProcessor<ProcessorCreatorSlots>();
  l.AddProcessor<ProcessorCreatorController>();
  l.AddProcessor<ProcessorJobsThreadPackGO>();
}
// The tutorial and event overlays move pointers and panels.
void AddOverlayProcessors(engine::Layer& l) {
  l.AddProcessor<ProcessorAI>();
  l.AddProcessor<ProcessorMoveBezierKromlijn>();
  l.AddProcessor<ProcessorMoveBezierLine>();
  l.AddProcessor<ProcessingJobsMoveKeepingDistance>();
}
}  // namespace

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

void LayerTileMap::Setup() {
  inst = this;
  IDentity::onLayerTileMap = true;
  AddProcessor<ProcessorAI>();
}

void LayerTileMap::OnLayerDestroy() { IDentity::onLayerTileMap = false; }

void LayerSlotsMachine::Setup() {
  inst = this;
  IDentity::layerSlotsMachine = this;
  AddSlotProcessors(*this);
}

void LayerSlotsMachine::OnLayerDestroy() { inst = nullptr; }

void LayerSlotsMachineGold::Setup() {
  inst = this;
  IDentity::layerSlotsMachineGold = this;
  if (DataSaveSlotMachine::inst) DataSaveSlotMachine::inst->x3Rotation = 10;
  AddSlotProcessors(*this);
}

void LayerSlotsMachineGold::OnLayerDestroy() {
  inst = nullptr;
  if (DataSaveSlotMachine::inst) DataSaveSlotMachine::inst->x3Rotation = 1;
}

void LayerMap::Setup() {
  inst = this;
  AddProcessor<ProcessorAI>();
  AddProcessor<ProcessorMoveBezierLine2>();
}

void LayerLeaderBoard::Setup() { AddProcessor<ProcessorAI>(); }

namespace {
// The second machine's screens: flags, behaviour, then the UI queue last,
// so it dispatches after the frame's other ticks.
void AddCoreProcessors(engine::Layer& l) {
  l.AddProcessor<Core::ProcessorFlags>();
  l.AddProcessor<Core::ProcessorAI>();
  l.AddProcessor<Core::ProcessorUI>();
}
}  // namespace

void LayerCharacters::Setup() {
  AddCoreProcessors(*this);
  Core::CurrentLayerApp::DataUI = Core::EnumLayerUI::UI_Free;
}

void LayerExamplesUI::Setup() {
  single = this;
  AddCoreProcessors(*this);
}

void LayerTooltip::Setup() {
  inst = this;
  AddOverlayProcessors(*this);
}

void LayerEvent::Setup() {
  inst = this;
  AddOverlayProcessors(*this);
}

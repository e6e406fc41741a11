/*
 * Brings up the screens of the two slot machines. Each Setup publishes its layer through inst and
 * IDentity and adds the same set of processors, which among other things fill and stop the reels.
 * Destroying a layer clears its inst again.
 */
#include "slots/slot_layers.h"

#include "app/identity.h"
#include "engine/scene.h"
#include "framework/behaviour.h"
#include "framework/moves.h"
#include "slots/reels.h"
#include "slots/slot_records.h"

TARVELLE_REGISTER_LAYER(LayerSlotsMachine);
TARVELLE_REGISTER_LAYER(LayerSlotsMachineGold);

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
}  // namespace

void LayerSlotsMachine::Setup() {
  inst = this;
  IDentity::layerSlotsMachine = this;
  AddSlotProcessors(*this);
}

void LayerSlotsMachine::OnLayerDestroy() { inst = nullptr; }

void LayerSlotsMachineGold::Setup() {
  inst = this;
  IDentity::layerSlotsMachineGold = this;
  // Gold prizes multiply by x3Rotation, so the gold screen plays at 10 until OnLayerDestroy puts
  // it back to 1.
  if (DataSaveSlotMachine::inst) DataSaveSlotMachine::inst->x3Rotation = 10;
  AddSlotProcessors(*this);
}

void LayerSlotsMachineGold::OnLayerDestroy() {
  inst = nullptr;
  if (DataSaveSlotMachine::inst) DataSaveSlotMachine::inst->x3Rotation = 1;
}

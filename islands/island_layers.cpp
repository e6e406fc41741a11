#include "islands/island_layers.h"

#include "app/identity.h"
#include "engine/scene.h"
#include "framework/behaviour.h"
#include "framework/core_behaviour.h"
#include "framework/core_ui_queue.h"
#include "framework/marks.h"
#include "framework/moves.h"

TARVELLE_REGISTER_LAYER(LayerTileMap);
TARVELLE_REGISTER_LAYER(LayerMap);
TARVELLE_REGISTER_LAYER(LayerCharacters);

void LayerTileMap::Setup() {
  inst = this;
  IDentity::onLayerTileMap = true;
  AddProcessor<ProcessorAI>();
}

void LayerTileMap::OnLayerDestroy() { IDentity::onLayerTileMap = false; }

void LayerMap::Setup() {
  inst = this;
  AddProcessor<ProcessorAI>();
  AddProcessor<ProcessorMoveBezierLine2>();
}

// The second machine's screen: flags, behaviour, then the UI queue last, so it
// dispatches after the frame's other ticks.
void LayerCharacters::Setup() {
  AddProcessor<Core::ProcessorFlags>();
  AddProcessor<Core::ProcessorAI>();
  AddProcessor<Core::ProcessorUI>();
  Core::CurrentLayerApp::DataUI = Core::EnumLayerUI::UI_Free;
}

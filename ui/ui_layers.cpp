/*
 * Sets up the tutorial overlay's layer: Setup publishes it through inst, then adds the AI and
 * movement processors it runs.
 */
#include "ui/ui_layers.h"

#include "engine/scene.h"
#include "framework/behaviour.h"
#include "framework/moves.h"

TARVELLE_REGISTER_LAYER(LayerTooltip);

// The tutorial overlay moves pointers and panels.
void LayerTooltip::Setup() {
  inst = this;
  AddProcessor<ProcessorAI>();
  AddProcessor<ProcessorMoveBezierKromlijn>();
  AddProcessor<ProcessorMoveBezierLine>();
  AddProcessor<ProcessingJobsMoveKeepingDistance>();
}

/*
 * Registers the overlay's layer and, at setup, publishes it through inst and adds its AI and
 * movement processors.
 */
#include "shop/shop_layers.h"

#include "engine/scene.h"
#include "framework/behaviour.h"
#include "framework/moves.h"

TARVELLE_REGISTER_LAYER(LayerEvent);

// The event overlay moves pointers and panels.
void LayerEvent::Setup() {
  inst = this;
  AddProcessor<ProcessorAI>();
  AddProcessor<ProcessorMoveBezierKromlijn>();
  AddProcessor<ProcessorMoveBezierLine>();
  AddProcessor<ProcessingJobsMoveKeepingDistance>();
}

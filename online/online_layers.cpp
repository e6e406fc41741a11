/*
 * Registers the leaderboard layer and gives it one processor, ProcessorAI.
 */
#include "online/online_layers.h"

#include "engine/scene.h"
#include "framework/behaviour.h"

TARVELLE_REGISTER_LAYER(LayerLeaderBoard);

void LayerLeaderBoard::Setup() { AddProcessor<ProcessorAI>(); }

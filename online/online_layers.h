#pragma once
// The leaderboard screen's layer.
#include "engine/layer.h"

class LayerLeaderBoard : public engine::Layer {
 public:
  void Setup() override;
};

#pragma once
// The root scene's layer: process-wide set-up, once, before anything else.
#include "engine/layer.h"

enum class CameraScreenSizeType { to16on9 = 0, other = 1 };

class LayerApp : public engine::Layer {
 public:
  static inline LayerApp* inst = nullptr;
  static inline CameraScreenSizeType screenSizeType = CameraScreenSizeType::other;
  void Setup() override;
  void OnLayerDestroy() override;

  // w / 9 == h / 16 in integer division.
  static CameraScreenSizeType ScreenSizeType(int widthPx, int heightPx);
  // The generator's state from a seed integer: one xorshift step of it.
  static uint32_t SeedState(uint32_t a);
};

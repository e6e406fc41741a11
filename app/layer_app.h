#pragma once
// The root scene's layer: process-wide set-up, once, before anything else.
#include "engine/layer.h"
#include "framework/screen_fit.h"

class LayerApp : public engine::Layer {
 public:
  static inline LayerApp* inst = nullptr;
  // The screen fit's class under the root layer's name (one value, two names).
  static inline CameraScreenSizeType& screenSizeType = ConstScreenSizeY::cameraScreenSizeType;
  void Setup() override;
  void OnLayerDestroy() override;

  // w / 9 == h / 16 in integer division.
  static CameraScreenSizeType ScreenSizeType(int widthPx, int heightPx);
  // The generator's state from a seed integer: one xorshift step of it.
  static uint32_t SeedState(uint32_t a);
};

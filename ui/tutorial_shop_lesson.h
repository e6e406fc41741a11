#pragma once
// The tutorial's own shop panel ("tooltipUI_Shop"): its offers are free.
#include "engine/layer.h"

namespace TutorialShopPanel {
void Open(engine::Layer* layer);
bool IsOpen();
}  // namespace TutorialShopPanel

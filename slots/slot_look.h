#pragma once
// A symbol object carries two looks, one per machine: goList[0] and sprites
// 0 and 1 on the main machine, goList[1] and sprites 2 and 3 on the gold one.
#include "engine/object.h"

struct SlotLook {
  // The visible child of the machine's look (the first child when the
  // template lists none).
  static engine::GameObject* View(engine::GameObject* symbol, bool gold);
  // Shows the machine's look and hides the other.
  static void Show(engine::GameObject* symbol, bool gold);
  // The look's two sprites get the orders `order` and `order + 1`.
  static void SetOrders(engine::GameObject* symbol, bool gold, int order);
};

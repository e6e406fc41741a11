/*
 * Picks, shows and orders the main or the gold look of a symbol object through its MonoGo and
 * MonoPictures lists. A missing symbol or component is tolerated: View returns null or falls back,
 * the others do nothing.
 */
#include "slots/slot_look.h"

#include "engine/view.h"
#include "framework/view_holders.h"

engine::GameObject* SlotLook::View(engine::GameObject* symbol, bool gold) {
  if (!symbol) return nullptr;
  if (auto* mono = symbol->GetComponent<MonoGo>()) {
    const size_t i = gold ? 1 : 0;
    if (i < mono->goList.size() && mono->goList[i]) return mono->goList[i].Get();
    if (!mono->goList.empty() && mono->goList[0]) return mono->goList[0].Get();
  }
  return symbol->Children().empty() ? nullptr : symbol->Children()[0].get();
}

void SlotLook::Show(engine::GameObject* symbol, bool gold) {
  auto* mono = symbol ? symbol->GetComponent<MonoGo>() : nullptr;
  // A symbol with a single look keeps it, as hiding entry 0 would leave nothing to show on the
  // gold machine.
  if (!mono || mono->goList.size() < 2) return;
  if (auto* main = mono->goList[0].Get()) main->SetActive(!gold);
  if (auto* other = mono->goList[1].Get()) other->SetActive(gold);
}

void SlotLook::SetOrders(engine::GameObject* symbol, bool gold, int order) {
  auto* pics = symbol ? symbol->GetComponent<MonoPictures>() : nullptr;
  if (!pics) return;
  const size_t first = gold ? 2 : 0;
  for (size_t k = 0; k < 2; ++k)
    if (first + k < pics->sprites.size())
      if (engine::Sprite* s = pics->sprites[first + k].Get()) s->order = order + static_cast<int>(k);
}

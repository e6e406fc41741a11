/*
 * Gives the text name of a reel symbol, spelled as its enumerator.
 */
#include "app/outcome.h"

using Enums::TypeSlot;

std::string_view Enums::Name(TypeSlot type) {
  switch (type) {
    case TypeSlot::slotGreen: return "slotGreen";
    case TypeSlot::slotEnergy: return "slotEnergy";
    case TypeSlot::slotRook: return "slotRook";
    case TypeSlot::slotGoldBig: return "slotGoldBig";
    case TypeSlot::slotSword: return "slotSword";
    case TypeSlot::slotGold: return "slotGold";
    case TypeSlot::none: return "none";
  }
  // Reached by a value outside the enumeration, such as 7 cast to it.
  return "";
}

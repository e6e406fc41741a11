/*
 * Adds the flag through the tag store, using the global TagFlags.
 */
#include "framework/marks.h"

namespace Core {

void TagPendingInput(engine::Entity e) { Tags::Add(e, ::TagFlags::inputTryToEnable); }

}  // namespace Core

#pragma once
// What the lessons change in the game besides the step: the staged raid on the
// town hall, the clean-up at the end of the free run, and the places a lesson
// points at. Each change can run again after a restart without doubling.
#include <optional>
#include <string>

#include "engine/math.h"

#include "ui/const_staging.h"

namespace TutorialStaging {

// Takes the 100 gold and ruins the town hall once; adds the staged attack when
// the list lacks it (it is never saved as a plan).
void StageRaid();
// The staged attack back in the list while the town hall is still the staged ruin.
void EnsureStagedRaid();
// Every house of the home island whole, no attacks, step 25.
void CleanUp();
// "info_autoOn" from the remote sheet: 1, no sheet, or text that is no integer
// starts the island's info overlay; any other integer does not.
bool ParseInfoAutoOn(const std::optional<std::string>& text, bool sheetReceived);
bool InfoAutoOn();
// Ends a running raid cooldown, so that a restarted raid lesson can raid at once.
void ClearRaidCooldown();
// Where the first active object of that name stands (the cursor's target on
// this game's screens), or the fallback when none is loaded.
engine::Vec3 ObjectPosition(const std::string& name, engine::Vec3 fallback);

}  // namespace TutorialStaging

#pragma once
// The raid's signals between the boat, the enemy houses and the touch
// controller (SignalControlAttack lives with the touch controller).

// The cannon is ready again: houses re-arm their aim markers.
struct SignalOnReadyShot {};

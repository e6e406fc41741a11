#pragma once
#include "engine/frontend.h"

namespace engine {
// Runs the game in a portrait window until it is closed; returns the exit status.
int RunWindow(const CommandLine& cl);
}

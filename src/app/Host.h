// Runs the game on SDL: in a desktop window, or headless under the automation console.
#pragma once

#include "app/Options.h"

// Returns the process exit code.
int RunGame(const Options& options);

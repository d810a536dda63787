// Levels a rendered clip to its row of the loudness table.
#pragma once

#include <string>

#include "dsp.h"

namespace sg {

// Scales `s` so that its loudness meets the target of `clip`; throws when the clip has no target
// or would then peak above the table's ceiling (the target is too loud for that clip).
void levelToTarget(const std::string& clip, Samples& s, int rate);

// The loudness the table measures for `clip`: the loudest 50 ms, or the 95 % level of a loop.
double measuredLoudness(const std::string& clip, const Samples& s, int rate);

}  // namespace sg

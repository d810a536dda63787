// Standard input's lines under node, read by node's event loop instead of a blocking read, so the
// page's requests keep completing while the game waits for its next line. Browser build only
// (services/web).
#pragma once

#include <string>

namespace engine::web {

// What the next line is: here, not yet come, or past the end of the input.
enum class InputLine { Ready, Waiting, Ended };

// Starts reading standard input into a queue of lines; false where the runtime has none.
bool StartInputLines();
// The next whole line (without its '\n', bytes as they came) into `line` when it is Ready; the
// last line counts once the input ends, with or without a '\n'.
InputLine NextInputLine(std::string& line);
// Stops reading: node may end once nothing else waits.
void StopInputLines();

}  // namespace engine::web

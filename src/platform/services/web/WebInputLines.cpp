#include "platform/services/WebInputLines.h"

#include <emscripten.h>

// The lines are kept as bytes: a line that is not valid UTF-8 reaches the game as it came, to be
// refused there.
// clang-format off
EM_JS(int, grainfit_input_start, (void), {
    if (typeof process !== "object" || !process || !process.stdin) return 0;
    var input = Module.grainfitInput = {lines: [], pending: Buffer.alloc(0), ended: false, stream: process.stdin};
    var end = function() {
        if (input.ended) return;
        if (input.pending.length) input.lines.push(input.pending);
        input.pending = Buffer.alloc(0);
        input.ended = true;
    };
    input.stream.on("data", function(chunk) {
        if (input.ended) return;
        var bytes = Buffer.concat([input.pending, typeof chunk === "string" ? Buffer.from(chunk) : chunk]);
        var from = 0;
        for (var at; (at = bytes.indexOf(10, from)) >= 0; from = at + 1) input.lines.push(bytes.subarray(from, at));
        input.pending = Buffer.from(bytes.subarray(from));
    });
    input.stream.on("end", end);
    input.stream.on("close", end);
    // A broken input ends it, as a failed read ends the desktop's.
    input.stream.on("error", function(e) {
        err("Standard input failed: " + e.message);
        end();
    });
    return 1;
});

// The next line's length in bytes; -1 while none has come, -2 past the end.
EM_JS(int, grainfit_input_next, (void), {
    var input = Module.grainfitInput;
    if (!input) return -2;
    if (input.lines.length) return input.lines[0].length;
    return input.ended ? -2 : -1;
});

// Copies the next line to `to` (grainfit_input_next bytes) and drops it from the queue.
EM_JS(void, grainfit_input_take, (char* to), {
    var input = Module.grainfitInput;
    if (!input || !input.lines.length) return;
    HEAPU8.set(input.lines.shift(), to);
});

EM_JS(void, grainfit_input_stop, (void), {
    var input = Module.grainfitInput;
    if (!input) return;
    input.ended = true;
    input.lines = [];
    input.stream.removeAllListeners("data");
    input.stream.pause();
    if (typeof input.stream.unref === "function") input.stream.unref();
});
// clang-format on

namespace engine::web {

bool StartInputLines() {
    return grainfit_input_start() != 0;
}

InputLine NextInputLine(std::string& line) {
    const int length = grainfit_input_next();
    if (length == -1) return InputLine::Waiting;
    if (length < 0) return InputLine::Ended;
    line.assign(static_cast<std::size_t>(length), '\0');
    grainfit_input_take(line.data());
    return InputLine::Ready;
}

void StopInputLines() {
    grainfit_input_stop();
}

}  // namespace engine::web

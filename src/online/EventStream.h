// Reads a server-sent event stream (text/event-stream) as it arrives, piece by piece: "event:" and
// "data:" lines, an empty line ending each event. Every event is bounded; garbage ends the stream.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace VantroGame {

class EventStream {
  public:
    struct Event {
        std::string type;  // "put", "patch", "keep-alive", ...; "message" when none was named
        std::string data;  // its data lines joined by line breaks
    };
    // Return false to stop reading: Feed then stops too.
    using Sink = std::function<bool(const Event&)>;

    explicit EventStream(std::size_t maxEventBytes) : maxEventBytes(maxEventBytes) {}

    // Reads the next piece, handing each complete event to `sink`. False once the stream is
    // garbage (why in Error()) or the sink stopped it; every later call is false too.
    bool Feed(std::string_view piece, const Sink& sink);
    const std::string& Error() const { return error; }
    bool Ended() const { return ended; }

  private:
    bool Line(std::string_view line, const Sink& sink);
    bool Fail(std::string why);

    std::size_t maxEventBytes;
    std::string line;  // the line read so far
    Event event;
    bool hasData = false;
    bool afterCr = false;  // a "\r" ended the last line: a "\n" right after it is the same break
    bool ended = false;
    std::string error;
};

}  // namespace VantroGame

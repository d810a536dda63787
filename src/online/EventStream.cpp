/*
 * Splits incoming text into lines and lines into events, keeping the unfinished line and event
 * between calls, so a piece may break off anywhere. Feed gathers characters and passes each
 * finished line to Line, which fills the event and hands it to the sink at an empty line. A
 * failure or a refusing sink sets `ended`, and nothing is read after that.
 */
#include "online/EventStream.h"

namespace VantroGame {

bool EventStream::Fail(std::string why) {
    ended = true;
    error = std::move(why);
    return false;
}

bool EventStream::Feed(std::string_view piece, const Sink& sink) {
    if (ended) return false;
    for (char c : piece) {
        // Works across pieces too: a "\r" ending one piece and a "\n" opening the next make one
        // break, not an extra empty line that would end the event early.
        if (afterCr && c == '\n') {
            afterCr = false;
            continue;
        }
        afterCr = c == '\r';
        if (c == '\r' || c == '\n') {
            const std::string done = std::move(line);
            line.clear();
            if (!Line(done, sink)) return false;
            continue;
        }
        if (c == '\0') return Fail("the event stream holds a NUL byte");
        line += c;
        // Counts the unfinished line as well, so input without any line break cannot grow without
        // limit.
        if (line.size() + event.data.size() + event.type.size() > maxEventBytes)
            return Fail("an event is longer than " + std::to_string(maxEventBytes) + " bytes");
    }
    return true;
}

bool EventStream::Line(std::string_view text, const Sink& sink) {
    if (text.empty()) {
        // An event that has a name but no data lines is still delivered, with empty data.
        if (!hasData && event.type.empty()) return true;  // blank lines between events
        Event out = std::move(event);
        event = Event{};
        hasData = false;
        if (out.type.empty()) out.type = "message";
        if (!sink(out)) {
            ended = true;
            return false;
        }
        return true;
    }
    if (text.front() == ':') return true;  // a comment
    const std::size_t colon = text.find(':');
    const std::string_view field = text.substr(0, colon);
    std::string_view value =
        colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    // Removes one space at most: "data:  x" keeps the second.
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (field == "event") {
        event.type = std::string(value);
    } else if (field == "data") {
        // Tests the flag and not the text, so two empty data lines give one line break.
        if (hasData) event.data += '\n';
        event.data += value;
        hasData = true;
    } else if (field != "id" && field != "retry") {
        // Not an event stream at all (a page, a proxy's error): nothing more to read here.
        return Fail("the event stream holds a line that is no event field");
    }
    if (event.data.size() + event.type.size() > maxEventBytes)
        return Fail("an event is longer than " + std::to_string(maxEventBytes) + " bytes");
    return true;
}

}  // namespace VantroGame

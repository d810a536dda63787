// The headless automation console: one command per line in, one JSON object per line out.
#pragma once

#include <functional>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace engine {
class Engine;
class GameObject;
class TextField;
}  // namespace engine

class AutomationConsole {
public:
    using Screenshot = std::function<bool(const std::string& file, std::string& error)>;
    static constexpr double FRAME_SECONDS = 1.0 / 60.0;

    AutomationConsole(engine::Engine& engine, Screenshot screenshot);
    // Runs every line of `in`; stops at "quit", at the end of the input or when the game quits.
    void Run(std::istream& in, std::ostream& out);
    // Runs one line and prints its answer, if it has one, on its own line of `out`.
    void RunLine(const std::string& line, std::ostream& out);
    // One line's answer; null for blank and comment lines. A line that is not valid UTF-8 is refused.
    nlohmann::ordered_json Execute(const std::string& line);
    // Execute, with anything thrown inside the game turned into an error answer and a log line.
    nlohmann::ordered_json ExecuteSafely(const std::string& line);
    bool Finished() const { return finished; }
    int Frames(int count);  // advances `count` frames of 1/60 s

private:
    using Json = nlohmann::ordered_json;
    using Args = std::vector<std::string>;
    Json Step(const Args& a);
    Json Objects();
    Json Tap(const Args& a);
    Json Pointer(const Args& a, bool world);
    Json KeyCommand(const Args& a);
    Json Type(const std::string& line);
    Json TapField(engine::TextField& field);
    Json PadCommand(const Args& a);
    Json FocusCommand(const Args& a);
    Json Store(const Args& a, const std::string& line);
    Json Dialog(const Args& a);
    Json Load(const Args& a);
    Json TextOf(const Args& a);
    Json State();
    Json Online();
    engine::GameObject* FindActive(const std::string& name, bool wantButton) const;

    engine::Engine& engine;
    Screenshot screenshot;
    bool finished = false;
};

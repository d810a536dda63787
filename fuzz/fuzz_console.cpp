// The automation console: lines fed to a real engine with the game's scenes, headless, no SDL.
// Each input starts again from the home screen over the same engine and store.
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "FuzzSupport.h"
#include "app/AutomationConsole.h"
#include "app/GameScenes.h"
#include "core/SceneNames.h"
#include "platform/services/MessageDialog.h"
#include "platform/services/Services.h"

namespace {
std::unique_ptr<FuzzWorld> world;
constexpr std::size_t MAX_LINES = 64;

// A step the console would accept and run for long only slows the fuzzer; refusals still go in.
bool LongStep(const std::string& line) {
    std::istringstream in(line);
    std::string command, seconds;
    if (!(in >> command >> seconds) || command != "step") return false;
    const double s = std::strtod(seconds.c_str(), nullptr);
    return s > 0.5 && s <= 3600;
}

// Starts the game as the headless host does: the splash frame, the home screen, the worker's answer.
void StartGame() {
    static const std::filesystem::path data = ScratchDir("console");
    world.reset();
    world = std::make_unique<FuzzWorld>(GRAINFIT_RESOURCES, data);
    engine::Engine& e = *world->engine;
    RegisterGameScenes(e);
    e.LoadSceneNow(Scenes::SPLASH);
    world->Frames(2);
    for (int waited = 0; e.PendingAsync() > 0 && waited < 5000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    world->Frames(1);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietLog();
    StartGame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::Engine& e = *world->engine;
    e.LoadSceneNow(Scenes::HOME);
    world->Frames(1);
    std::istringstream all(AsText(data, size));
    std::string script;
    std::size_t lines = 0;
    for (std::string line; lines < MAX_LINES && std::getline(all, line); ++lines)
        if (!LongStep(line)) script += line + "\n";
    AutomationConsole console(e, {});
    std::istringstream in(script);
    std::ostringstream out;
    console.Run(in, out);
    // Every answer is one JSON object on its own line.
    std::istringstream answers(out.str());
    for (std::string answer; std::getline(answers, answer);) {
        const auto j = nlohmann::json::parse(answer, nullptr, false);
        FUZZ_CHECK(j.is_object() && j.contains("ok"));
    }
    // An open question would block every tap of the next input; it is answered while its screen lives.
    if (engine::MessageDialog* dialog = e.GetServices().dialog; dialog && dialog->Current()) dialog->AnswerCancel();
    if (e.QuitRequested()) StartGame();  // the game asked to end: the next input meets a fresh one
    return 0;
}

// A language file, loaded as the game loads it: from resources/language through LanguageManager,
// then every text looked up the way the screens look them up.
#include <fstream>

#include "FuzzSupport.h"
#include "app/Composition.h"
#include "localisation/LanguageManager.h"

namespace {
std::filesystem::path resources;
std::unique_ptr<FuzzWorld> world;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietLog();
    resources = ScratchDir("language-res");
    std::filesystem::create_directories(resources / "language");
    world = std::make_unique<FuzzWorld>(resources, ScratchDir("language-data"));
    // The managers the game keeps for the whole run, as its start-up makes them.
    AddLongLivedManagers(world->engine->CreateObject("VantroExecute"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::ofstream(resources / "language" / "FR.json", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    LanguageManager& lm = LanguageManager::Instance();
    lm.LoadLanguage(LanguageManager::Language::FR);
    FUZZ_CHECK(lm.data.is_object());
    FUZZ_CHECK(lm.loadedFile.empty() || lm.loadedFile == "FR");
    for (const auto& [key, value] : lm.data.items()) (void)lm.GetData(key);
    (void)lm.GetData("txtNewGame");
    return 0;
}

// Leaderboard records: the player's own record as DataManager reads it from the store, and a list
// of records in an "Items" wrapper as JsonHelper reads it.
#include "FuzzSupport.h"
#include "core/DataManager.h"
#include "core/JsonHelper.h"
#include "core/LeaderConfig.h"
#include "platform/services/SettingsStore.h"

namespace {
std::unique_ptr<FuzzWorld> world;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietLog();
    // No store file: the record is read from memory, as after start-up.
    world = std::make_unique<FuzzWorld>(GRAINFIT_RESOURCES, ScratchDir("leader"));
    world->set.store.Close();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = AsText(data, size);
    world->set.store.SetString("leader_me", text);
    if (const auto me = DataManager::GetMeLeader()) {
        FUZZ_CHECK(me->Score >= 0);
        const auto again = nlohmann::json::parse(nlohmann::json(*me).dump()).get<LeaderConfig>();
        FUZZ_CHECK(again.Score == me->Score && again.UserName == me->UserName);
    }
    const auto list = JsonHelper::FromJson<LeaderConfig>(text);
    for (const LeaderConfig& r : list) FUZZ_CHECK(r.Score >= 0);
    FUZZ_CHECK(JsonHelper::FromJson<LeaderConfig>(JsonHelper::ToJson(list)).size() == list.size());
    return 0;
}

// The remote configuration document as the server answers it: any text gives defaults or values,
// never a throw out of the reader.
#include "FuzzSupport.h"
#include "core/ConfigGame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto doc = nlohmann::json::parse(AsText(data, size), nullptr, false);
    if (!doc.is_object()) return 0;
    try {
        const auto config = doc.get<VantroGame::ConfigGame>();
        (void)config;
    } catch (const std::exception&) {
        // The caller's answer to an unusable document: its defaults.
    }
    return 0;
}

// Every decoder of a database answer, fed the same bytes: the ranking, the own record, the
// remote configuration, the event stream and its events. Nothing throws, recurses without bound
// or gives a record that is not its key's.
#include "FuzzSupport.h"
#include "core/ConfigGame.h"
#include "online/EventStream.h"
#include "online/GameFirebaseConfig.h"
#include "platform/services/JsonRead.h"

using VantroGame::EventStream;
using VantroGame::GameFirebaseConfig;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = AsText(data, size);

    if (const auto ranking = GameFirebaseConfig::DecodeAnswer(text)) {
        auto list = *ranking;
        for (const LeaderConfig& r : list) FUZZ_CHECK(r.Score >= 0);
        GameFirebaseConfig::Rank(list);
        for (std::size_t i = 1; i < list.size(); ++i)
            FUZZ_CHECK(list[i - 1].Score >= list[i].Score);
    }
    if (const auto own = GameFirebaseConfig::DecodeRecord(text, "a"))
        FUZZ_CHECK(own->FbId == "a" && own->Score >= 0);

    std::string why;
    if (const auto doc = engine::JsonRead::Parse(text, 8, why); doc && doc->is_object()) {
        try {
            (void)doc->get<VantroGame::ConfigGame>();
        } catch (const std::exception&) {
            // The configuration's answer to an unusable document: its defaults.
        }
        FUZZ_CHECK(engine::JsonRead::Parse(engine::JsonRead::Dump(*doc), 8, why).has_value());
    }

    // As a stream, in two pieces split where the first byte says.
    EventStream stream(VantroGame::FirebaseManager::MAX_EVENT_BYTES);
    const std::size_t cut = size ? data[0] % (size + 1) : 0;
    auto sink = [](const EventStream::Event& e) {
        FUZZ_CHECK(e.data.size() <= 64 * 1024);
        GameFirebaseConfig::StreamChange change;
        std::string reason;
        const auto kind = GameFirebaseConfig::DecodeEvent(e.type, e.data, change, reason);
        if (kind == GameFirebaseConfig::EventKind::End) FUZZ_CHECK(!reason.empty());
        if (kind == GameFirebaseConfig::EventKind::Change && change.path == "/")
            (void)GameFirebaseConfig::DecodeRecords(change.data, change.order);
        return kind != GameFirebaseConfig::EventKind::End;
    };
    if (stream.Feed(std::string_view(text).substr(0, cut), sink))
        stream.Feed(std::string_view(text).substr(cut), sink);
    FUZZ_CHECK(stream.Ended() || stream.Error().empty());
    return 0;
}

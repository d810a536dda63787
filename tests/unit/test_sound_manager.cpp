/*
 * Follows sound from the bytes of a WAV file up to the game's sound manager: header parsing, the
 * clip registry, sources that run on the game clock, then the manager's switches, effects and
 * music. WAV files are built in memory, and a recording output takes the place of a sound device,
 * so the tests can compare what was started with what is still sounding. SoundWorld ties that
 * output to a test engine and a manager, and is built anew for each case so that settings and
 * sources do not carry over. Time moves on by running frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "app/AutomationConsole.h"
#include "audio/SoundManager.h"
#include "core/SceneNames.h"
#include "app/Composition.h"
#include "platform/services/AudioSource.h"
#include "platform/services/LogUtils.h"
#include "platform/services/WavHeader.h"
#include "unit/TestWorld.h"

using engine::AudioClip;
using engine::AudioSource;
using VantroGame::SoundManager;
using namespace std::string_literals;

namespace {

// --- WAV bytes -------------------------------------------------------------------------------

std::string Le(std::uint32_t v, int bytes) {
    // Low byte first, the order RIFF files use: 44100 in four bytes is 44 AC 00 00. Bytes above
    // the requested count are dropped.
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// The length field holds the size without padding, while an odd body gets one zero byte so that
// the next chunk starts on an even offset. A body of "odd" therefore takes 4 + 4 + 3 + 1 = 12
// bytes. The s suffix matters: a plain "\0" would convert to an empty string and add nothing.
std::string Chunk(const std::string& tag, const std::string& body) {
    return tag + Le(static_cast<std::uint32_t>(body.size()), 4) + body +
           (body.size() % 2 ? "\0"s : ""s);
}

// The defaults describe a valid second of mono 16-bit sound, so a test sets just the fields it is
// about.
struct WavBytes {
    int format = 1, channels = 1, rate = 44100, bits = 16, frames = 44100;
    // The derived value is bytes per frame: 2 channels of 8 bits give 2 * 8 / 8 = 2. A value of
    // zero or more is written as given, even when it contradicts the other fields.
    int blockAlign = -1;  // from channels and bits when -1
    bool withFormat = true, withData = true;
    std::string riff = "RIFF", wave = "WAVE";
    std::string before;   // chunks ahead of the format chunk
    // Taken off after the length fields are written, so the file still promises the full size. It
    // must not exceed the file's size, because the subtraction is unsigned.
    std::size_t cut = 0;  // bytes removed from the end

    std::string Build() const {
        const int align = blockAlign >= 0 ? blockAlign : channels * bits / 8;
        std::string fmt = Le(format, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * align, 4) +
                          Le(align, 2) + Le(bits, 2);
        std::string body = wave + before;
        if (withFormat) body += Chunk("fmt ", fmt);
        // With no channels the block size is 0. The max keeps one byte per frame, so that case
        // still has a filled data chunk and differs from a good file in its format fields.
        if (withData)
            body += Chunk(
                "data", std::string(static_cast<std::size_t>(frames) * std::max(align, 1), '\x01'));
        // The RIFF length counts what follows the first eight bytes, so it covers the WAVE tag and
        // the chunks.
        std::string file = riff + Le(static_cast<std::uint32_t>(body.size()), 4) + body;
        file.resize(file.size() - cut);
        return file;
    }
};

std::optional<engine::WavHeader> Parse(const WavBytes& w, std::string& error) {
    std::istringstream in(w.Build());
    return engine::ReadWavHeader(in, error);
}

void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    // Makes the clip folders on the way, since a stream cannot create a file in a missing folder.
    // Binary mode stops the platform from rewriting bytes that look like line ends.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// --- An output that remembers what it was asked to play --------------------------------------

class RecordingOutput : public engine::AudioOutput {
public:
    struct Started {
        std::string clip;
        bool loop;
        float volume;
    };
    // Grows with each Play and keeps entries after a stop, so it shows restarts that the live map
    // cannot.
    std::vector<Started> started;
    std::map<Voice, std::string> live;  // voices started and not stopped

    Voice Play(const AudioClip& clip, bool loop, float volume) override {
        started.push_back({clip.name, loop, volume});
        // The counter is raised before use, so voices start at 1 and each start gets its own
        // entry, even for the same clip.
        live[++last] = clip.name;
        return last;
    }
    // Voices leave the map here and nowhere else: a clip that has run its length stays live until
    // someone stops it. An empty map thus proves that the sources let go of their voices.
    void Stop(Voice voice) override { live.erase(voice); }
    int Plays(const std::string& clip) const {
        return static_cast<int>(
            std::count_if(started.begin(), started.end(), [&](auto& s) { return s.clip == clip; }));
    }
    // A multiset, because two voices may play the same clip and both must count. The names come
    // out sorted, so comparisons ignore the starting order.
    std::multiset<std::string> Live() const {
        std::multiset<std::string> names;
        for (auto& [voice, name] : live) names.insert(name);
        return names;
    }

private:
    Voice last = 0;
};

// A world with a sound manager on its own object; the output outlives the engine's sources.
struct SoundWorld {
    SoundWorld() { w.audio.SetOutput(&out); }
    // The log switch is shared by the whole test program, so it is put back to off for the next
    // test.
    ~SoundWorld() { LogUtils::ENABLE = false; }

    std::vector<engine::GameObject*> Named(const std::string& name) const {
        std::vector<engine::GameObject*> found;
        for (engine::GameObject* o : w.engine->Objects())
            if (o->Name() == name) found.push_back(o);
        return found;
    }
    int FramesFor(const std::string& clip) const {  // frames of 1/60 s until `clip` has run out
        // Rounds up to whole frames: 0.5 s is 30 frames and 0.51 s is 31. Taking off 1e-9 first
        // stops a product such as 30.0000000001 from counting as 31. The clip must exist, as the
        // lookup result is used unchecked.
        return static_cast<int>(std::ceil(w.audio.FindClip(clip)->seconds * 60 - 1e-9));
    }
    std::vector<std::string> Music() const { return w.audio.PlayingMusic(); }

    // The order of these members matters. The output comes first so that it is destroyed last, and
    // the world must exist before the object and the manager are made in it.
    RecordingOutput out;
    TestWorld w;
    engine::GameObject& holder = w.engine->CreateObject("Sound");
    SoundManager& sm = holder.AddComponent<SoundManager>();
};

using Strings = std::vector<std::string>;

}  // namespace

// --- WAV headers and the clip registry -------------------------------------------------------

TEST(WavHeaderTest, ReadsFormatAndLength) {
    struct Row {
        const char* name;
        WavBytes wav;
        int channels, rate, bits;
        double seconds;
    };
    WavBytes stereo8;
    // 11025 frames at 22050 per second last 0.5 s.
    stereo8.channels = 2, stereo8.bits = 8, stereo8.rate = 22050, stereo8.frames = 11025;
    WavBytes paddedChunkFirst;
    // The three-byte body brings a padding byte with it. A reader that skips by the stated length
    // alone would look for the format chunk one byte too early.
    paddedChunkFirst.before = Chunk("LIST", "odd");
    WavBytes float32;
    // Format 3 is floating-point samples, and 96000 frames at 48000 per second last 2 s.
    float32.format = 3, float32.channels = 2, float32.bits = 32, float32.rate = 48000,
    float32.frames = 96000;
    const Row rows[] = {
        {"mono 16-bit, one second", WavBytes{}, 1, 44100, 16, 1.0},
        {"stereo 8-bit, half a second", stereo8, 2, 22050, 8, 0.5},
        {"odd-sized chunk ahead of the format", paddedChunkFirst, 1, 44100, 16, 1.0},
        {"float stereo, two seconds", float32, 2, 48000, 32, 2.0},
    };
    for (const Row& r : rows) {
        std::string error;
        const auto h = Parse(r.wav, error);
        ASSERT_TRUE(h) << r.name << ": " << error;
        EXPECT_EQ(h->channels, r.channels) << r.name;
        EXPECT_EQ(h->sampleRate, r.rate) << r.name;
        EXPECT_EQ(h->bitsPerSample, r.bits) << r.name;
        EXPECT_DOUBLE_EQ(h->Seconds(), r.seconds) << r.name;
    }
}

TEST(WavHeaderTest, RejectsBrokenFiles) {
    std::vector<std::pair<const char*, WavBytes>> rows;
    // Each row starts from a valid file and has one thing changed, so a refusal can be traced to
    // that change.
    auto add = [&](const char* name, std::function<void(WavBytes&)> change) {
        WavBytes w;
        change(w);
        rows.emplace_back(name, w);
    };
    // Build runs while cut is still 0, so it returns the full size, and cutting that much leaves
    // no bytes.
    add("empty", [](WavBytes& w) { w.cut = w.Build().size(); });
    add("not RIFF", [](WavBytes& w) { w.riff = "RIFX"; });
    add("not WAVE", [](WavBytes& w) { w.wave = "AVI "; });
    add("no format chunk", [](WavBytes& w) { w.withFormat = false; });
    add("no data chunk", [](WavBytes& w) { w.withData = false; });
    add("no sample rate", [](WavBytes& w) { w.rate = 0; });
    add("no channels", [](WavBytes& w) { w.channels = 0; });
    add("compressed", [](WavBytes& w) { w.format = 2; });
    add("12-bit samples", [](WavBytes& w) { w.bits = 12; });
    // One 16-bit channel needs 2 bytes per frame, so a stored 3 contradicts the other fields.
    add("block size off", [](WavBytes& w) { w.blockAlign = 3; });
    // The data chunk still states 88200 bytes, but 88100 are left.
    add("data cut short", [](WavBytes& w) { w.cut = 100; });
    for (const auto& [name, wav] : rows) {
        std::string error;
        EXPECT_FALSE(Parse(wav, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

TEST(AudioRegistryTest, ReadsBothFoldersAndSkipsBrokenAndRepeatedClips) {
    TempDir root;
    WavBytes quarter;
    // 11025 frames at the default 44100 per second last 0.25 s.
    quarter.frames = 11025;
    WriteFile(root.Path() / "sounds" / "pop.wav", quarter.Build());
    WriteFile(root.Path() / "sounds" / "broken.wav", "RIFF not really");
    WriteFile(root.Path() / "sounds" / "README.md", "notes");
    WriteFile(root.Path() / "music" / "tune.wav", WavBytes{}.Build());
    // Same name as the effect but a full second long, so the length and path checked below tell
    // which of the two was kept: the one from the sounds folder.
    WriteFile(root.Path() / "music" / "pop.wav", WavBytes{}.Build());
    // Created before loading, because the messages checked below are logged while the folders are
    // read.
    LogCapture log;
    engine::Audio audio;
    audio.LoadClips(root.Path());

    ASSERT_EQ(audio.Clips().size(), 2u);
    EXPECT_EQ(audio.ClipNames(AudioClip::Kind::Effect), Strings{"pop"});
    EXPECT_EQ(audio.ClipNames(AudioClip::Kind::Music), Strings{"tune"});
    EXPECT_DOUBLE_EQ(audio.FindClip("pop")->seconds, 0.25);
    EXPECT_EQ(audio.FindClip("pop")->file, root.Path() / "sounds" / "pop.wav");
    EXPECT_EQ(audio.FindClip("broken"), nullptr);
    EXPECT_TRUE(log.Contains("broken.wav")) << "a broken clip is logged";
    EXPECT_TRUE(log.Contains("second clip named \"pop\""));
}

TEST(AudioRegistryTest, EveryNameTheGameAsksForIsAClipOfItsKind) {
    const Strings effects = {
        "click",  "tap_object",  "lay_object",  "clear_1_row",  "Nice",
        "Good",   "Super",       "Great",       "Fantastic",    "You_have_got_it",
        "win",    "game_over",   "get_diamond", "claim_reward", "brick_stop",
        "s_move", "s_fast_down", "s_change",    "s_clean"};
    const Strings music = {"background", "m_game_bg"};
    SoundWorld s;
    // Walks effects and music with one body, pairing the names with the kind their clips must have
    // and the manager list that must hold them.
    for (const auto& [names, kind, list] :
         {std::tuple{&effects, AudioClip::Kind::Effect, &s.sm.sounds},
          std::tuple{&music, AudioClip::Kind::Music, &s.sm.musics}}) {
        for (const std::string& name : *names) {
            const AudioClip* clip = s.w.audio.FindClip(name);
            ASSERT_NE(clip, nullptr) << name;
            EXPECT_EQ(clip->kind, kind) << name;
            EXPECT_GT(clip->seconds, 0.03) << name;
            // Exactly one entry is needed, because the manager refuses to play a name that is
            // listed twice.
            EXPECT_EQ(std::count(list->begin(), list->end(), name), 1)
                << name << " in the manager's list";
        }
    }
}

// --- Audio sources ---------------------------------------------------------------------------

TEST(AudioSourceTest, TheGameClockDecidesWhetherItPlays) {
    SoundWorld s;
    auto& once = s.w.engine->CreateObject("once").AddComponent<AudioSource>();
    auto& looped = s.w.engine->CreateObject("looped").AddComponent<AudioSource>();
    once.clip = looped.clip = "click";
    looped.loop = true;
    once.Play();
    looped.Play();
    const int frames = s.FramesFor("click");
    // Stops one frame short of the end, so the next single frame pins down the moment at which the
    // clip runs out.
    s.w.Frames(frames - 1);
    EXPECT_TRUE(once.IsPlaying());
    s.w.Frames(1);
    EXPECT_FALSE(once.IsPlaying()) << "ends with its clip, whatever the device does";
    s.w.Frames(frames * 10);
    EXPECT_TRUE(looped.IsPlaying());

    // Game time, not real time: a stopped clock holds the clip.
    once.Play();
    // Scale 0 stops game time while frames go on. Three clip lengths of frames then pass without
    // using up any of the clip.
    s.w.engine->Time().SetTimeScale(0);
    s.w.Frames(frames * 3);
    EXPECT_TRUE(once.IsPlaying());
}

TEST(AudioSourceTest, StopDeactivationDestructionAndSceneChangeSilenceIt) {
    const std::pair<const char*, std::function<void(TestWorld&, engine::GameObject&)>> rows[] = {
        {"Stop", [](TestWorld&, engine::GameObject& o) { o.GetComponent<AudioSource>()->Stop(); }},
        {"deactivated", [](TestWorld&, engine::GameObject& o) { o.SetActive(false); }},
        {"destroyed", [](TestWorld& w, engine::GameObject& o) { w.engine->Destroy(o); }},
        {"parent destroyed",
         [](TestWorld& w, engine::GameObject& o) { w.engine->Destroy(*o.Parent()); }},
        {"scene changed", [](TestWorld& w, engine::GameObject&) { w.engine->LoadScene("Next"); }},
    };
    for (const auto& [name, action] : rows) {
        SoundWorld s;
        s.w.engine->RegisterScene("Next", [](engine::Engine&) {});
        auto& parent = s.w.engine->CreateObject("parent");
        auto& o = s.w.engine->CreateObject("music", &parent);
        auto& source = o.AddComponent<AudioSource>();
        // Some actions destroy the source, which would leave the reference dangling. The id can
        // still be looked up afterwards, and the lookup result is tested for null before use.
        const engine::ComponentId id = source.Id();
        source.clip = "background";
        source.loop = true;
        source.Play();
        ASSERT_EQ(s.out.live.size(), 1u) << name;
        ASSERT_EQ(s.Music(), Strings{"background"}) << name;
        action(s.w, o);
        // One frame passes before the checks, so a row holds whether its action works at once or
        // during that frame.
        s.w.Frames(1);
        EXPECT_TRUE(s.out.live.empty()) << name;
        EXPECT_TRUE(s.Music().empty()) << name;
        if (auto* still = dynamic_cast<AudioSource*>(s.w.engine->ResolveComponent(id))) {
            EXPECT_FALSE(still->IsPlaying()) << name;
        }
    }
}

TEST(AudioSourceTest, AnUnknownClipLogsAndPlaysNothing) {
    SoundWorld s;
    auto& source = s.w.engine->CreateObject("o").AddComponent<AudioSource>();
    source.clip = "nope";
    LogCapture log;
    source.Play();
    EXPECT_FALSE(source.IsPlaying());
    // The output must not even be asked, which an empty live map alone would not prove.
    EXPECT_TRUE(s.out.started.empty());
    EXPECT_TRUE(log.Contains("\"nope\""));
}

// --- Switches --------------------------------------------------------------------------------

TEST(SoundManagerTest, OnlyAStoredOneSwitchesOn) {
    // The first value is the stored number, with nullopt for a key that was never written. A
    // missing key means on, while a stored 2 or -1 means off just as 0 does.
    const std::pair<std::optional<int>, bool> rows[] = {
        {std::nullopt, true}, {1, true}, {0, false}, {2, false}, {-1, false}};
    for (const auto& [stored, on] : rows) {
        SoundWorld s;
        if (stored) {
            s.w.store.SetInt("sound", *stored);
            s.w.store.SetInt("music", *stored);
        }
        // The -99 merely labels the row without a stored value in a failure message.
        EXPECT_EQ(SoundManager::IsSoundOn(), on) << stored.value_or(-99);
        EXPECT_EQ(SoundManager::IsMusicOn(), on) << stored.value_or(-99);
    }
}

TEST(SoundManagerTest, SwitchesWriteOneOrZeroWithoutFlushing) {
    SoundWorld s;
    s.sm.SoundOff();
    s.sm.MusicOff();
    EXPECT_EQ(s.w.store.GetInt("sound", -1), 0);
    EXPECT_EQ(s.w.store.GetInt("music", -1), 0);
    {
        // A second store opened on the same file sees what has reached the disk, not what the
        // running store holds in memory. Missing keys here show that the switches changed memory
        // without saving.
        engine::SettingsStore disk;
        ASSERT_TRUE(disk.Open(s.w.dir.File("settings.db")));
        EXPECT_FALSE(disk.HasKey("sound"));
        EXPECT_FALSE(disk.HasKey("music"));
    }
    s.sm.SoundOn();
    s.sm.MusicOn();
    EXPECT_EQ(s.w.store.GetInt("sound", -1), 1);
    EXPECT_EQ(s.w.store.GetInt("music", -1), 1);
}

TEST(SoundManagerTest, SwitchedOffCallsCreateNothingAndLogOnlyInDebug) {
    // A null line means that the call must log nothing at all.
    struct Row {
        const char* key;
        int stored;
        bool debug;
        std::function<void(SoundManager&)> call;
        const char* line;
    };
    const Row rows[] = {
        {"sound", 0, true, [](SoundManager& m) { m.PlaySound("click"); },
         "[SoundManager.class] - Is Sound Off : click"},
        {"sound", 0, false, [](SoundManager& m) { m.PlaySound("click"); }, nullptr},
        {"music", 0, true, [](SoundManager& m) { m.PlayMusic("background"); },
         "[SoundManager.class] - Is Music Off : background"},
        {"music", 2, true, [](SoundManager& m) { m.PlayMusic("background", true); },
         "Is Music Off : background"},
        {"music", 2, false, [](SoundManager& m) { m.PlayMusic("background"); }, nullptr},
    };
    for (const Row& r : rows) {
        SoundWorld s;
        s.w.store.SetInt(r.key, r.stored);
        s.sm.debugLevel = r.debug;
        // Counted before the call, since playing a sound adds an object to the scene.
        const auto objects = s.w.engine->Objects().size();
        LogCapture log;
        r.call(s.sm);
        EXPECT_EQ(s.w.engine->Objects().size(), objects) << r.key << r.stored;
        EXPECT_TRUE(s.out.started.empty()) << r.key << r.stored;
        EXPECT_TRUE(s.sm.musicList.empty()) << r.key << r.stored;
        if (r.line)
            EXPECT_TRUE(log.Contains(r.line)) << r.key << r.stored;
        else
            EXPECT_TRUE(log.lines.empty()) << r.key << r.stored;
    }
}

// --- Effects ---------------------------------------------------------------------------------

TEST(SoundManagerTest, EffectsOverlapOnTheirOwnObjectsAndGoWithTheirClip) {
    SoundWorld s;
    // The two clicks start one frame apart, so their ends can be told apart below.
    s.sm.PlaySound("click");
    s.w.Frames(1);
    s.sm.PlaySound("click");
    const auto clicks = s.Named("click");
    ASSERT_EQ(clicks.size(), 2u);
    for (engine::GameObject* o : clicks) {
        EXPECT_EQ(o->Parent(), nullptr) << "a root object";
        auto* source = o->GetComponent<AudioSource>();
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->clip, "click");
        EXPECT_EQ(source->spatialBlend, 0);
        EXPECT_FALSE(source->loop);
        EXPECT_TRUE(source->IsPlaying());
    }
    EXPECT_EQ(s.out.Plays("click"), 2);
    EXPECT_EQ(s.w.audio.TakeRecentEffects(), (Strings{"click", "click"}));

    // If the clip takes N frames, the first click has run 1 of them here. After N - 2 more it is
    // at N - 1 and the second at N - 2, so both remain. The next frame ends the first click and
    // the one after that ends the second.
    const int frames = s.FramesFor("click");
    s.w.Frames(frames - 2);
    EXPECT_EQ(s.Named("click").size(), 2u) << "both play in full";
    s.w.Frames(1);
    EXPECT_EQ(s.Named("click").size(), 1u) << "the first goes after its clip's length";
    s.w.Frames(1);
    EXPECT_TRUE(s.Named("click").empty());
}

TEST(SoundManagerTest, SoundOffSparesEffectsAlreadyPlaying) {
    SoundWorld s;
    s.sm.PlaySound("win");
    // Switching off blocks later effects only: the win sound already running goes on, and the
    // click asked for next never gets an object.
    s.sm.SoundOff();
    s.sm.PlaySound("click");
    ASSERT_EQ(s.Named("win").size(), 1u);
    EXPECT_TRUE(s.Named("win")[0]->GetComponent<AudioSource>()->IsPlaying());
    EXPECT_TRUE(s.Named("click").empty());
}

TEST(SoundManagerTest, BadNamesGoToTheSwitchableLogAndPlayNothing) {
    struct Row {
        const char* name;
        std::function<void(SoundManager&)> call;
        const char* fragment;
    };
    const Row rows[] = {
        {"unknown effect", [](SoundManager& m) { m.PlaySound("nope"); }, "\"nope\""},
        {"names are case-sensitive", [](SoundManager& m) { m.PlaySound("Click"); }, "\"Click\""},
        {"duplicate effect",
         [](SoundManager& m) {
             // A second entry makes the name ambiguous, and the manager reports that instead of
             // picking one.
             m.sounds.push_back("click");
             m.PlaySound("click");
         },
         "several"},
        {"unknown music", [](SoundManager& m) { m.PlayMusic("nope", true); }, "\"nope\""},
        {"duplicate music",
         [](SoundManager& m) {
             m.musics.push_back("background");
             m.PlayMusic("background");
         },
         "several"},
    };
    // The same calls run with the log switch on and off. Playing nothing is required both times,
    // and the message just the first time.
    for (bool enabled : {true, false}) {
        for (const Row& r : rows) {
            SoundWorld s;
            // Must be set in each pass, after the world is made, because the previous world's
            // destructor turned it off.
            LogUtils::ENABLE = enabled;
            const auto objects = s.w.engine->Objects().size();
            LogCapture log;
            r.call(s.sm);
            EXPECT_EQ(s.w.engine->Objects().size(), objects) << r.name;
            EXPECT_TRUE(s.out.started.empty()) << r.name;
            if (enabled)
                EXPECT_TRUE(log.Contains(r.fragment)) << r.name;
            else
                EXPECT_TRUE(log.lines.empty()) << r.name << ": silent unless enabled";
        }
    }
}

// --- Music -----------------------------------------------------------------------------------

TEST(SoundManagerTest, MusicIsALoopingChildAtTheMusicVolume) {
    SoundWorld s;
    // Set before playing, since the volume is checked as it was handed to the output at the start.
    s.sm.volumeMusic = 0.4f;
    s.sm.PlayMusic("background");
    ASSERT_EQ(s.sm.musicList.size(), 1u);
    AudioSource* source = s.sm.musicList[0];
    EXPECT_EQ(&source->gameObject(), s.holder.FindChild("background"));
    EXPECT_EQ(source->gameObject().Parent(), &s.holder);
    EXPECT_TRUE(source->loop);
    ASSERT_EQ(s.out.started.size(), 1u);
    EXPECT_TRUE(s.out.started[0].loop);
    EXPECT_FLOAT_EQ(s.out.started[0].volume, 0.4f);
    // Two clip lengths go by, so the source can still be playing only if it loops.
    s.w.Frames(s.FramesFor("background") * 2);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_TRUE(s.w.audio.TakeRecentEffects().empty()) << "music is not an effect";
}

TEST(SoundManagerTest, PlayMusicReloadCases) {
    struct Row {
        const char* name;
        Strings before;  // played with isReload false, in order
        std::string music;
        bool isReload;
        Strings playing;  // music playing afterwards, in the order the sources were made
        // Counts starts of "background" over the whole row, including those in the before list.
        int backgroundPlays;
        // Stopped sources count too, so this shows whether a source was reused or a new one made.
        std::size_t sources;
    };
    const Row rows[] = {
        {"reload of the running piece changes nothing",
         {"background"},
         "background",
         true,
         {"background"},
         1,
         1},
        {"another piece replaces the running one",
         {"m_game_bg"},
         "background",
         false,
         {"background"},
         1,
         2},
        {"reload of another piece keeps both",
         {"background"},
         "m_game_bg",
         true,
         {"background", "m_game_bg"},
         1,
         2},
        {"the running piece without reload restarts",
         {"background"},
         "background",
         false,
         {"background"},
         2,
         1},
        {"an unknown piece still stops the music", {"background"}, "nope", false, {}, 1, 1},
        {"an unknown piece with reload leaves it",
         {"background"},
         "nope",
         true,
         {"background"},
         1,
         1},
        {"back to a piece heard before reuses its source",
         {"background", "m_game_bg"},
         "background",
         false,
         {"background"},
         2,
         2},
    };
    // In the last row "background" starts, gives way to "m_game_bg" and is asked for again. That
    // makes two starts of "background" but still two sources, of which one is playing.
    for (const Row& r : rows) {
        SoundWorld s;
        for (const std::string& m : r.before) s.sm.PlayMusic(m);
        s.w.Frames(30);
        s.sm.PlayMusic(r.music, r.isReload);
        EXPECT_EQ(s.Music(), r.playing) << r.name;
        EXPECT_EQ(s.out.Plays("background"), r.backgroundPlays) << r.name;
        // The engine's view and the output's must agree, so a voice left running behind a stopped
        // source would fail here.
        EXPECT_EQ(std::multiset<std::string>(r.playing.begin(), r.playing.end()), s.out.Live())
            << r.name;
        EXPECT_EQ(s.sm.musicList.size(), r.sources) << r.name;
    }
}

TEST(SoundManagerTest, StopAllThenReloadRestartsTheSameSource) {
    SoundWorld s;
    s.sm.PlayMusic("background");
    s.w.Frames(120);
    AudioSource* source = s.sm.musicList.at(0);
    s.sm.StopAllMusic();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_TRUE(s.out.live.empty());
    EXPECT_EQ(s.sm.musicList.size(), 1u) << "stopped sources stay listed";
    s.sm.PlayMusic("background", true);
    // Comparing pointers proves that the very same source was restarted. A new one would appear as
    // a second entry here and a second child below.
    EXPECT_EQ(s.sm.musicList, std::vector<AudioSource*>{source});
    EXPECT_EQ(s.holder.Children().size(), 1u);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(s.out.Plays("background"), 2) << "from the beginning again";
}

TEST(SoundManagerTest, MusicOffSilencesAtOnceAndMusicOnAloneStaysSilent) {
    SoundWorld s;
    s.sm.PlayMusic("background");
    s.sm.MusicOff();
    EXPECT_TRUE(s.out.live.empty()) << "without waiting for a frame";
    EXPECT_TRUE(s.Music().empty());
    EXPECT_EQ(s.w.store.GetInt("music", -1), 0);
    // A request made while music is off is dropped, not remembered. Switching on therefore starts
    // nothing, and the music returns with the next PlayMusic.
    s.sm.PlayMusic("background");
    s.sm.MusicOn();
    s.w.Frames(10);
    EXPECT_TRUE(s.Music().empty());
    EXPECT_EQ(s.out.Plays("background"), 1);
    s.sm.PlayMusic("background");
    EXPECT_EQ(s.Music(), Strings{"background"});
}

// --- Wiring ----------------------------------------------------------------------------------

TEST(SoundManagerTest, TheStartUpSceneHasOneManagerWhoseSoundsOutliveSceneChanges) {
    // Declared before the world, so it is still there when the engine's sources are destroyed.
    RecordingOutput out;
    TestWorld w;
    w.audio.SetOutput(&out);
    w.engine->RegisterScene(Scenes::SPLASH, BuildSplashScene);
    // This scene builds nothing, so the manager found after the change must have come through from
    // the start-up scene.
    w.engine->RegisterScene(Scenes::HOME, [](engine::Engine&) {});
    w.engine->LoadSceneNow(Scenes::SPLASH);
    w.Frames(2);
    ASSERT_EQ(w.engine->SceneName(), Scenes::HOME);
    const auto managers = w.engine->FindObjectsOfType<SoundManager>();
    ASSERT_EQ(managers.size(), 1u);
    SoundManager& sm = *managers[0];
    EXPECT_EQ(sm.gameObject().Name(), "VantroExecute");
    EXPECT_EQ(sm.sounds.size(), 19u);
    EXPECT_EQ(sm.musics, (Strings{"background", "m_game_bg"}));

    sm.PlayMusic("background");
    sm.PlaySound("win");
    // Loads the scene again while both sounds run. Unlike the plain source in the scene change row
    // above, the manager's music and effect must survive it.
    w.engine->LoadScene(Scenes::HOME);
    w.Frames(2);
    EXPECT_EQ(w.audio.PlayingMusic(), Strings{"background"});
    EXPECT_EQ(out.Live(), (std::multiset<std::string>{"background", "win"}))
        << "an effect sounds to its end through a scene change";
    // 360 frames are six seconds, which must be longer than the win clip. The looping music stays,
    // and the effect's voice has been stopped.
    w.Frames(60 * 6);
    EXPECT_EQ(out.Live(), std::multiset<std::string>{"background"}) << "and is freed after it";
    EXPECT_EQ(&SoundManager::Instance(), &sm);
}

TEST(SoundManagerTest, ConsoleReportsEffectsSinceTheLastCallAndMusicPlayingNow) {
    SoundWorld s;
    AutomationConsole console(*s.w.engine, {});
    s.sm.PlaySound("tap_object");
    s.sm.PlaySound("click");
    s.sm.PlayMusic("background");
    EXPECT_EQ(console.Execute("sounds").dump(),
              R"({"ok":true,"effects":["tap_object","click"],"music":["background"]})");
    // The first report emptied the list of recent effects, and the music is stopped here, so the
    // second report has nothing in either list.
    s.sm.StopAllMusic();
    EXPECT_EQ(console.Execute("sounds").dump(), R"({"ok":true,"effects":[],"music":[]})");
}

// Files that come after the start (the browser's late files), seen from what waits for them: the
// resource finder, the music registry and a leaderboard row's flag. A stand-in list decides what
// is expected and when it arrives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "menus/LeaderManager.h"
#include "platform/render/Picture.h"
#include "platform/render/PictureFiles.h"
#include "platform/services/Audio.h"
#include "platform/services/LateFiles.h"
#include "platform/services/Resources.h"
#include "unit/TestWorld.h"

namespace fs = std::filesystem;

namespace {

// Expects the files it is told to; they arrive when the test says so.
class StandInLateFiles final : public engine::LateFiles {
  public:
    // Holds normalised path strings. Tests insert into it directly, so they must use the form Name
    // gives or Expected will not match.
    std::set<std::string> expected;
    std::vector<std::string> fetched;

    bool Expected(const fs::path& file) const override { return expected.count(Name(file)) > 0; }
    std::vector<fs::path> ExpectedIn(const fs::path& folder) const override {
        std::vector<fs::path> in;
        // Matches direct children only: for folder "a", "a/b.txt" is listed and "a/c/d.txt" is
        // not.
        for (const std::string& f : expected)
            if (fs::path(f).parent_path() == folder.lexically_normal()) in.emplace_back(f);
        return in;
    }
    void Fetch(const fs::path& file) override {
        // An unexpected file leaves no trace, so fetched lists just the requests that the list
        // could serve, in order and with repeats.
        if (Expected(file)) fetched.push_back(Name(file));
    }
    engine::Connection WhenArrived(const fs::path& file, std::function<void()> ready) override {
        // The signal is created on the first request for a name. The caller has to keep the
        // returned connection, since dropping it ends the wait.
        return arrived[Name(file)].Connect([ready = std::move(ready)] { ready(); });
    }
    void FetchSoon() override {}
    void Poll() override {}
    std::size_t InFlight() const override { return 0; }

    // The file is in place (written by the test first, when it is read).
    void Arrive(const fs::path& file) {
        // The name is removed before the signal fires, so a listener that asks Expected during the
        // call no longer sees the file as pending.
        expected.erase(Name(file));
        // If nobody waits for this file, the lookup makes an empty signal and firing it does
        // nothing.
        arrived[Name(file)]();
    }

  private:
    // Works on the text of the path without touching the disk, so it also suits files that do not
    // exist yet.
    static std::string Name(const fs::path& file) { return file.lexically_normal().string(); }
    std::map<std::string, engine::Signal<>> arrived;
};

void WriteFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    // Binary mode keeps the WAV bytes unchanged on platforms that would otherwise translate line
    // ends.
    std::ofstream(p, std::ios::binary) << bytes;
}

// A mono 16-bit PCM WAV of `frames` samples at 44100 Hz.
std::string Wav(std::uint32_t frames) {
    // Writes the low byte first, as WAV requires: 44100 is 0xAC44, so le(44100, 4) gives 44 AC 00
    // 00.
    auto le = [](std::uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    // One channel at two bytes a sample, so 88200 frames make 176400 bytes.
    const std::uint32_t data = frames * 2;
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data header give 36, plus the samples. The byte rate 88200 is 44100 times 2.
    return "RIFF" + le(36 + data, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(1, 2) +
           le(44100, 4) + le(88200, 4) + le(2, 2) + le(16, 2) + "data" + le(data, 4) +
           std::string(data, '\0');
}

// Remembers which late clips it was told about.
class ArrivalOutput final : public engine::AudioOutput {
  public:
    std::vector<std::string> arrived;
    // Nothing is played; each call just returns a new voice number, starting at 1.
    Voice Play(const engine::AudioClip&, bool, float) override { return ++last; }
    void Stop(Voice) override {}
    void Arrived(const engine::AudioClip& clip) override { arrived.push_back(clip.name); }

  private:
    Voice last = 0;
};

}  // namespace

TEST(LateFiles, TheFinderWaitsForWhatComesLaterAndOnlyForThat) {
    TempDir dir;
    const fs::path root = dir.Path() / "resources", flags = dir.Path() / "flags";
    WriteFile(root / "level" / "here.txt", "x");
    struct Row {
        const char* name;
        const char* path;
        std::vector<fs::path> expected;  // what the list says comes later
        std::optional<fs::path> atOnce;  // what the finder hands over before any arrival
        std::optional<fs::path> later;   // what it is fetched and handed over once arrived
    };
    // The first row is both on disk and on the list, and the disk wins without a fetch. In the
    // last row x.png is on the list, but its path leaves the mapped folder, so it is neither
    // fetched nor handed over.
    const Row rows[] = {
        {"on disk",
         "level/here",
         {root / "level" / "here.txt"},
         root / "level" / "here.txt",
         std::nullopt},
        {"late, with an extension",
         "level/late",
         {root / "level" / "late.txt"},
         std::nullopt,
         root / "level" / "late.txt"},
        {"late, in a mapped folder, lower-cased",
         "Flags/DE",
         {flags / "de.png"},
         std::nullopt,
         flags / "de.png"},
        {"neither here nor coming", "level/none", {}, std::nullopt, std::nullopt},
        {"climbing out of the mapped folder",
         "Flags/../x",
         {dir.Path() / "x.png"},
         std::nullopt,
         std::nullopt},
    };
    for (const Row& row : rows) {
        // A new list and finder for each row. The list is declared first and so outlives the
        // finder that points to it.
        StandInLateFiles late;
        for (const fs::path& f : row.expected) late.expected.insert(f.string());
        engine::Resources resources(root);
        resources.MapFolder("Flags", flags, true);
        resources.SetLateFiles(&late);
        std::vector<fs::path> handed;
        // The connection is held until the end of the row, because the arrival below reaches the
        // callback only while it lives.
        engine::Connection wait = resources.WhenFound(
            row.path, {".txt", ".png"}, [&](const fs::path& f) { handed.push_back(f); });
        EXPECT_EQ(handed, row.atOnce ? std::vector<fs::path>{*row.atOnce} : std::vector<fs::path>{})
            << row.name;
        EXPECT_EQ(late.fetched, row.later ? std::vector<std::string>{row.later->string()}
                                          : std::vector<std::string>{})
            << row.name;
        // Announces every expected file, including those nobody should be waiting for, so the
        // first row also proves that a file found at once is not handed over twice.
        for (const fs::path& f : row.expected) late.Arrive(f);
        std::vector<fs::path> want;
        if (row.atOnce) want.push_back(*row.atOnce);
        if (row.later) want.push_back(*row.later);
        EXPECT_EQ(handed, want) << row.name;
    }
}

TEST(LateFiles, AWaitDroppedBeforeTheArrivalHearsNothing) {
    TempDir dir;
    StandInLateFiles late;
    late.expected.insert((dir.Path() / "level" / "late.txt").string());
    engine::Resources resources(dir.Path());
    resources.SetLateFiles(&late);
    int calls = 0;
    {
        // The connection ends with this inner block, before the arrival, which takes the callback
        // out of the signal.
        engine::Connection wait =
            resources.WhenFound("level/late", {".txt"}, [&](const fs::path&) { ++calls; });
    }
    late.Arrive(dir.Path() / "level" / "late.txt");
    EXPECT_EQ(calls, 0);
    // Natively there is no list: a missing file is simply missing.
    engine::Resources native(dir.Path());
    // Without a late list the finder has nothing to wait on, so it returns an unconnected
    // connection and does not call back.
    engine::Connection none =
        native.WhenFound("level/late", {".txt"}, [&](const fs::path&) { ++calls; });
    EXPECT_FALSE(none.Connected());
    EXPECT_EQ(calls, 0);
}

TEST(LateFiles, LateMusicIsAClipAtOnceAndIsHeardOnceItsFileIsThere) {
    TempDir dir;
    const fs::path root = dir.Path();
    WriteFile(root / "sounds" / "pop.wav", Wav(4410));
    StandInLateFiles late;
    // All three are announced as coming, but notes.md must be left out because it is not a WAV.
    for (const char* name : {"tune.wav", "broken.wav", "notes.md"})
        late.expected.insert((root / "music" / name).string());
    LogCapture log;
    engine::Audio audio;
    ArrivalOutput out;
    audio.SetOutput(&out);
    audio.LoadClips(root, &late);

    EXPECT_EQ(audio.ClipNames(engine::AudioClip::Kind::Music),
              (std::vector<std::string>{"broken", "tune"}))
        << "only WAVs, each a music clip before its file is there";
    ASSERT_TRUE(audio.FindClip("tune"));
    EXPECT_TRUE(audio.FindClip("tune")->late);
    EXPECT_TRUE(audio.FindClip("pop") && !audio.FindClip("pop")->late);
    EXPECT_TRUE(late.fetched.empty()) << "the music is fetched soon, not by the registry";

    // The file has to be written before Arrive, because the registry reads it during that call.
    // 88200 frames at 44100 Hz give the 2.0 seconds checked below.
    WriteFile(root / "music" / "tune.wav", Wav(88200));
    late.Arrive(root / "music" / "tune.wav");
    EXPECT_FALSE(audio.FindClip("tune")->late);
    EXPECT_DOUBLE_EQ(audio.FindClip("tune")->seconds, 2.0);
    EXPECT_EQ(out.arrived, std::vector<std::string>{"tune"});

    // Starts like a WAV but has no usable header. The clip stays late, the output is not told, and
    // the log names the file.
    WriteFile(root / "music" / "broken.wav", "RIFF not really");
    late.Arrive(root / "music" / "broken.wav");
    EXPECT_TRUE(audio.FindClip("broken")->late) << "a broken file stays silent";
    EXPECT_EQ(out.arrived, std::vector<std::string>{"tune"});
    EXPECT_TRUE(log.Contains("broken.wav"));
    // out is destroyed before audio, being declared after it, so it is detached first to leave no
    // dangling pointer.
    audio.SetOutput(nullptr);
}

// A row shows the default flag while its country's is on its way, and the country's once it is in.
struct LateFlagFixture : ::testing::Test {
    TestWorld world;
    TempDir dir;
    fs::path flags = dir.Path() / "flags";
    // Declared before resources, which keeps a pointer to it, so it is destroyed after it.
    StandInLateFiles late;
    engine::Resources resources{GRAINFIT_RESOURCES};
    LeaderItem* row = nullptr;
    engine::Picture* flag = nullptr;

    LateFlagFixture() {
        resources.MapFolder("Flags", flags, true);
        resources.SetLateFiles(&late);
        // Set before the row is made, so that its flag lookups go through this finder and its late
        // list.
        world.services.resources = &resources;
        for (const char* name : {"de.png", "fr.png", "_generic.png"})
            late.expected.insert((flags / name).string());
        row = &world.Make<LeaderItem>();
        flag = &world.engine->CreateObject("flag").AddComponent<engine::Picture>();
        // No panel is built here, so the row's picture is connected by hand.
        row->imageCountry = flag;
    }
    // world is the first member and so is destroyed last; it must not keep a pointer to resources,
    // which goes before it.
    ~LateFlagFixture() override { world.services.resources = &world.resources; }
    void Arrive(const std::string& name) {
        fs::create_directories(flags);
        fs::copy_file(fs::path("/usr/share/iso-flags-png-320x240") / name, flags / name,
                      fs::copy_options::overwrite_existing);
        late.Arrive(flags / name);
    }
    std::shared_ptr<const engine::Image> Picture(const std::string& name) {
        // Asks for the size a row uses. The tests compare pointers, so they rely on the picture
        // store returning the same image for the same file and size.
        return world.services.pictures->Get(flags / name, LeaderItem::FLAG_WIDTH,
                                            LeaderItem::FLAG_HEIGHT);
    }
    static LeaderConfig Record(const std::string& country) {
        LeaderConfig r;
        r.UserName = "Ann";
        r.CountryCode = country;
        return r;
    }
};

TEST_F(LateFlagFixture, TheDefaultFlagUntilTheCountrysArrivesInEitherOrder) {
    row->SetLeader(1, Record("FR"));
    EXPECT_FALSE(flag->GetImage()) << "nothing is there yet";
    Arrive("fr.png");
    EXPECT_EQ(flag->GetImage(), Picture("fr.png"));
    // The default was still awaited when the country's flag came in, so its late arrival must not
    // replace the better picture.
    Arrive("_generic.png");
    EXPECT_EQ(flag->GetImage(), Picture("fr.png"))
        << "the default arriving later does not cover it";

    // Cleared by hand so that the next check sees what SetLeader puts there and not the flag left
    // from before.
    flag->SetImage(nullptr);
    row->SetLeader(2, Record("DE"));
    EXPECT_EQ(flag->GetImage(), Picture("_generic.png")) << "the default is here now";
    Arrive("de.png");
    EXPECT_EQ(flag->GetImage(), Picture("de.png"));
}

TEST_F(LateFlagFixture, AReusedRowForgetsTheFlagItWaitedFor) {
    row->SetLeader(1, Record("DE"));
    // The same row gets a new record while still waiting for de.png. The old wait must end here,
    // or Ann's new row would show the wrong country.
    row->SetLeader(2, Record("FR"));
    Arrive("de.png");
    EXPECT_FALSE(flag->GetImage()) << "the row shows someone else now";
    // The default was not there for either record, so the reused row still has to be waiting for
    // it.
    Arrive("_generic.png");
    EXPECT_EQ(flag->GetImage(), Picture("_generic.png"));
    Arrive("fr.png");
    EXPECT_EQ(flag->GetImage(), Picture("fr.png"));
}

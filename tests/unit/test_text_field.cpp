// Text fields: a tap gives one the keyboard, typed text arrives cleaned and within the limit,
// Backspace takes whole code points, Enter submits, and none of it reaches the menus or the game.
#include <gtest/gtest.h>

#include "menus/MenuKeys.h"
#include "platform/engine/Utf8.h"
#include "platform/render/Canvas.h"
#include "platform/render/TextField.h"
#include "platform/render/UiBuild.h"
#include "platform/services/MessageDialog.h"
#include "unit/TestWorld.h"

using engine::Key;
using engine::PointerPhase;

namespace {

// Two fields on a canvas: Name at the top (centre 360, 340), Code below it (centre 360, 540).
struct FieldWorld {
    FieldWorld() {
        engine::Engine& e = *w.engine;
        root = &e.CreateObject("Canvas");
        root->AddComponent<engine::Canvas>();
        name = &Field("Name", 300);
        code = &Field("Code", 100);
        w.Frames(2);
    }
    // The canvas's y grows upwards and the pointer's downwards, with the centre at 640: y = 300 is
    // tapped at 340, y = 100 at 540.
    engine::TextField& Field(const std::string& label, float y) {
        engine::Engine& e = *w.engine;
        engine::GameObject& o = e.CreateObject(label + "Field", root);
        o.SetLocalPosition({0, y, 0});
        auto& f = o.AddComponent<engine::TextField>();
        f.display = &engine::ui::AddLabel(e, &o, label + "Label", "", {0, 0, 0}, 40, {480, 80});
        f.placeholder = "Your " + label;
        // Both callbacks hold `this`, so a FieldWorld must stay where it was built and not be
        // copied or moved. The text is copied at the moment of the submit, so later typing does
        // not alter the record.
        f.onSubmit = [this, &f] { submitted.push_back(f.text); };
        f.onChange = [this] { ++changes; };
        return f;
    }
    // Press and release fall in separate frames, as they would with a real finger.
    void Tap(float x, float y) {
        w.engine->GetInput().QueuePointer({PointerPhase::Down, {x, y}});
        w.Frames(1);
        w.engine->GetInput().QueuePointer({PointerPhase::Up, {x, y}});
        w.Frames(1);
    }
    void Type(const std::string& text) {
        w.engine->GetInput().QueueText(text);
        w.Frames(1);
    }
    // Press and release are queued into one frame, so the press must count even though the key is
    // up again by the frame's end. The parameter is spelled engine::Key because this method's name
    // hides the plain Key inside the struct.
    void Key(engine::Key k) {
        w.engine->GetInput().QueueKey(k, true);
        w.engine->GetInput().QueueKey(k, false);
        w.Frames(1);
    }

    TestWorld w;
    engine::GameObject* root = nullptr;
    engine::TextField* name = nullptr;
    engine::TextField* code = nullptr;
    std::vector<std::string> submitted;
    // Counts the edits of both fields together.
    int changes = 0;
};

}  // namespace

TEST(TextField, TypedTextIsCleanedAndHeldToTheLimit) {
    struct Row {
        const char* what;
        std::vector<std::string> typed;
        std::size_t limit;
        std::string expected;
    };
    // The limit row keeps six code points, éé東京😀😀, which take 18 bytes, so a limit on bytes would
    // cut far earlier. A piece that only partly fits is taken in part: "abcd" then "ef" at limit 5
    // gives "abcde". The literals are split after a hex escape because a following b, d or e would
    // be read as another hex digit.
    const Row rows[] = {
        {"plain", {"Anna"}, 32, "Anna"},
        {"in pieces", {"An", "na", " B."}, 32, "Anna B."},
        {"multi-byte", {"Zoë 東京 😀"}, 32, "Zoë 東京 😀"},
        {"the limit counts code points", {"éé東京😀😀xyz"}, 6, "éé東京😀😀"},
        {"at the limit nothing more goes in", {"abcd", "ef", "g"}, 5, "abcde"},
        {"an invalid byte is dropped", {"a\xff" "b"}, 32, "ab"},
        {"a cut-off sequence is dropped", {"a\xe6\x9d" "b"}, 32, "ab"},
        {"an overlong form is dropped", {"a\xc0\xaf" "b"}, 32, "ab"},
        {"a surrogate is dropped", {"a\xed\xa0\x80" "b"}, 32, "ab"},
        {"control characters are dropped", {"a\tb\nc\x7f" "d\xc2\x85" "e"}, 32, "abcde"},
    };
    for (const Row& r : rows) {
        FieldWorld f;
        f.name->maxCodepoints = r.limit;
        f.Tap(360, 340);
        ASSERT_TRUE(f.name->Focused()) << r.what;
        for (const std::string& t : r.typed) f.Type(t);
        EXPECT_EQ(f.name->text, r.expected) << r.what;
        EXPECT_TRUE(engine::Utf8::IsValid(f.name->text)) << r.what;
        // The bar is the caret. It belongs to the display only and must not get into `text`.
        EXPECT_EQ(f.name->display->text, r.expected + "|") << r.what;
    }
}

TEST(TextField, BackspaceRemovesWholeCodePoints) {
    FieldWorld f;
    f.Tap(360, 340);
    f.Type("aé東😀");
    // The four characters take 1, 2, 3 and 4 bytes, so the text shrinks from 10 bytes to 6, 3, 1
    // and 0. Removing single bytes would leave a broken sequence after the first press.
    const char* after[] = {"aé東", "aé", "a", "", ""};
    for (const char* want : after) {
        f.Key(Key::Backspace);
        EXPECT_EQ(f.name->text, want);
    }
    EXPECT_EQ(f.changes, 5);  // one typing, four removals; the fifth Backspace had nothing to take
}

// Text and keys have to come out of the input in the order they were queued. "ab" less one is "a",
// "c" makes "ac", Enter submits that, and "d" still arrives because submitting keeps the text and
// the focus.
TEST(TextField, EditsKeepTheirOrderWithinAFrame) {
    FieldWorld f;
    f.Tap(360, 340);
    engine::Input& in = f.w.engine->GetInput();
    in.QueueText("ab");
    in.QueueKey(Key::Backspace, true);
    in.QueueKey(Key::Backspace, false);
    in.QueueText("c");
    in.QueueKey(Key::Enter, true);
    in.QueueText("d");
    f.w.Frames(1);
    EXPECT_EQ(f.name->text, "acd");
    ASSERT_EQ(f.submitted.size(), 1u);
    EXPECT_EQ(f.submitted[0], "ac");
}

TEST(TextField, ATapMovesTheFocusAndTheDisplayFollows) {
    FieldWorld f;
    EXPECT_EQ(f.name->display->text, "Your Name");
    f.Type("lost");  // nobody has the focus: the text goes nowhere
    EXPECT_EQ(f.name->text, "");
    f.Tap(360, 340);
    EXPECT_TRUE(f.name->Focused());
    // A focused field shows the caret even when empty; the placeholder is gone as soon as the
    // focus comes.
    EXPECT_EQ(f.name->display->text, "|");
    f.Type("Li");
    f.Tap(360, 540);
    EXPECT_FALSE(f.name->Focused());
    EXPECT_TRUE(f.code->Focused());
    EXPECT_EQ(f.name->display->text, "Li");
    EXPECT_EQ(f.code->display->text, "|");
    f.Type("42");
    EXPECT_EQ(f.code->text, "42");
    EXPECT_EQ(f.name->text, "Li");
    // A tap beside both takes the keyboard away.
    f.Tap(360, 1100);
    // 0 stands for no field holding the keyboard.
    EXPECT_EQ(f.w.engine->GetInput().TextFocus(), 0u);
    EXPECT_EQ(f.code->display->text, "42");
}

TEST(TextField, ThePlaceholderShowsInItsOwnColourOnlyWhileEmptyAndUnfocused) {
    FieldWorld f;
    // Taken before a placeholder colour is set, so this is the label's own colour, which must come
    // back on focus.
    const engine::Color ink = f.name->display->color;
    f.name->placeholderColor = engine::Color{0.5f, 0.5f, 0.5f, 1};
    f.w.Frames(1);
    f.name->SetText("");
    EXPECT_EQ(f.name->display->color, *f.name->placeholderColor);
    f.Tap(360, 340);
    EXPECT_EQ(f.name->display->color, ink);
    // No frame runs between Blur and the checks, so Blur has to refresh the label itself.
    f.name->Blur();
    EXPECT_EQ(f.name->display->text, "Your Name");
    EXPECT_EQ(f.name->display->color, *f.name->placeholderColor);
}

TEST(TextField, TextSetFromOutsideIsHeldToTheSameRules) {
    FieldWorld f;
    f.name->maxCodepoints = 4;
    // The two bad bytes go first and do not use up the limit, which leaves "abcdef", cut to
    // "abcd".
    f.name->SetText("ab\xff\x01" "cdef");
    EXPECT_EQ(f.name->text, "abcd");
    // A direct write skips SetText, so the field has to clean its text during the next frame.
    f.name->text = "x\xc3";  // a field set directly
    f.w.Frames(1);
    EXPECT_EQ(f.name->text, "x");
    EXPECT_EQ(f.name->display->text, "x");
    // onChange reports the player's edits; neither SetText nor a direct write fires it.
    EXPECT_EQ(f.changes, 0);
}

TEST(TextField, TypingReachesNeitherTheMenusNorTheGame) {
    FieldWorld f;
    engine::Engine& e = *f.w.engine;
    int pressed = 0;
    auto& button = engine::ui::AddButton(e, f.root, "OkButton", {0, -300, 0}, {200, 80}, "", engine::Color::White(),
                                         [&] { ++pressed; });
    engine::GameObject& keysObject = e.CreateObject("Keys");
    auto& keys = keysObject.AddComponent<MenuKeys>();
    keys.buttons = [&] { return std::vector<engine::Button*>{&button}; };
    f.w.Frames(1);
    // With the ring on the button, an Enter that leaked past the field would press it. Without
    // this step the zero presses below would prove nothing.
    f.Key(Key::Tab);  // the menu's focus ring on the button
    ASSERT_EQ(keys.Focused(), &button);

    f.Tap(360, 340);
    engine::Input& in = e.GetInput();
    // A frame runs while the key is down, so a leak would show in GetKeyDown and in GetKey.
    for (Key k : {Key::Enter, Key::Space, Key::A, Key::W, Key::Backspace}) {
        in.QueueKey(k, true);
        f.w.Frames(1);
        EXPECT_FALSE(in.GetKeyDown(k)) << static_cast<int>(k);
        EXPECT_FALSE(in.GetKey(k)) << static_cast<int>(k);
        in.QueueKey(k, false);
        f.w.Frames(1);
    }
    EXPECT_EQ(pressed, 0);
    // The one Enter of the loop went to the field, not just away from the menu.
    EXPECT_EQ(f.submitted.size(), 1u);
    // Escape and the arrows still work the menus.
    in.QueueKey(Key::Escape, true);
    f.w.Frames(1);
    EXPECT_TRUE(in.GetKeyDown(Key::Escape));
    in.QueueKey(Key::Escape, false);

    f.name->Blur();
    // Shows that the ring stayed on the button all along and that the focus alone had held Enter
    // back.
    f.Key(Key::Enter);
    EXPECT_EQ(pressed, 1);
}

// The focus hides new presses, but the release of a key pressed earlier must pass. Otherwise
// GetKey would report A as held for as long as the field has the focus.
TEST(TextField, AKeyHeldBeforeTheFocusStillLetsGo) {
    FieldWorld f;
    engine::Input& in = f.w.engine->GetInput();
    in.QueueKey(Key::A, true);
    f.w.Frames(1);
    EXPECT_TRUE(in.GetKey(Key::A));
    f.Tap(360, 340);
    in.QueueKey(Key::A, false);
    f.w.Frames(1);
    EXPECT_TRUE(in.GetKeyUp(Key::A));
    EXPECT_FALSE(in.GetKey(Key::A));
}

TEST(TextField, DisablingOrDestroyingTheFocusedFieldBlursIt) {
    {
        FieldWorld f;
        f.Tap(360, 340);
        // The focus must go within SetActive itself, as no frame runs before the check.
        f.name->gameObject().SetActive(false);
        EXPECT_EQ(f.w.engine->GetInput().TextFocus(), 0u);
        f.Type("x");
        EXPECT_EQ(f.name->text, "");
    }
    {
        FieldWorld f;
        f.Tap(360, 540);
        // f.code points at a destroyed component from here on and must not be used again.
        f.w.engine->Destroy(f.code->gameObject());
        f.w.Frames(1);
        EXPECT_EQ(f.w.engine->GetInput().TextFocus(), 0u);
    }
    {
        FieldWorld f;
        f.name->interactable = false;
        f.Tap(360, 340);
        EXPECT_FALSE(f.name->Focused());
    }
}

// A message shown on submit (a failed sign-in) takes the keyboard, so the next Enter answers it.
TEST(TextField, AMessageDialogTakesTheKeyboard) {
    FieldWorld f;
    bool answered = false;
    // Replaces the callback set in Field, so `submitted` stays empty in this test.
    f.name->onSubmit = [&] { f.w.dialog->Show("Message", "User cancelled login!", engine::MessageDialog::Buttons::Ok, [&] { answered = true; }); };
    engine::GameObject& keysObject = f.w.engine->CreateObject("Keys");
    keysObject.AddComponent<MenuKeys>();
    f.Tap(360, 340);
    f.Type("Anna");
    f.Key(Key::Enter);
    // The Enter that opened the dialog must not answer it as well, so it is still open after that
    // frame.
    ASSERT_NE(f.w.dialog->Current(), nullptr);
    EXPECT_FALSE(f.name->Focused());
    // One more frame lets the label drop its caret now that the focus is gone.
    f.w.Frames(1);
    EXPECT_EQ(f.name->display->text, "Anna");
    f.Key(Key::Enter);
    EXPECT_TRUE(answered);
    EXPECT_EQ(f.w.dialog->Current(), nullptr);
}

#include "platform/services/WebTextEntry.h"

#include <emscripten.h>

#include "platform/engine/Engine.h"
#include "platform/render/TextField.h"

// What the hidden input says, one item at a time; the numbers are TextEntryItem's.
// clang-format off
EM_JS(void, grainfit_text_entry_show, (int on), {
    if (typeof document !== "object" || !document.body) return;
    var t = Module.grainfitTextEntry;
    if (!t) {
        // The input holds one character before what was typed, so a Backspace on an empty entry
        // still has something to delete: deleting it deletes a character the field held before.
        t = Module.grainfitTextEntry = {queue: [], on: false, held: "", mark: " "};
        var el = t.input = document.createElement("input");
        el.id = "text-entry";
        el.type = "text";
        el.tabIndex = -1;
        el.autocomplete = "off";
        el.spellcheck = false;
        el.setAttribute("autocapitalize", "off");
        el.setAttribute("autocorrect", "off");
        el.setAttribute("enterkeyhint", "done");
        el.setAttribute("aria-label", "Text entry");
        // On the screen (a phone scrolls to an input off it) but unseen; 16px keeps a phone from
        // zooming in on it.
        el.style.cssText = "position:fixed;left:0;bottom:0;width:1px;height:1px;margin:0;padding:0;border:0;" +
            "opacity:0;background:transparent;color:transparent;caret-color:transparent;font-size:16px;";
        document.body.appendChild(el);
        // What changed since the game was last told, by characters: those past the common start are
        // deleted, the new ones typed. A composition (an input method, a phone's word being typed)
        // shows as it goes, and its end replaces it with what was chosen.
        t.sync = function () {
            if (!t.on) return;
            var before = Array.from(t.held), now = Array.from(el.value), same = 0;
            while (same < before.length && same < now.length && before[same] === now[same]) same++;
            for (var i = same; i < before.length; i++) t.queue.push({item: 2});
            if (same < now.length) t.queue.push({item: 1, text: now.slice(same).join("")});
            t.held = el.value;
        };
        // Outside a composition the mark comes back once it was deleted.
        var settle = function (composing) {
            t.sync();
            if (composing || !t.on || el.value.startsWith(t.mark)) return;
            el.value = t.mark + el.value;
            t.held = el.value;
            el.setSelectionRange(el.value.length, el.value.length);
        };
        el.addEventListener("input", function (e) { settle(e.isComposing); });
        el.addEventListener("compositionend", function () { settle(false); });
        // A desktop keyboard's keys reach the game through SDL, which keeps their characters out of
        // the input; a phone's Enter that SDL cannot name (no key code) submits from here.
        el.addEventListener("keydown", function (e) {
            if (e.key !== "Enter" || e.code || e.isComposing || !t.on) return;
            t.queue.push({item: 3});
            e.preventDefault();
        });
        // The focus going elsewhere on the page ends the typing; the whole window losing it (another
        // program, another tab) does not, and the input gets it back with the window.
        el.addEventListener("blur", function () {
            if (!t.on || !document.hasFocus()) return;
            t.sync();
            t.on = false;
            t.queue.push({item: 4});
        });
        // A browser that focuses an input only within a gesture (Safari on a phone) gets it on the
        // next tap, as the field is tapped.
        document.addEventListener("touchend", function () {
            if (t.on && document.activeElement !== el) el.focus({preventScroll: true});
        }, true);
    }
    var el = t.input;
    if (on) {
        if (t.on && document.activeElement === el) return;
        if (!t.on) {
            el.value = t.mark;
            t.held = t.mark;
        }
        t.on = true;
        el.focus({preventScroll: true});
        el.setSelectionRange(el.value.length, el.value.length);
    } else if (t.on) {
        t.on = false;
        if (document.activeElement === el) el.blur();
    }
});

// The next item, 0 when none; text goes into `out` in pieces that fit, never splitting a character.
// The end of the typing waits while `takeEnd` is 0, so what came before it reaches the field first.
EM_JS(int, grainfit_text_entry_next, (char* out, int size, int takeEnd), {
    var t = Module.grainfitTextEntry;
    if (!t || !t.queue.length) return 0;
    var head = t.queue[0];
    if (head.item === 4 && !takeEnd) return 0;
    if (head.item !== 1) {
        t.queue.shift();
        return head.item;
    }
    var chars = Array.from(head.text), n = 0, bytes = 0;
    while (n < chars.length && bytes + lengthBytesUTF8(chars[n]) < size) bytes += lengthBytesUTF8(chars[n++]);
    stringToUTF8(chars.slice(0, n).join(""), out, size);
    if (n >= chars.length) t.queue.shift();
    else head.text = chars.slice(n).join("");
    return 1;
});
// clang-format on

namespace engine::web {

namespace {

enum TextEntryItem { NONE = 0, TEXT = 1, BACKSPACE = 2, ENTER = 3, END = 4 };

void Press(Input& input, Key key) {
    input.QueueKey(key, true);
    input.QueueKey(key, false);
}

}  // namespace

void ShowTextEntry(bool on) {
    grainfit_text_entry_show(on ? 1 : 0);
}

bool PassTextEntry(Engine& e) {
    Input& input = e.GetInput();
    bool any = false;
    char text[256];
    for (;;) {
        const int item = grainfit_text_entry_next(text, sizeof text, any ? 0 : 1);
        if (item == NONE) break;
        any = true;
        if (item == TEXT) {
            input.QueueText(text);
        } else if (item == BACKSPACE) {
            Press(input, Key::Backspace);
        } else if (item == ENTER) {
            Press(input, Key::Enter);
        } else if (item == END) {
            if (auto* field = dynamic_cast<TextField*>(e.ResolveComponent(input.TextFocus())))
                field->Blur();
            else
                input.SetTextFocus(0);
            break;
        }
    }
    return any;
}

}  // namespace engine::web

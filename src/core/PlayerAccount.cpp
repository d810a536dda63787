/*
 * Keeps the player's id and token in the settings store and treats them as one pair. Stored
 * classifies both keys first and returns an account only when both pass the SDK's checks; SignIn
 * applies the same checks before it writes, so it refuses a pair that Stored would reject. SignOut
 * writes empty texts, which Read reports the same way as absent keys.
 */
#include "core/PlayerAccount.h"

#include <variant>

#include "platform/engine/Engine.h"
#include "platform/services/Log.h"
#include "platform/services/Services.h"
#include "platform/services/SettingsStore.h"
#include "platform/services/SocialSdk.h"

namespace {

// The engine's services must already hold a store when an account is read or written.
engine::SettingsStore& Store() {
    return *engine::Engine::Current().GetServices().store;
}

// What is kept under `key`: nothing, a text, or something else (a number where a text belongs).
enum class Kept { Nothing, Text, Other };

Kept Read(std::string_view key, std::string& out) {
    const auto& all = Store().All();
    const auto it = all.find(key);
    if (it == all.end()) return Kept::Nothing;
    const std::string* text = std::get_if<std::string>(&it->second);
    if (!text) return Kept::Other;
    out = *text;
    return out.empty() ? Kept::Nothing : Kept::Text;
}

}  // namespace

PlayerAccount PlayerAccount::Stored() {
    PlayerAccount stored;
    const Kept id = Read(ID_KEY, stored.id);
    const Kept token = Read(TOKEN_KEY, stored.token);
    // Neither key held is the ordinary signed-out state, so it returns without a log line.
    if (id == Kept::Nothing && token == Kept::Nothing) return {};
    const char* why = nullptr;
    if (id == Kept::Other || token == Kept::Other)
        why = "is not text";
    else if (id == Kept::Nothing)
        why = "has a token but no id";
    else if (token == Kept::Nothing)
        why = "has an id but no token";
    else if (!engine::SocialSdk::UsableUserId(stored.id))
        why = "has an id that cannot be used";
    else if (!engine::SocialSdk::UsableToken(stored.token))
        why = "has a token that cannot be used";
    if (!why) return stored;
    engine::Log::Warn(std::string("Stored player account ") + why + "; reading it as signed out");
    // A fresh account, because `stored` may hold an id by now and SignedIn looks at the id alone.
    return {};
}

bool PlayerAccount::SignIn(const std::string& id, const std::string& token) {
    if (!engine::SocialSdk::UsableUserId(id) || !engine::SocialSdk::UsableToken(token)) {
        engine::Log::Error("Not keeping a player account whose id or token cannot be used");
        return false;
    }
    Store().SetString(ID_KEY, id);
    Store().SetString(TOKEN_KEY, token);
    Store().Flush();
    return true;
}

void PlayerAccount::SignOut() {
    Store().SetString(ID_KEY, "");
    Store().SetString(TOKEN_KEY, "");
    Store().Flush();
}

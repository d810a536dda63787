// The leaderboard panel: the online ranking as rows, the player's own row apart, and the social
// log-in that puts the player's best score into the table.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/LeaderConfig.h"
#include "core/VantroSingleton.h"
#include "platform/engine/Signal.h"
#include "platform/services/SocialSdk.h"

namespace engine {
class Button;
class GameObject;
class Picture;
class ScrollView;
class Text;
}  // namespace engine

// One row: position, flag, picture, name and score.
class LeaderItem : public engine::Component {
  public:
    engine::Text* textPosition = nullptr;
    engine::Text* textName = nullptr;
    engine::Text* textScore = nullptr;
    engine::Picture* profile_pic = nullptr;   // over the default picture (the name's initial)
    engine::Picture* imageCountry = nullptr;  // shows the default flag until a known one loads
    engine::Text* textInitial = nullptr;      // the default picture's letter
    engine::GameObject* medal = nullptr;      // the crown of the first three places

    // Fills the row; a position of 0 shows "beyond the ranking", one below 0 nothing yet.
    void SetLeader(int position, const LeaderConfig& record);
    void ShowPosition(int position);
    void DisplayProfilePic(const engine::SocialSdk::GraphResult& result);

    // The flag picture of a country code; null when it is not a code or has no picture.
    static std::shared_ptr<const engine::Image> FlagOf(engine::Engine& e, const std::string& code);
    static constexpr int FLAG_WIDTH = 56, FLAG_HEIGHT = 42, PICTURE_SIDE = 68;

  private:
    // The row's flag once its picture is at hand (the browser may fetch it first), the default
    // flag meanwhile and when there is none.
    void ShowFlag(const std::string& code);
    // Calls `show` with the flag of `code` once its file is at hand and readable.
    engine::Connection WhenFlag(const std::string& code,
                                std::function<void(std::shared_ptr<const engine::Image>)> show);
    engine::Connection flagWait, genericWait;
};

class LeaderManager : public VantroGame::VantroSingleton<LeaderManager> {
  public:
    static constexpr double OPEN_SECONDS = 0.1;  // the card grows in and shrinks out
    // Makes one empty row under the container, at its place in the list (0 first).
    std::function<LeaderItem&(engine::GameObject& parent, int index)> leaderRowTemplate;
    engine::GameObject* panelLoading = nullptr;
    engine::Button* buttonLogin = nullptr;
    LeaderItem* leaderMe = nullptr;
    engine::GameObject* parentLeader = nullptr;  // the ranked rows, in order
    engine::ScrollView* scroll = nullptr;        // moves parentLeader
    // The list's top edge, and its height with and without the log-in button under it.
    float listTop = 0, listHeightWithLogin = 0, listHeightAlone = 0;
    engine::GameObject* bg = nullptr;            // the panel body that opens and closes
    engine::Text* txtLoginHint = nullptr;  // in the own row's place while nobody is logged in
    engine::Button* buttonClose = nullptr;
    engine::Text* txtEmpty = nullptr;  // in the list's place when the ranking holds nobody
    std::string fbId;
    static constexpr float ROW_HEIGHT = 100;
    static constexpr int POSITION_UNKNOWN = -1;  // the own row's place until the ranking comes

    // Opens the panel over the current screen, then starts it.
    void OpenLeaderBoard();
    void StartLeader();
    void LoginFacebookClick();
    void CloseLeaderBoard();
    bool IsOpen() const;
    void SendGetList();
    void SendScore(LeaderConfig record);
    void ProcessData(int status, const std::vector<LeaderConfig>& list);
    void AuthCallback(const engine::SocialSdk::LoginResult& result);
    void ProcessFinishLogin(const engine::SocialSdk::GraphResult& result);
    // The buttons the keyboard may reach while the panel is open.
    std::vector<engine::Button*> Buttons() const;
    std::size_t RowCount() const;
    // For the automation: rows shown, and whether the loading indicator, log-in button and own row are.
    nlohmann::ordered_json AutomationState() const;

  protected:
    void OnDestroy() override;

  private:
    void ShowLoading(bool shown);
    void ShowLogin(bool shown);
    void ShowMe(bool shown);
};

#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qelt {

// The substitute for the game's own Android host code behind the activity's "CallAndroidFunc" and
// "CallAndroidFuncNoParam". It answers by a rule table (a parameter text and its answer, or an echo),
// or by a handler the program or a test installs, and sends every answer as an "AndroidBackLua"
// message to the receiver object, delivered at the next frame as the real host's messages are.
class AndroidHostCode {
public:
    // (method, param); answer(text) sends a reply.
    using Handler = std::function<void(const std::string& method, const std::string& param)>;

    std::string receiverObject = "UpdateWork";
    std::string receiverMethod = "AndroidBackLua";
    std::map<std::string, std::string> answers;
    bool echo = false;
    // Replaces the rule table when set.
    Handler handler;

    // Entered by the activity's methods on the calling (main) thread.
    void onCall(const std::string& method, const std::string& param);
    // Sends text to the receiver; nothing when no engine runs.
    void answer(const std::string& text) const;

    // Every call so far: (method, param).
    const std::vector<std::pair<std::string, std::string>>& calls() const noexcept { return calls_; }

private:
    std::vector<std::pair<std::string, std::string>> calls_;
};

}  // namespace qelt

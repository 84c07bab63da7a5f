#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/anim/PlayableHandle.h"
#include "engine/core/Behaviour.h"

namespace qelt {

enum class QueueMode { CompleteOthers = 0, PlayNow = 2 };

// The legacy clip player: named clips on the object, one playing at a time on a private graph, and a
// queue of clips to play when the current one ends.
class Animation : public Behaviour {
    QELT_OBJECT(Animation)
public:
    std::shared_ptr<AnimationClip> clip;  // played by Play() and on enable with playAutomatically
    bool playAutomatically = true;
    WrapMode wrapMode = WrapMode::Default;  // Default: each clip's own

    void addClip(const std::shared_ptr<AnimationClip>& clip, const std::string& name);
    void removeClip(std::string_view name);
    std::shared_ptr<AnimationClip> getClip(std::string_view name) const;
    int getClipCount() const noexcept { return static_cast<int>(clips_.size()); }

    bool play();
    bool play(std::string_view name);
    // After the current clip and everything queued before it (CompleteOthers), or at once (PlayNow).
    void playQueued(std::string_view name, QueueMode mode = QueueMode::CompleteOthers);
    void stop();
    bool isPlaying() const;
    bool isPlaying(std::string_view name) const;
    // The playing clip's name ("" when none plays).
    const std::string& playingName() const noexcept { return playing_; }
    double time() const;

protected:
    void onEnable() override;
    void onDisable() override;
    void update() override;

private:
    struct Named {
        std::string name;
        std::shared_ptr<AnimationClip> clip;
    };
    bool startClip(const std::string& name, const std::shared_ptr<AnimationClip>& clip);
    bool finished() const;

    std::vector<Named> clips_;
    std::vector<std::string> queue_;
    std::string playing_;
    PlayableGraph graph_;
    PlayableHandle node_;
};

}  // namespace qelt

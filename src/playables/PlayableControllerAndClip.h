#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/anim/AnimatorController.h"
#include "engine/anim/PlayableHandle.h"
#include "engine/core/Behaviour.h"

namespace qelt {

class Animator;

// Keeps named animation sources (clips and state machines) as inputs of one mixer and plays exactly
// one of them at a time, switching at once by name or by input index. Sources stay in the graph on
// their own ports until removed; a removed source's port is taken by the next one added.
class PlayableControllerAndClip : public Behaviour {
    QELT_OBJECT(PlayableControllerAndClip)
public:
    int TestIndex = -1;
    std::shared_ptr<AnimatorController> TestController;
    std::shared_ptr<AnimationClip> TestClip;
    std::string Playables;
    std::string NowPlayable;

    void Init();
    void PlayController(const std::shared_ptr<AnimatorController>& controller);
    void PlayClip(const std::shared_ptr<AnimationClip>& clip);
    bool PlayName(const std::string& name);
    bool PlayIndex(int index);
    void AddControllerPlayable(const std::shared_ptr<AnimatorController>& controller);
    void AddClipPlayable(const std::shared_ptr<AnimationClip>& clip);
    void AddPlayable(const std::string& name, const PlayableHandle& node);
    bool IsPlayableValid(int index);
    void RemovePlayable(const std::string& name);
    void RemovePlayable(int index);
    void RemoveDic(int index);
    void UpdateString();
    void TestSetController() { PlayController(TestController); }
    void TestSetClip() { PlayClip(TestClip); }
    void TestPlayIndex() { PlayIndex(TestIndex); }
    void TestRemoveIndex() { RemovePlayable(TestIndex); }

    PlayableHandle mixer() const noexcept { return _mix; }
    int nowPlayIndex() const noexcept { return _nowPlayIndex; }

protected:
    void awake() override;
    void onDestroy() override;

private:
    // Name -> index in the order names were added; a removed entry leaves a hole that the next new
    // name fills (the most recent hole first), which is the order Playables lists them in.
    std::vector<std::optional<std::pair<std::string, int>>> _playableNameDic;
    std::vector<std::size_t> _nameHoles;
    std::map<int, PlayableHandle> _playableDic;

    int* findName(const std::string& name);
    void placeName(const std::string& name, int index);

    PlayableGraph _graph;
    PlayableHandle _mix;
    Ref<Animator> _animator;
    int _nowPlayIndex = -1;
};

}  // namespace qelt

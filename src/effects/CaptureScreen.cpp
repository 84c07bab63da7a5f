/*
 * Records what a camera renders as numbered PNG files. start points the camera of the same object
 * at an off-screen target, fixes the capture frame rate, swaps particle shaders and hooks capture
 * to the camera's onPostRender. Each call of that hook then reads the target back, converts it and
 * writes one file, until lastTime seconds have passed. start does not work out lastTime;
 * CalculateEffectTime sets it when called. onDestroy and the destructor take the hook off again.
 */
#include "src/effects/CaptureScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "engine/anim/AnimationClip.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "src/content/SafeFiles.h"

namespace qelt {

namespace {

// The sRGB transfer curve on one 8-bit channel: 0 and 255 stay as they are, and 128 becomes 188.
std::uint8_t linearToGamma(std::uint8_t c) {
    const float l = static_cast<float>(c) / 255.0f;
    const float g = l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
    return static_cast<std::uint8_t>(std::clamp(std::lround(g * 255.0f), 0L, 255L));
}

// Every object of the active scene, inactive ones included.
void forEachObject(const std::function<void(GameObject&)>& visit) {
    Scene* scene = Engine::current().sceneManager().activeScene();
    if (scene == nullptr) return;
    // A std::function, so that the lambda can call itself; a parent is visited before its
    // children.
    std::function<void(Transform&)> walk = [&](Transform& t) {
        visit(*t.gameObject());
        for (std::size_t i = 0; i < t.childCount(); ++i) walk(*t.getChild(i));
    };
    for (GameObject* root : scene->rootGameObjects()) walk(*root->transform());
}

}  // namespace

// The hook captures `this`, so it has to be gone before the object is, even if onDestroy did not
// run.
CaptureScreen::~CaptureScreen() {
    detach();
}

// Returns the folder and creates it on the way; an empty result means that no folder can be used,
// and capture then gives up.
std::string CaptureScreen::SavePath() const {
    const std::filesystem::path data = Engine::current().application().persistentDataPath();
    if (data.empty()) return {};
    // The path comes from scene data or scripts: a name that climbs out of the data folder is refused.
    try {
        // An absolute savePath replaces `data` in this expression instead of extending it, so the
        // result has to be checked, not just the name.
        const std::filesystem::path folder = savePath.empty() ? data / "EffectCaptures" : data / savePath;
        // canonical throws for a path that does not exist, so the data folder is created first.
        std::filesystem::create_directories(data);
        const auto resolved = SafeFiles::ResolveWithin(std::filesystem::canonical(data), folder, true);
        std::filesystem::create_directories(resolved);
        return resolved.string();
    } catch (const std::exception&) {
        return {};
    }
}

void CaptureScreen::start() {
    Camera* camera = getComponent<Camera>();
    // Without a camera nothing is hooked, and the component records nothing.
    if (camera == nullptr) return;
    _camera = camera;
    // A texture needs at least one pixel each way, even if the camera reports 0.
    const int w = std::max(1, camera->pixelWidth());
    const int h = std::max(1, camera->pixelHeight());
    _target = std::make_shared<RenderTexture>(w, h, 24, RenderTexture::Format::ARGBHalf, "CaptureScreen");
    camera->setTargetTexture(_target);
    Time::current().setCaptureFramerate(frameRate);
    _startTime = static_cast<float>(Time::current().time());
    _idx = 0.0f;
    ChangeMaterials();
    _texture = std::make_shared<Texture2D>(w, h, "CaptureScreen");
    // Drops the hook of an earlier start, which would otherwise write each frame twice.
    detach();
    _postRender = camera->onPostRender.add([this](Camera&) { capture(); });
}

void CaptureScreen::ChangeMaterials() {
    auto additive = Shader::find(kAdditiveCaptureShader);
    auto alphaBlend = Shader::find(kAlphaBlendCaptureShader);
    // Both shaders are needed: if one is missing, no material is changed, but start still goes on
    // to record.
    if (!additive || !alphaBlend) {
        Console::current().error("没找到录屏用的shader，请先导入项目");
        return;
    }
    forEachObject([&](GameObject& go) {
        for (Renderer* renderer : go.getComponents<Renderer>()) {
            // These are the shared materials, so other renderers using the same one change with
            // it.
            for (const auto& material : renderer->sharedMaterials()) {
                if (!material || !material->shader()) continue;
                const std::string& name = material->shader()->name();
                if (name == "KX2/Particles/Additive" || name == "Hidden/KX2/Particles/UI/Additive")
                    material->setShader(additive);
                else if (name == "KX2/Particles/AlphaBlend" || name == "Hidden/KX2/Particles/UI/AlphaBlend")
                    material->setShader(alphaBlend);
            }
        }
    });
}

// Takes the longest clip of all animators in the scene: clips of 1.5 and 2 seconds give 2. They
// are not added up, and a scene without clips gives 0.
void CaptureScreen::CalculateEffectTime() {
    float longest = 0.0f;
    forEachObject([&](GameObject& go) {
        for (Animator* animator : go.getComponents<Animator>()) {
            const auto& controller = animator->runtimeAnimatorController();
            if (!controller) continue;
            for (const auto& clip : controller->animationClips())
                if (clip) longest = std::max(longest, clip->length());
        }
    });
    lastTime = longest;
}

void CaptureScreen::capture() {
    // A frame at exactly lastTime is still taken. _refused keeps a bad folder from being reported
    // again on every frame.
    if (static_cast<float>(Time::current().time()) - _startTime > lastTime || !_target || _refused) return;
    // Resolved for every frame, so a savePath changed during the recording is checked before the
    // next write.
    const std::string folder = SavePath();
    if (folder.empty()) {
        _refused = true;
        Console::current().error("CaptureScreen: the capture folder lies outside the data folder: " +
                                 savePath);
        return;
    }
    _texture = _target->readPixels();
    std::vector<std::uint8_t> pixels = _texture->pixels();
    for (std::size_t i = 0; i < pixels.size(); ++i)
        if (i % 4 != 3) pixels[i] = linearToGamma(pixels[i]);
    _texture->setPixels(std::move(pixels));
    char name[32];
    // Pads to at least four digits: 7 gives "frame0007.png". Higher numbers get wider and still
    // fit the 32 bytes.
    std::snprintf(name, sizeof name, "frame%04d.png", static_cast<int>(_idx));
    const Bytes png = _texture->encodeToPNG();
    try {
        SafeFiles::WriteAtomic(std::filesystem::path(folder) / name,
                               std::span<const std::uint8_t>(png.data(), png.size()));
    } catch (const std::exception& e) {
        Console::current().error(std::string("CaptureScreen: ") + e.what());
        // The number is not advanced, so the next frame reuses it and the sequence on disk has no
        // gap.
        return;
    }
    _idx += 1.0f;
}

void CaptureScreen::onDestroy() {
    detach();
    // The fixed rate belongs to the recording; the game runs on real time again without it.
    Time::current().setCaptureFramerate(0);
}

void CaptureScreen::detach() {
    if (Camera* camera = _camera.get()) camera->onPostRender.remove(_postRender);
}

QELT_REFLECT(CaptureScreen) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("savePath", &CaptureScreen::savePath);
    cls.field("frameRate", &CaptureScreen::frameRate);
    cls.field("lastTime", &CaptureScreen::lastTime);
    // Reading this property runs the whole of SavePath, including the creation of the folders.
    cls.property("SavePath", &CaptureScreen::SavePath);
    cls.method("ChangeMaterials", &CaptureScreen::ChangeMaterials);
    cls.method("CalculateEffectTime", &CaptureScreen::CalculateEffectTime);
}

}  // namespace qelt

/*
 * Start sets up the camera, two textures and the global shader values, then hooks blur to the
 * camera's pre-render event. The camera draws into mFogBuff; blur copies that through smaller
 * temporaries into mFogBuff2, the one scene shaders sample, so they see the result of the render
 * before. The hook captures this object, so it must be removed before the object goes.
 */
#include "src/effects/FogOfWar.h"

#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/LayerMask.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderContext.h"
#include "engine/render/Shader.h"
#include "src/effects/EffectShaders.h"

namespace qelt {

FogOfWar::~FogOfWar() {
    detachCamera();
}

void FogOfWar::start() {
    mCenter = transform();
    // Looking down with world forward as the up direction puts forward at the top of the camera's
    // view.
    mCenter->setRotation(Quaternion::lookRotation(-Vector3::up, Vector3::forward));

    mCamForFog = getComponent<Camera>();
    if (mCamForFog == nullptr) return;
    mCamForFog->setOrthographic(true);
    mCamForFog->setOrthographicSize(halfHeight);
    applyClearing();

    // The ratio is truncated first: a 25 x 10 area gets a 768-pixel-wide texture, not 960.
    const int ratio = halfHeight > 0.0f ? static_cast<int>(halfWidth / halfHeight) : 0;
    const int width = ratio * FOG_TEXTURE_HEIGHT;
    mFogBuff =
        std::make_shared<RenderTexture>(width, FOG_TEXTURE_HEIGHT, 0, RenderTexture::Format::R8, "FogBuff");
    mFogBuff2 =
        std::make_shared<RenderTexture>(width, FOG_TEXTURE_HEIGHT, 0, RenderTexture::Format::R8, "FogBuff2");
    mCamForFog->setTargetTexture(mFogBuff);

    // A negative layer number gives an empty mask, and the camera then draws no objects.
    const int layer = LayerMask::NameToLayer(warEyeLayer);
    mCamForFog->setCullingMask(layer >= 0 ? (1 << layer) : 0);

    // Published once, after rotation and size are set; moving the camera later does not update it.
    Shader::setGlobalMatrix("g_WarFogVP",
                            mCamForFog->gpuProjectionMatrix(false) * mCamForFog->worldToCameraMatrix());
    Shader::setGlobalTexture("g_WarFog", ShaderTexture{nullptr, mFogBuff2, nullptr});
    publishColor();

    // An assigned material is kept; if the shader is not found, blurMat stays null.
    if (!blurMat) {
        EffectShaders::ensureRegistered();
        if (auto shader = Shader::find("Qelt/Effects/FogBlur")) blurMat = std::make_shared<Material>(shader);
    }
    // Drops an earlier hook so that a repeated start does not leave two.
    detachCamera();
    fogCamera_ = mCamForFog;
    preRender_ = mCamForFog->onPreRender.add([this](Camera&) { blur(); });
    subscribed_ = true;
}

void FogOfWar::applyClearing() {
    if (mCamForFog == nullptr) return;
    if (mark) {
        mCamForFog->setClearFlags(Camera::ClearFlags::Nothing);
    } else {
        mCamForFog->setClearFlags(Camera::ClearFlags::SolidColor);
        mCamForFog->setBackgroundColor(Color(0.0f, 0.0f, 0.0f, 1.0f));
    }
}

void FogOfWar::publishColor() {
    Shader::setGlobalColor("g_WarFogCol", fogColor);
    // The fog shaders read "g_value" as the fog colour as well.
    Shader::setGlobalColor("g_value", fogColor);
}

void FogOfWar::blur() {
    RenderContext* context = RenderContext::get();
    if (context == nullptr || !mFogBuff || !mFogBuff2) return;
    const auto format = mFogBuff->format();
    // A 768 x 384 fog texture is worked on at 192 x 96.
    auto current = RenderTexture::getTemporary(mFogBuff->width() / 4, mFogBuff->height() / 4, 0, format);
    auto other = RenderTexture::getTemporary(mFogBuff->width() / 4, mFogBuff->height() / 4, 0, format);
    context->blit(mFogBuff, current, nullptr);
    // Each pass reads one texture and writes the other; the swap leaves the newest in `current`.
    // With blurIteration 0 the fog is only scaled down and up.
    for (int i = 0; i < blurIteration; ++i) {
        context->blit(current, other, blurMat.get());
        std::swap(current, other);
    }
    context->blit(current, mFogBuff2, nullptr);
    RenderTexture::releaseTemporary(current);
    RenderTexture::releaseTemporary(other);
}

void FogOfWar::onEnable() {
    Shader::enableKeyword("WAR_FOG_ON");
}

void FogOfWar::onDisable() {
    Shader::disableKeyword("WAR_FOG_ON");
}

void FogOfWar::onDestroy() {
    detachCamera();
}

void FogOfWar::onValidate() {
    publishColor();
    // Has no effect when values are edited before start has found the camera.
    applyClearing();
}

void FogOfWar::detachCamera() {
    // Start, onDestroy and the destructor all come here; the flag lets only the first call after a
    // hook do the removal.
    if (!subscribed_) return;
    subscribed_ = false;
    // The camera may already be gone when the object is torn down.
    if (Camera* camera = fogCamera_.get()) camera->onPreRender.remove(preRender_);
    fogCamera_ = nullptr;
}

QELT_REFLECT(FogOfWar) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("warEyeLayer", &FogOfWar::warEyeLayer);
    cls.field("halfWidth", &FogOfWar::halfWidth);
    cls.field("halfHeight", &FogOfWar::halfHeight);
    cls.field("value", &FogOfWar::value);
    cls.field("fogColor", &FogOfWar::fogColor);
    cls.field("mark", &FogOfWar::mark);
    cls.field("blurMat", &FogOfWar::blurMat);
    cls.field("blurIteration", &FogOfWar::blurIteration);
}

}  // namespace qelt

/*
 * Steps the moving and flickering effect components by hand and compares transforms, child
 * visibility, line points and light values with figures worked out from their settings. Each test
 * builds its objects, sets the component's fields, advances the clock by whole frames and reads
 * the result. Some components act as soon as they are added or activated, others at their first
 * frame, so the order of setting fields, activating and stepping matters. Where a component must
 * see its settings on waking, the object is kept inactive until they are filled in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Shader.h"
#include "src/effects/EffectDelay.h"
#include "src/effects/EffectRotation.h"
#include "src/effects/EffectScroll.h"
#include "src/effects/EffectTranslate.h"
#include "src/effects/FireTremble.h"
#include "src/effects/FloatingObj.h"
#include "src/effects/RangeFollowCamera.h"
#include "src/effects/StaticBatching.h"
#include "src/effects/Trail.h"
#include "src/scene/FireTrembleTarget.h"
#include "tests/support/TestEngine.h"

namespace qelt {
namespace {

// How far apart two rotations put the forward and up axes.
float rotationGap(const Quaternion& a, const Quaternion& b) {
    // Two axes are compared because forward alone would miss a roll around it. Working on rotated
    // axes also makes q and -q, which are the same rotation, come out as equal. The result runs
    // from 0 to 2.
    return std::max((a * Vector3::forward - b * Vector3::forward).magnitude(),
                    (a * Vector3::up - b * Vector3::up).magnitude());
}

// The effect components on an engine whose clock the test moves by hand, 0.1 s a frame.
class MotionComponentsTest : public ::testing::Test, public testing::TestEngine {
protected:
    MotionComponentsTest() { frameStep = 0.1; }

    // An object with `n` direct children.
    static GameObject* withChildren(int n) {
        auto* go = GameObject::create("Effect");
        // Passing false keeps each child's local values, so the children start out at the parent's
        // own position.
        for (int i = 0; i < n; ++i)
            GameObject::create("Child")->transform()->setParent(go->transform(), false);
        return go;
    }
    static bool childActive(GameObject* go, std::size_t i) {
        return go->transform()->getChild(i)->gameObject()->activeSelf();
    }
};

TEST_F(MotionComponentsTest, EffectDelayShowsChildrenAfterItsDelayAndHidesThemAgainOnReEnable) {
    auto* go = withChildren(2);
    auto* delay = go->addComponent<EffectDelay>();
    // The children are already hidden here, before any frame has run. Two frames make 0.2 s, still
    // short of 0.25 s; by the fourth frame the delay is over.
    delay->DelayTime = 0.25f;
    EXPECT_FALSE(childActive(go, 0));
    frames(2);  // 0.2 s
    EXPECT_FALSE(childActive(go, 1));
    EXPECT_FALSE(delay->IsDone());
    frames(2);
    EXPECT_TRUE(childActive(go, 0));
    EXPECT_TRUE(childActive(go, 1));
    EXPECT_TRUE(delay->IsDone());

    // DelayTime keeps its default here, and the first frame is already enough to show the child.
    auto* instant = withChildren(1)->addComponent<EffectDelay>();
    frame();
    EXPECT_TRUE(childActive(instant->gameObject(), 0));  // shown by the start step itself
    // Switching the component off and on starts the delay over: the child is hidden at once and
    // comes back with the next frame.
    instant->setEnabled(false);
    instant->setEnabled(true);
    EXPECT_FALSE(childActive(instant->gameObject(), 0));
    frame();
    EXPECT_TRUE(childActive(instant->gameObject(), 0));
}

TEST_F(MotionComponentsTest, EffectScrollKeepsChildrenInsideItsWindowMovingTowardsMinusZ) {
    auto* go = withChildren(3);
    auto* scroll = go->addComponent<EffectScroll>();
    scroll->Speed = 1.3f;
    // Adding the component has already spaced the children one unit apart, at z = 0, 1 and 2,
    // before any frame has run.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(go->transform()->getChild(i)->localPosition().z, float(i));
    float last = go->transform()->getChild(1)->localPosition().z;
    int decreased = 0;
    for (int f = 0; f < 60; ++f) {
        frame();
        for (std::size_t i = 0; i < 3; ++i) {
            const Vector3 p = go->transform()->getChild(i)->localPosition();
            EXPECT_GE(p.z, 0.0f);
            // Both ends of the window are allowed, and its length of 3 is one unit for each child.
            EXPECT_LE(p.z, 3.0f);
            EXPECT_EQ(p.x, 0.0f);
        }
        const float z = go->transform()->getChild(1)->localPosition().z;
        // A wrap-around raises z and is not counted; requiring more than 50 of 60 frames leaves
        // room for nine of them.
        if (z < last) ++decreased;
        last = z;
    }
    EXPECT_GT(decreased, 50);  // down every frame but the wrap-arounds
    // The travelled length is wrapped as well, so it stays within the window instead of growing
    // with time.
    EXPECT_LE(std::fabs(scroll->passLength), 3.0f);
}

TEST_F(MotionComponentsTest, EffectTranslateMovesAlongItsSpeedForItsTimeThenHidesAndRestarts) {
    auto* go = withChildren(1);
    go->transform()->setLocalPosition(Vector3(1, 0, 0));
    go->setActive(false);  // settings first, as a scene would load them
    auto* move = go->addComponent<EffectTranslate>();
    move->Speed = Vector3(2, 0, 0);
    move->LastTime = 1.0f;
    move->HideAfterDone = true;
    go->setActive(true);
    // 1 + 2 * 0.5 = 2: the start position plus half a second at 2 units a second.
    frames(5);  // the start step and 0.5 s of updates
    EXPECT_NEAR(go->transform()->localPosition().x, 2.0f, 1e-4f);
    // Eleven frames make 1.1 s, but the motion ends at LastTime: x stops at 1 + 2 * 1 = 3 instead
    // of running on to 3.2.
    frames(6);
    EXPECT_NEAR(go->transform()->localPosition().x, 3.0f, 1e-4f);
    EXPECT_TRUE(move->IsDone());
    EXPECT_FALSE(childActive(go, 0));
    // Takes effect without a frame: the object is back at x = 1 and no longer done.
    move->Restart();
    EXPECT_NEAR(go->transform()->localPosition().x, 1.0f, 1e-4f);
    EXPECT_FALSE(move->IsDone());
    EXPECT_FALSE(childActive(go, 0));  // restarting does not show the children again
}

TEST_F(MotionComponentsTest, EffectRotationTurnsByItsSpeedPerSecond) {
    auto* go = GameObject::create("Spin");
    go->addComponent<EffectRotation>()->Speed = Vector3(0, 90, 0);
    // 90 degrees a second is 9 degrees a frame, so ten frames make the quarter turn.
    frames(10);  // 1 s
    EXPECT_LT(rotationGap(go->transform()->rotation(), Quaternion::euler(0, 90, 0)), 1e-3f);
}

TEST_F(MotionComponentsTest, FloatingObjCompletesOneRevolutionPerFrequencyOfPhysicsTime) {
    auto* go = GameObject::create("Float");
    go->transform()->setLocalPosition(Vector3(5, 5, 5));
    go->setActive(false);
    auto* floating = go->addComponent<FloatingObj>();
    floating->offset = Vector3(1, 0.5f, 0);
    // This value works as a period in seconds: one turn takes 2 s.
    floating->frequency = 2.0f;
    go->setActive(true);
    // amplitude holds the angular speed derived from the period, 2 * PI / 2 = PI radians a second.
    EXPECT_FLOAT_EQ(floating->amplitude, Mathf::PI);
    frame();
    const Vector3 start = go->transform()->localPosition();
    // On an ellipse with half-axes 1 and 0.5 the distance from the centre lies between 0.5 and 1,
    // so this tolerance accepts whatever phase the motion starts at.
    EXPECT_NEAR((start - Vector3(5, 5, 5)).magnitude(), 1.0f, 0.51f);
    EXPECT_FLOAT_EQ(start.z, 5.0f);
    frames(10);  // 1 s: half a turn, to the opposite point
    const Vector3 half = go->transform()->localPosition();
    EXPECT_NEAR(half.x - 5, -(start.x - 5), 1e-3f);
    EXPECT_NEAR(half.y - 5, -(start.y - 5), 1e-3f);
    frames(10);
    EXPECT_LT((go->transform()->localPosition() - start).magnitude(), 1e-3f);
    // Stopping puts the object back at its original place exactly, and the frames after it must
    // not move it again.
    floating->Stop();
    frames(3);
    EXPECT_EQ(go->transform()->localPosition(), Vector3(5, 5, 5));
}

TEST_F(MotionComponentsTest, RangeFollowCameraUsesFlattenedAxesAndIgnoresForwardWhenLookingDown) {
    auto* camGo = GameObject::create("Cam");
    auto* cam = camGo->addComponent<Camera>();
    camGo->transform()->setPosition(Vector3(1, 10, 2));
    // Looking straight down, the forward axis has no horizontal part, so the offset's z of 5 adds
    // nothing and only its y counts: 10 + 1 = 11.
    camGo->transform()->setRotation(Quaternion::euler(90, 0, 0));  // straight down
    auto* follower = GameObject::create("Follower")->addComponent<RangeFollowCamera>();
    follower->offset = Vector3(0, 1, 5);
    follower->SetCamera(cam);
    frame();
    EXPECT_LT((follower->transform()->position() - Vector3(1, 11, 2)).magnitude(), 1e-4f);

    // Flattened, forward is +x and right is -z, so the offset (2, 0, 3) gives (1 + 3, 10, 2 - 2) =
    // (4, 10, 0). The flattened axis has full length again; otherwise the 30 degree tilt would
    // shorten the 3 units to about 2.6. The rotation, in contrast, is taken over with its tilt.
    camGo->transform()->setRotation(Quaternion::euler(30, 90, 0));  // tilted, facing +x
    follower->offset = Vector3(2, 0, 3);
    frame();
    EXPECT_LT((follower->transform()->position() - Vector3(4, 10, 0)).magnitude(), 1e-3f);
    EXPECT_LT(rotationGap(follower->transform()->rotation(), camGo->transform()->rotation()), 1e-4f);
}

TEST_F(MotionComponentsTest, TrailKeepsItsJointsWithinTheSegmentLimitAndFeelsNoEndForceFacingForward) {
    auto* go = GameObject::create("Trail");
    auto* line = go->addComponent<LineRenderer>();
    auto* trail = go->addComponent<Trail>();
    // With no wind, a joint's speed can come only from the trail itself, which the rest check
    // below relies on.
    trail->wind = Vector3::zero;
    frame();
    // The loops below index joints and line points alike, so both must have the same count.
    ASSERT_EQ(trail->joints().size(), 7u);
    EXPECT_EQ(line->positionCount(), 7);
    // Facing +z the trail's backward axis has no x part: a chain at rest stays at rest.
    for (const auto& joint : trail->joints()) EXPECT_EQ(joint->speed.magnitude(), 0.0f);

    for (int f = 0; f < 30; ++f) {
        go->transform()->setPosition(Vector3(0, 0, 0.3f * float(f)));
        frame();
        const auto& joints = trail->joints();
        // The first joint is pinned to the object, and the others are measured along the chain
        // from it.
        EXPECT_EQ(joints[0]->pos, go->transform()->position());
        for (std::size_t i = 1; i < joints.size(); ++i) {
            // Pulled back to the limit, then moved by at most its speed for one frame.
            const float reach =
                trail->limitMax * trail->limitMaxScaleCurrent + joints[i]->speed.magnitude() * 0.1f;
            EXPECT_LE((joints[i]->pos - joints[i - 1]->pos).magnitude(), reach + 1e-3f);
            EXPECT_EQ(line->getPosition(int(i)), joints[i]->pos);
        }
    }
    // The current scale approaches the new one gradually: after 0.5 s it has passed 1.5 but has
    // not reached 2.
    trail->SetLimitMaxScale(2.0f);
    frames(5);
    EXPECT_GT(trail->limitMaxScaleCurrent, 1.5f);
    EXPECT_LT(trail->limitMaxScaleCurrent, 2.0f);
}

TEST_F(MotionComponentsTest, StaticBatchingMergesItsListedObjectsWhenCreated) {
    // One material is shared by both renderers, which are expected to end up in a single batch.
    auto material = std::make_shared<Material>(Shader::find("Qelt/Unlit"));
    std::vector<MeshRenderer*> renderers;
    for (int i = 0; i < 2; ++i) {
        auto* go = GameObject::create("Rock");
        go->transform()->setPosition(Vector3(float(i) * 2.0f, 0, 0));
        go->addComponent<MeshFilter>()->setSharedMesh(Mesh::cube());
        renderers.push_back(go->addComponent<MeshRenderer>());
        renderers.back()->setSharedMaterial(material);
    }
    auto* root = GameObject::create("Rocks");
    // The list must be complete before the component wakes, because the merge happens on
    // activation and no frame is run here.
    root->setActive(false);
    // The null entry in the middle must not keep the objects around it from being merged.
    root->addComponent<StaticBatching>()->gos = {renderers[0]->gameObject(), nullptr,
                                                 renderers[1]->gameObject()};
    root->setActive(true);
    // Checked first, since two renderers without a batch would also compare equal below.
    ASSERT_TRUE(renderers[0]->staticBatch());
    EXPECT_EQ(renderers[0]->staticBatch(), renderers[1]->staticBatch());
}

// A point-light slot that records what the fire handed it.
class RecordingSlot : public Behaviour, public FireTrembleTarget {
    QELT_OBJECT(RecordingSlot)
public:
    // Reads the intensity during the call, so the test can tell whether the light was already
    // updated for that frame.
    void Tremble(Light* light, MaterialPropertyBlock*) override {
        ++calls;
        lastIntensity = light->intensity();
    }
    int calls = 0;
    float lastIntensity = 0.0f;
};

TEST_F(MotionComponentsTest, FireTrembleFlickersItsLightWithinItsScalesAndDrivesPointLightSlots) {
    auto* go = GameObject::create("Fire");
    auto* light = go->addComponent<Light>();
    light->setColor(Color(1, 0.5f, 0, 1));
    light->setIntensity(2.0f);
    light->setRange(10.0f);
    auto* fire = go->addComponent<FireTremble>();
    // Seed and phase are given fixed values before the first frame, so the sampled flicker does
    // not hang on random ones.
    fire->TrembleSeed = 1.0f;
    fire->TremblePhase = 0.5f;
    auto* slot = GameObject::create("Lit")->addComponent<RecordingSlot>();
    // The null slot must be passed over without disturbing the calls to the real one.
    fire->PointLights = {slot, nullptr};
    // The starting values lie outside the expected range of 2 to 2.6, so the first frame replaces
    // both.
    float lowest = 100, highest = 0;
    for (int f = 0; f < 40; ++f) {
        frame();
        lowest = std::min(lowest, light->intensity());
        highest = std::max(highest, light->intensity());
        EXPECT_GE(light->range(), 10.0f - 1e-4f);
        // The flicker only ever enlarges: the range goes up to 1.17 times its 10, and the
        // intensity up to 1.3 times its 2.
        EXPECT_LE(light->range(), 11.7f + 1e-4f);
    }
    EXPECT_GE(lowest, 2.0f - 1e-4f);
    EXPECT_LE(highest, 2.6f + 1e-4f);
    EXPECT_GT(highest - lowest, 0.2f);  // it does flicker
    // One call for each of the 40 frames.
    EXPECT_EQ(slot->calls, 40);
    // Equal values mean that the slot is called after the light got its intensity for the frame.
    EXPECT_EQ(slot->lastIntensity, light->intensity());
    // The flicker colour is the light's hue shifted by HueShift.
    float h0, s0, v0, h1, s1, v1;
    // The base hue comes from the colour set at the top, so the check does not depend on the
    // light's present colour.
    Color::RGBToHSV(Color(1, 0.5f, 0, 1), h0, s0, v0);
    Color::RGBToHSV(fire->trembleColor(), h1, s1, v1);
    EXPECT_NEAR(h1 - h0, 0.023f, 1e-3f);
    fire->MakeRandom();
    // The drawn seed may lie up to 0.5 to either side of 1, ends included.
    EXPECT_GE(fire->TrembleSeed, 0.5f);
    EXPECT_LE(fire->TrembleSeed, 1.5f);
}

}  // namespace
}  // namespace qelt

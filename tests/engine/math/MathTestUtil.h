/*
 * Comparison predicates for the math tests that return a gtest AssertionResult, so a failed
 * EXPECT_TRUE prints both values instead of just "false". Vectors, colors and matrices are
 * compared element by element against an absolute tolerance. Rotations go through the quaternion
 * dot product instead, because two different quaternions can describe one rotation.
 */
#pragma once

#include <cmath>

#include <gtest/gtest.h>

#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace qelt::testing {

// The tolerance applies per component, not to the distance between the points. A NaN component
// makes its <= test false, so it counts as a mismatch.
inline ::testing::AssertionResult near3(const Vector3& actual, const Vector3& expected, float tol = 1e-4f) {
    if (std::fabs(actual.x - expected.x) <= tol && std::fabs(actual.y - expected.y) <= tol &&
        std::fabs(actual.z - expected.z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toString(6) << " != " << expected.toString(6);
}

inline ::testing::AssertionResult near4(const Vector4& actual, const Vector4& expected, float tol = 1e-4f) {
    if (std::fabs(actual.x - expected.x) <= tol && std::fabs(actual.y - expected.y) <= tol &&
        std::fabs(actual.z - expected.z) <= tol && std::fabs(actual.w - expected.w) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toString(6) << " != " << expected.toString(6);
}

// Same rotation: q and -q both count.
inline ::testing::AssertionResult sameRotation(const Quaternion& actual, const Quaternion& expected,
                                               float tol = 1e-4f) {
    // For unit quaternions the dot is the cosine of half the angle between them, so both inputs
    // must be normalized. The default 1e-4 accepts rotations up to about 1.6 degrees apart.
    if (std::fabs(Quaternion::dot(actual, expected)) >= 1.0f - tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toString(6) << " != " << expected.toString(6);
}

inline ::testing::AssertionResult nearMatrix(const Matrix4x4& actual, const Matrix4x4& expected,
                                             float tol = 1e-4f) {
    for (int i = 0; i < 16; ++i) {
        // The index is the storage index, which runs down columns: a reported element 4 is row 0,
        // column 1.
        if (std::fabs(actual[i] - expected[i]) > tol)
            return ::testing::AssertionFailure() << "element " << i << "\n"
                                                 << actual.toString() << "!=\n"
                                                 << expected.toString();
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult nearColor(const Color& actual, const Color& expected, float tol = 1e-4f) {
    return near4(actual.toVector4(), expected.toVector4(), tol);
}

}  // namespace qelt::testing

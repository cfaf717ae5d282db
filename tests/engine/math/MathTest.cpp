/*
 * Pins the conventions the math types must keep: a left-handed world with +z forward, angles in
 * degrees, Euler order z, x, y, column-major matrices and GL clip space. Most tests run a table of
 * cases and check each result against a second route to the same answer, such as a product of
 * single-axis turns or an inverse. Three helpers do the tolerant comparisons and put the values in
 * the failure message. Later tests cover scalar rules, smoothing, vectors, colours, rectangles and
 * the JSON form, including the input it must refuse.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "math/Math.h"
#include "math/MathJson.h"

using namespace platform;

namespace {

::testing::AssertionResult Near(Vector3 actual, Vector3 expected, float tolerance = 1e-4f) {
    // The tolerance bounds the length of the difference, not each component, and is inclusive. A
    // NaN distance compares false and so fails.
    if (Vector3::Distance(actual, expected) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not within " << tolerance << " of " << expected;
}

/// Same rotation (q or -q) to within `degrees`.
::testing::AssertionResult SameRotation(Quaternion actual, Quaternion expected, float degrees = 0.01f) {
    // Compares by angle rather than by component, because q and -q store opposite numbers for one
    // and the same turn.
    float angle = Quaternion::Angle(actual, expected);
    if (angle <= degrees) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actual << " differs from " << expected << " by " << angle << " degrees";
}

::testing::AssertionResult NearMatrix(const Matrix4x4& actual, const Matrix4x4& expected, float tolerance) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // The tolerance is absolute and applies to each element alone. The first element
            // outside it ends the scan, and the message carries its place and the whole matrix.
            if (std::fabs(actual(r, c) - expected(r, c)) > tolerance) {
                return ::testing::AssertionFailure()
                       << "element (" << r << ", " << c << ") is " << actual(r, c) << ", expected "
                       << expected(r, c) << "\n"
                       << actual;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

// ---- Rotation direction and Euler order

TEST(QuaternionTest, PositiveAnglesTurnClockwiseLookingAlongTheAxis) {
    struct Case {
        Vector3 euler;
        Vector3 input;
        Vector3 expected;
    };
    // Each row is a quarter or half turn with an answer that can be read off the axes: a yaw of 90
    // carries forward (+z) to right (+x), and a pitch of 90 carries up to forward and forward to
    // down. A flipped sign in any axis would land on the opposite vector.
    const Case cases[] = {
        {{0, 90, 0}, Vector3::forward(), Vector3::right()},
        {{90, 0, 0}, Vector3::up(), Vector3::forward()},
        {{0, 0, 90}, Vector3::right(), Vector3::up()},
        {{0, -90, 0}, Vector3::forward(), Vector3::left()},
        {{0, 180, 0}, Vector3::right(), Vector3::left()},
        {{90, 0, 0}, Vector3::forward(), Vector3::down()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.euler.ToString());
        EXPECT_TRUE(Near(Quaternion::Euler(c.euler) * c.input, c.expected));
        // The single-axis Euler rotations are AngleAxis about the world axes.
        Quaternion axisAngle = Quaternion::AngleAxis(c.euler.x, Vector3::right()) *
                               Quaternion::AngleAxis(c.euler.y, Vector3::up()) *
                               Quaternion::AngleAxis(c.euler.z, Vector3::forward());
        // Only one angle per row is non-zero, so the other two factors are identity and the order
        // of the product does not matter here. The order is pinned by the next test.
        EXPECT_TRUE(Near(axisAngle * c.input, c.expected));
    }
}

TEST(QuaternionTest, EulerAppliesZThenXThenY) {
    // Forward pitched down by x = 90 becomes down; the yaw that follows leaves down alone.
    // Applied in the other order (y first) the result would be right.
    EXPECT_TRUE(Near(Quaternion::Euler(90, 90, 0) * Vector3::forward(), Vector3::down()));
    // Right rolled by z = 90 becomes up, then yaw leaves up alone.
    EXPECT_TRUE(Near(Quaternion::Euler(0, 90, 90) * Vector3::right(), Vector3::up()));

    // Mixed angles on all three axes, so a wrong order cannot pass by chance as it could with a
    // single axis. They include values beyond a full turn, a pitch past vertical and one just
    // short of it at 89.
    const Vector3 angles[] = {{10, 20, 30},    {-45, 130, 75}, {89, -170, 5},
                              {200, 35, -300}, {0, 0, 0},      {360, 720, -90}};
    for (Vector3 e : angles) {
        SCOPED_TRACE(e.ToString());
        // In a quaternion product the rightmost factor acts on the vector first, so y * x * z
        // means roll, then pitch, then yaw.
        Quaternion composed = Quaternion::AngleAxis(e.y, Vector3::up()) *
                              Quaternion::AngleAxis(e.x, Vector3::right()) *
                              Quaternion::AngleAxis(e.z, Vector3::forward());
        EXPECT_TRUE(SameRotation(Quaternion::Euler(e), composed));
        // Normalizing divides w by the length, so w stays the same only when the length is already
        // 1.
        EXPECT_NEAR(Quaternion::Euler(e).normalized().w, Quaternion::Euler(e).w, 1e-6f)
            << "Euler is unit length";
    }
}

TEST(QuaternionTest, EulerAnglesRoundTripInZeroTo360) {
    struct Case {
        Vector3 input;
        Vector3 expected;
    };
    // Inputs outside the range come back as the same turn within it: -30 reads 330, 370 reads 10,
    // and 725 less two full turns reads 5.
    const Case cases[] = {
        {{30, 45, 60}, {30, 45, 60}},
        {{-30, 0, 0}, {330, 0, 0}},
        {{0, -90, 0}, {0, 270, 0}},
        {{0, 0, -1}, {0, 0, 359}},
        {{10, 370, 725}, {10, 10, 5}},
        // Pitch past vertical is expressed as the equivalent pitch below 90 with y and z turned half way.
        {{120, 0, 0}, {60, 180, 180}},
        {{0, 0, 0}, {0, 0, 0}},
        // A hair below zero wraps to a value that would round to 360 in float; it must read as 0.
        {{0, 0, -1e-5f}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.ToString());
        Vector3 e = Quaternion::Euler(c.input).eulerAngles();
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(e[i], 0.0f);
            // The upper bound is strict: a result of exactly 360 fails, since that angle has to be
            // reported as 0.
            EXPECT_LT(e[i], 360.0f);
        }
        EXPECT_TRUE(Near(e, c.expected, 0.01f));
        // The angles may differ from the input, as with {120, 0, 0} and {60, 180, 180}, but they
        // must rebuild the same rotation.
        EXPECT_TRUE(SameRotation(Quaternion::Euler(e), Quaternion::Euler(c.input)));
    }
}

TEST(QuaternionTest, EulerAnglesAtGimbalLockStillReproduceTheRotation) {
    // At a pitch of 90 or -90 yaw and roll turn about the same line, so only their combination can
    // be recovered. {90, 30, 20} is the same rotation as yaw 30 - 20 = 10 with no roll; at -90 the
    // two add up, giving 50. A pitch of 270 is the -90 case again.
    const Vector3 locked[] = {{90, 30, 20}, {-90, 30, 20}, {90, 0, 0}, {270, -45, 10}};
    for (Vector3 input : locked) {
        SCOPED_TRACE(input.ToString());
        Quaternion q = Quaternion::Euler(input);
        Vector3 e = q.eulerAngles();
        EXPECT_TRUE(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z));
        // The whole combined turn is to be reported in y, leaving z at 0. A z of 359.9999 would
        // fail although it is nearly the same angle.
        EXPECT_NEAR(e.z, 0.0f, 1e-3f);
        // The input angles cannot be compared here, so the rebuilt rotation is, with a wider limit
        // than the default 0.01 degrees.
        EXPECT_TRUE(SameRotation(Quaternion::Euler(e), q, 0.05f));
    }
}

TEST(QuaternionTest, LookRotationAlignsForwardAndKeepsUpOnItsSide) {
    struct Case {
        Vector3 forward;
        Vector3 up;
    };
    // The rows mix directions that are not unit length, such as {0, 0, -3}, with up vectors that
    // are not perpendicular to forward, such as {1, 1, 0}. Neither may skew the result.
    const Case cases[] = {
        {{0, 0, 1}, {0, 1, 0}},         {{1, 0, 0}, {0, 1, 0}},  {{0, 0, -3}, {0, 1, 0}},
        {{1, 1, 1}, {0, 1, 0}},         {{0, -1, 0}, {0, 0, 1}}, {{2, 0, 1}, {1, 1, 0}},
        {{-1, 0.2f, -0.5f}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forward.ToString() + " up " + c.up.ToString());
        Quaternion q = Quaternion::LookRotation(c.forward, c.up);
        // Forward must be met in full, while the up argument only settles the roll around it.
        EXPECT_TRUE(Near(q * Vector3::forward(), c.forward.normalized()));
        // Right is up × forward in the left-handed world, and local up leans toward the requested up.
        EXPECT_TRUE(Near(q * Vector3::right(), Vector3::Cross(c.up, c.forward).normalized()));
        // Only the side is checked, because local up has to stay perpendicular to forward and so
        // cannot equal a slanted request. The next check holds it to that right angle.
        EXPECT_GT(Vector3::Dot(q * Vector3::up(), c.up), 0.0f);
        EXPECT_NEAR(Vector3::Dot(q * Vector3::up(), c.forward), 0.0f, 1e-5f);
    }
    // Without an up argument the result has to match a pure yaw, which keeps world up as the top.
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::right()), Quaternion::Euler(0, 90, 0)));
    // Looking straight down needs another up vector, as world up lies on the line of sight. With
    // forward as the top it equals a pitch of 90.
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::down(), Vector3::forward()),
                             Quaternion::Euler(90, 0, 0)));
}

TEST(QuaternionTest, LookRotationDegenerateInputs) {
    // A zero vector names no direction, so the result falls back to no rotation.
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity()));
    // Up parallel to forward: forward must still be met exactly.
    Quaternion q = Quaternion::LookRotation(Vector3::up(), Vector3::up());
    // Up × forward is zero for parallel vectors, so it gives no right axis. The roll is then
    // arbitrary and is left unchecked.
    EXPECT_TRUE(Near(q * Vector3::forward(), Vector3::up()));
}

TEST(QuaternionTest, FromToRotationTakesFromOntoTo) {
    struct Case {
        Vector3 from;
        Vector3 to;
    };
    // The second row is already aligned and differs only in length, so no turn is expected. The
    // last three are opposite pairs: their cross product is zero and gives no axis, yet a half
    // turn must come out.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}},  {{0, 0, 2}, {0, 0, 5}},  {{1, 2, 3}, {-3, 0.5f, 2}},
        {{1, 0, 0}, {-1, 0, 0}}, {{0, 1, 0}, {0, -4, 0}}, {{0, 0, 1}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.ToString() + " -> " + c.to.ToString());
        Quaternion q = Quaternion::FromToRotation(c.from, c.to);
        EXPECT_TRUE(Near(q * c.from.normalized(), c.to.normalized()));
        // Landing on the target is not enough, since an extra spin about it would land there too.
        // Requiring the angle between the vectors rules that out. For opposite pairs it is 180,
        // about whichever perpendicular axis was picked.
        EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), q), Vector3::Angle(c.from, c.to), 0.01f);
    }
}

TEST(QuaternionTest, InterpolationTakesTheShortArcAndStops) {
    Quaternion a = Quaternion::Euler(0, 10, 0);
    Quaternion b = Quaternion::Euler(0, 350, 0);
    // Negating all four components keeps the rotation but flips the sign of the dot product with
    // a. An interpolation that ignored the sign would go the long way, through 180 instead of 0.
    Quaternion negB{-b.x, -b.y, -b.z, -b.w};
    // Halfway between 10 and 350 degrees the short way is 0, whichever sign b is stored with.
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 0.5f), Quaternion::identity()));
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, negB, 0.5f), Quaternion::identity()));
    EXPECT_TRUE(SameRotation(Quaternion::Lerp(a, b, 0.5f), Quaternion::identity()));
    EXPECT_TRUE(SameRotation(Quaternion::Lerp(a, negB, 0.5f), Quaternion::identity()));
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 2.0f), b)) << "t is clamped";

    Quaternion from = Quaternion::identity();
    Quaternion to = Quaternion::Euler(0, 90, 0);
    // The limit is a step in degrees: 30 of the 90 are covered here, while a limit of 200 exceeds
    // what is left and must stop at the target.
    EXPECT_NEAR(Quaternion::Angle(from, Quaternion::RotateTowards(from, to, 30.0f)), 30.0f, 0.01f);
    EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(from, to, 200.0f), to));
    EXPECT_TRUE(SameRotation(Quaternion::Inverse(to) * to, Quaternion::identity()));
    EXPECT_TRUE(Near(Quaternion::Inverse(to) * (to * Vector3(1, 2, 3)), {1, 2, 3}));
    EXPECT_TRUE(Quaternion::Euler(0, 90, 0) == to);
    // Equality has to tell rotations one degree apart from each other, whatever slack it allows.
    EXPECT_FALSE(Quaternion::Euler(0, 91, 0) == to);
}

// ---- Matrices

TEST(Matrix4x4Test, TRSScalesThenRotatesThenTranslatesAndInvertsBack) {
    struct Case {
        Vector3 pos;
        Vector3 euler;
        Vector3 scale;
    };
    // The scales are all non-zero, since a zero factor would flatten an axis and leave no inverse.
    // Uneven scales combined with rotations expose a swapped order, which a uniform scale would
    // hide.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
        {{1, 2, 3}, {0, 90, 0}, {2, 2, 2}},
        {{-5, 0.5f, 10}, {30, -60, 15}, {1, 3, 0.5f}},
        {{100, -20, 7}, {170, 10, -95}, {0.25f, 4, 1}},
    };
    const Vector3 points[] = {{0, 0, 0}, {1, 0, 0}, {0.3f, -2, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos.ToString() + c.euler.ToString() + c.scale.ToString());
        Quaternion rot = Quaternion::Euler(c.euler);
        Matrix4x4 m = Matrix4x4::TRS(c.pos, rot, c.scale);
        // With column vectors the rightmost matrix acts first: scale, then rotate, then translate.
        EXPECT_TRUE(NearMatrix(
            m, Matrix4x4::Translate(c.pos) * Matrix4x4::Rotate(rot) * Matrix4x4::Scale(c.scale), 1e-5f));
        EXPECT_TRUE(NearMatrix(m.inverse() * m, Matrix4x4::identity(), 1e-4f));
        for (Vector3 p : points) {
            // Worked out without any matrix. For {1, 0, 0} in the second case the scale gives {2,
            // 0, 0}, the yaw of 90 turns that to {0, 0, -2}, and the position moves it to {1, 2,
            // 1}.
            Vector3 expected = rot * Vector3::Scale(p, c.scale) + c.pos;
            EXPECT_TRUE(Near(m.MultiplyPoint3x4(p), expected, 1e-4f));
            EXPECT_TRUE(Near(m.MultiplyPoint(p), expected, 1e-4f));
            // A direction ignores the translation, so the position is missing from the expected
            // value.
            EXPECT_TRUE(Near(m.MultiplyVector(p), rot * Vector3::Scale(p, c.scale), 1e-4f));
            // Going out and back adds up the rounding of both matrices, hence the wider tolerance.
            EXPECT_TRUE(Near(m.inverse().MultiplyPoint3x4(m.MultiplyPoint3x4(p)), p, 1e-3f));
        }
    }
}

TEST(Matrix4x4Test, ElementAccessIsRowColumnOverColumnMajorStorage) {
    Matrix4x4 t = Matrix4x4::Translate({7, 8, 9});
    EXPECT_EQ(t(0, 3), 7.0f);
    EXPECT_EQ(t(2, 3), 9.0f);
    EXPECT_EQ(t(3, 0), 0.0f);
    // Column-major storage puts element (row, column) at column * 4 + row, so (0, 3) is index 12.
    EXPECT_EQ(t.data()[12], 7.0f) << "translation sits in the last column, as GL expects";
    EXPECT_EQ(t.GetColumn(3), Vector4(7, 8, 9, 1));
    EXPECT_EQ(t.transpose()(3, 0), 7.0f);
}

TEST(Matrix4x4Test, PerspectiveMapsNearAndFarToGlDepthAndDividesByW) {
    const float fov = 60.0f, aspect = 16.0f / 9.0f, zNear = 0.3f, zFar = 1000.0f;
    Matrix4x4 p = Matrix4x4::Perspective(fov, aspect, zNear, zFar);
    // Half of the vertical field of view: tan(30°) is about 0.577, so at a depth of 10 the top
    // edge lies at y = 5.77.
    float tanHalf = std::tan(fov * 0.5f * Mathf::Deg2Rad);
    // View space looks along -z, so the near plane lies at z = -0.3 and maps to depth -1, and the
    // far plane maps to 1.
    EXPECT_NEAR(p.MultiplyPoint({0, 0, -zNear}).z, -1.0f, 1e-4f);
    EXPECT_NEAR(p.MultiplyPoint({0, 0, -zFar}).z, 1.0f, 1e-3f);
    // The top edge of the frustum at any depth lands on y = 1, the right edge on x = 1.
    for (float d : {1.0f, 10.0f, 500.0f}) {
        // Three depths are tried because only the division by w brings the edge to 1 at each of
        // them; a missing division could match at d = 1 alone.
        Vector3 top = p.MultiplyPoint({0, tanHalf * d, -d});
        Vector3 corner = p.MultiplyPoint({tanHalf * aspect * d, 0, -d});
        EXPECT_NEAR(top.y, 1.0f, 1e-4f);
        EXPECT_NEAR(corner.x, 1.0f, 1e-4f);
        // Clip w is the distance in front of the camera; MultiplyPoint divided by it.
        EXPECT_NEAR((p * Vector4(Vector3(0, tanHalf * d, -d), 1.0f)).w, d, 1e-4f * d);
    }
}

TEST(Matrix4x4Test, CameraLooksDownItsForwardWithRightOnTheRight) {
    struct Case {
        Vector3 position;
        Vector3 euler;
    };
    const Case cases[] = {{{0, 0, 0}, {0, 0, 0}},
                          {{0, 5, -10}, {20, 0, 0}},
                          {{3, 1, 2}, {0, 90, 0}},
                          {{-4, 2, 8}, {10, 225, 5}}};
    // The near and far planes enclose the point 10 units ahead that each case projects.
    Matrix4x4 proj = Matrix4x4::Perspective(60.0f, 1.5f, 0.3f, 100.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position.ToString() + c.euler.ToString());
        Quaternion rot = Quaternion::Euler(c.euler);
        Matrix4x4 viewProj = proj * Matrix4x4::WorldToCamera(c.position, rot);
        // The point is built from the camera's own forward, so whatever the pose, it has to land
        // in the centre of the screen.
        Vector3 ahead = c.position + rot * Vector3::forward() * 10.0f;
        Vector3 center = viewProj.MultiplyPoint(ahead);
        EXPECT_NEAR(center.x, 0.0f, 1e-4f);
        EXPECT_NEAR(center.y, 0.0f, 1e-4f);
        EXPECT_GT(center.z, -1.0f);
        EXPECT_LT(center.z, 1.0f);
        // One unit along the camera's right must raise x, and one along its up must raise y. A
        // mirrored view matrix would still centre the point but fail here.
        EXPECT_GT(viewProj.MultiplyPoint(ahead + rot * Vector3::right()).x, 0.0f);
        EXPECT_GT(viewProj.MultiplyPoint(ahead + rot * Vector3::up()).y, 0.0f);
        // Farther along forward means deeper.
        EXPECT_GT(viewProj.MultiplyPoint(ahead + rot * Vector3::forward()).z, center.z);
        // The view matrix alone puts the point ahead at view z = -10.
        EXPECT_NEAR(Matrix4x4::WorldToCamera(c.position, rot).MultiplyPoint3x4(ahead).z, -10.0f, 1e-3f);
    }
}

TEST(Matrix4x4Test, OrthoMapsTheBoxToTheUnitCube) {
    // Near and far are distances along -z, so the box runs from z = -1 to z = -11 and its middle
    // at -6 maps to 0. Each axis of the result spans -1 to 1.
    Matrix4x4 o = Matrix4x4::Ortho(-4, 4, -3, 3, 1, 11);
    EXPECT_TRUE(Near(o.MultiplyPoint({-4, -3, -1}), {-1, -1, -1}, 1e-5f));
    EXPECT_TRUE(Near(o.MultiplyPoint({4, 3, -11}), {1, 1, 1}, 1e-5f));
    EXPECT_TRUE(Near(o.MultiplyPoint({0, 0, -6}), {0, 0, 0}, 1e-5f));
}

// ---- Scalars

TEST(MathfTest, RoundToIntSendsHalvesToEven) {
    struct Case {
        float in;
        int out;
    };
    // Ties go to the even neighbour: 2.5 gives 2 but 3.5 gives 4. Values beyond the int range stop
    // at INT_MAX or INT_MIN, and NaN gives 0, where a plain cast would be undefined behaviour.
    const Case cases[] = {{0.5f, 0},         {1.5f, 2},
                          {2.5f, 2},         {3.5f, 4},
                          {-0.5f, 0},        {-1.5f, -2},
                          {-2.5f, -2},       {2.4f, 2},
                          {2.6f, 3},         {-2.6f, -3},
                          {0.0f, 0},         {1e10f, INT_MAX},
                          {-1e10f, INT_MIN}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) EXPECT_EQ(Mathf::RoundToInt(c.in), c.out) << c.in;
    // Floor goes toward minus infinity, where a cast to int would cut -0.5 to 0.
    EXPECT_EQ(Mathf::FloorToInt(-0.5f), -1);
    EXPECT_EQ(Mathf::CeilToInt(-0.5f), 0);
    EXPECT_EQ(Mathf::CeilToInt(1.01f), 2);
}

TEST(MathfTest, EngineRulesForSignApproximatelyAndAngles) {
    // Zero counts as positive, so Sign has no third result of 0.
    EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-0.001f), -1.0f);
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.00001f));
    // A fixed tolerance small enough to reject 1.00001 against 1 would also reject this gap of
    // 0.5.
    EXPECT_TRUE(Mathf::Approximately(1e6f, 1e6f + 0.5f)) << "tolerance scales with magnitude";
    EXPECT_TRUE(Mathf::Approximately(0.0f, 0.0f));

    struct AngleCase {
        float current, target, delta;
    };
    // The result is the shorter signed turn: from 350 to 10 is +20, not -340, and 720 counts as 0.
    // An exact half turn comes out as +180.
    const AngleCase deltas[] = {{350, 10, 20}, {10, 350, -20}, {0, 180, 180}, {720, 90, 90}, {-90, 90, 180}};
    for (const AngleCase& c : deltas) EXPECT_NEAR(Mathf::DeltaAngle(c.current, c.target), c.delta, 1e-4f);
    // Half of the 20 degree turn is added to 350, and the sum is not wrapped back to 0.
    EXPECT_NEAR(Mathf::LerpAngle(350, 10, 0.5f), 360.0f, 1e-4f);
    // Repeat wraps a negative value up into the range, -1 + 3 = 2, where fmod would give -1.
    // PingPong runs up to 3 and back, so 4 is one step down from the top.
    EXPECT_NEAR(Mathf::Repeat(-1, 3), 2.0f, 1e-6f);
    EXPECT_NEAR(Mathf::PingPong(4, 3), 2.0f, 1e-6f);
    // An empty range would divide by zero; it yields 0 instead.
    EXPECT_EQ(Mathf::InverseLerp(2, 2, 5), 0.0f);
    EXPECT_EQ(Mathf::InverseLerp(2, 4, 3), 0.5f);
    EXPECT_EQ(Mathf::Lerp(0, 10, 1.5f), 10.0f);
    EXPECT_EQ(Mathf::LerpUnclamped(0, 10, 1.5f), 15.0f);
    EXPECT_EQ(Mathf::MoveTowards(0, 1, 5), 1.0f);
    EXPECT_EQ(Mathf::SmoothStep(0, 1, 0.5f), 0.5f);
}

TEST(MathSmoothDampTest, ConvergesWithoutOvershootAndRespectsMaxSpeed) {
    struct Case {
        float start, target, smoothTime, maxSpeed, dt;
    };
    // The rows cover a plain approach, a downward one, one held back by its speed limit and one
    // with a smoothing time of zero. At 20 units a second the 100 units take at least 5 s, and
    // 1200 frames of 1/30 s allow 40.
    const Case cases[] = {{0, 10, 0.3f, Mathf::Infinity, 1.0f / 60},
                          {5, -3, 1.0f, Mathf::Infinity, 0.02f},
                          {0, 100, 0.2f, 20.0f, 1.0f / 30},
                          {0, 1, 0.0f, Mathf::Infinity, 0.016f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << " -> " << c.target << " in " << c.smoothTime);
        // The velocity is passed by reference and carried from frame to frame, so the caller must
        // keep it for as long as the motion lasts.
        float x = c.start, v = 0.0f;
        Vector3 p(c.start, 0, 0), pv;
        float previousDistance = std::fabs(c.target - c.start);
        for (int frame = 0; frame < 1200; ++frame) {
            float before = x;
            x = Mathf::SmoothDamp(x, c.target, v, c.smoothTime, c.maxSpeed, c.dt);
            p = Vector3::SmoothDamp(p, {c.target, 0, 0}, pv, c.smoothTime, c.maxSpeed, c.dt);
            float distance = std::fabs(c.target - x);
            ASSERT_LE(distance, previousDistance + 1e-5f) << "frame " << frame;
            // The remaining way and the whole way must point in the same direction. Their product
            // turns negative once x passes the target, for rising and falling motions alike.
            ASSERT_GE((c.target - x) * (c.target - c.start), 0.0f) << "overshot at frame " << frame;
            if (c.maxSpeed != Mathf::Infinity) {
                // One frame may cover at most maxSpeed * dt, 20 / 30 = 0.67 units in the third
                // case, plus 0.1% for rounding.
                ASSERT_LE(std::fabs(x - before), c.maxSpeed * c.dt * 1.001f) << "frame " << frame;
            }
            previousDistance = distance;
        }
        EXPECT_NEAR(x, c.target, 1e-3f);
        EXPECT_NEAR(v, 0.0f, 1e-2f);
        EXPECT_NEAR(p.x, x, 1e-3f) << "the vector form follows the scalar one on a single axis";
    }
}

TEST(MathSmoothDampTest, ZeroDeltaTimeAtTheTargetLeavesAFiniteVelocity) {
    float v = 0.0f;
    EXPECT_EQ(Mathf::SmoothDamp(3.0f, 3.0f, v, 0.3f, Mathf::Infinity, 0.0f), 3.0f);
    // A zero change divided by a zero time step would be NaN, and because the velocity feeds the
    // next call, every later frame would inherit it.
    EXPECT_TRUE(std::isfinite(v));
    Vector3 pv;
    Vector3 out = Vector3::SmoothDamp({1, 2, 3}, {1, 2, 3}, pv, 0.3f, Mathf::Infinity, 0.0f);
    EXPECT_EQ(out, Vector3(1, 2, 3));
    EXPECT_TRUE(std::isfinite(pv.x) && std::isfinite(pv.y) && std::isfinite(pv.z));
}

// ---- Vectors, colours, rectangles

TEST(MathVectorTest, LeftHandedCrossAndHelpers) {
    EXPECT_EQ(Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward());
    EXPECT_EQ(Vector3::Cross(Vector3::up(), Vector3::forward()), Vector3::right());
    EXPECT_NEAR(Vector3::Angle({1, 0, 0}, {1, 1, 0}), 45.0f, 1e-4f);
    // A zero vector has no direction to measure from, so the angle reads 0 instead of NaN.
    EXPECT_EQ(Vector3::Angle(Vector3::zero(), {1, 0, 0}), 0.0f);
    // A vector this short is treated as having no direction and becomes zero rather than being
    // scaled up to unit length.
    EXPECT_EQ(Vector3(1e-6f, 0, 0).normalized(), Vector3::zero());
    EXPECT_TRUE(Near(Vector3::Project({2, 3, 0}, {5, 0, 0}), {2, 0, 0}));
    EXPECT_TRUE(Near(Vector3::ProjectOnPlane({2, 3, 4}, {0, 2, 0}), {2, 0, 4}));
    EXPECT_EQ(Vector3::MoveTowards({0, 0, 0}, {3, 4, 0}, 10), Vector3(3, 4, 0));
    // The way is 5 units long, so a step of 1 covers a fifth of {3, 4, 0}. In the line before, the
    // step of 10 exceeds it and lands exactly on the target.
    EXPECT_TRUE(Near(Vector3::MoveTowards({0, 0, 0}, {3, 4, 0}, 1), {0.6f, 0.8f, 0}));
    EXPECT_TRUE(Near(Vector3::ClampMagnitude({3, 4, 0}, 2.5f), {1.5f, 2, 0}));
    EXPECT_EQ(Vector3::Lerp({0, 0, 0}, {2, 2, 2}, -1), Vector3::zero());
    EXPECT_EQ(Vector3(Vector2(1, 2)), Vector3(1, 2, 0));
    EXPECT_EQ(Vector3(1, 2, 3).xy(), Vector2(1, 2));
    Vector3 v(1, 2, 3);
    v[2] = 5;
    EXPECT_EQ(v.z, 5.0f);
    EXPECT_THROW(v[3], std::out_of_range);
    EXPECT_EQ(Vector3(1, 2, 3).ToString(), "(1.00, 2.00, 3.00)");
}

TEST(MathColorTest, ByteConversionClampsAndRounds) {
    Color32 c(Color(1.0f, 0.5f, -0.2f, 2.0f));
    // 0.5 * 255 = 127.5 rounds to 128, while -0.2 and 2.0 are clamped to 0 and 255 instead of
    // wrapping around in the byte.
    EXPECT_EQ(c, Color32(255, 128, 0, 255));
    Color back = Color32(255, 0, 51, 255);
    EXPECT_EQ(back, Color(1.0f, 0.0f, 51 / 255.0f, 1.0f));
    // Alpha is opaque when three channels are given but 0 in a default colour, so Color() is
    // transparent.
    EXPECT_EQ(Color(0.1f, 0.2f, 0.3f).a, 1.0f);
    EXPECT_EQ(Color().a, 0.0f);
    EXPECT_EQ(Color::Lerp(Color::black(), Color::white(), 0.5f), Color(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(Color::red().ToHtmlStringRGBA(), "#FF0000FF");
}

TEST(MathRectTest, ContainsIsHalfOpenAndTouchingDoesNotOverlap) {
    Rect r(0, 0, 10, 5);
    EXPECT_TRUE(r.Contains(Vector2(0, 0)));
    // The low edges belong to the rectangle and the high ones do not, so adjoining rectangles
    // never both claim a point on their shared edge.
    EXPECT_FALSE(r.Contains(Vector2(10, 2)));
    EXPECT_FALSE(r.Contains(Vector2(5, 5)));
    EXPECT_TRUE(r.Overlaps(Rect(9.5f, 4, 5, 5)));
    EXPECT_FALSE(r.Overlaps(Rect(10, 0, 5, 5)));
    EXPECT_EQ(Rect::MinMaxRect(1, 2, 4, 6), Rect(1, 2, 3, 4));
    EXPECT_EQ(Rect(1, 2, 4, 6).center(), Vector2(3, 5));
    // A negative width runs from x = 10 back to 0, so no x is both at least 10 and below 0. The
    // flag makes Contains accept such a flipped span.
    Rect flipped(10, 0, -10, 5);
    EXPECT_FALSE(flipped.Contains(Vector2(5, 2)));
    EXPECT_TRUE(flipped.Contains(Vector2(5, 2), true));
}

// ---- JSON

TEST(MathJsonTest, RoundTripsAsArrays) {
    const Vector3 v(1.5f, -2, 3.25f);
    const Quaternion q = Quaternion::Euler(10, 20, 30);
    const Color c(0.25f, 0.5f, 0.75f, 1);
    const Rect r(1, 2, 30, 40);
    nlohmann::json j = {
        {"v2", Vector2(1, 2)}, {"v3", v}, {"v4", Vector4(1, 2, 3, 4)}, {"q", q}, {"c", c}, {"r", r}};
    // Going through text proves that what is written can be read back, not merely that the tree in
    // memory holds the values.
    nlohmann::json parsed = nlohmann::json::parse(j.dump());
    EXPECT_EQ(parsed["v3"], nlohmann::json::array({1.5, -2.0, 3.25}));
    EXPECT_EQ(parsed["r"], nlohmann::json::array({1.0, 2.0, 30.0, 40.0}));
    EXPECT_EQ(parsed["v2"].get<Vector2>(), Vector2(1, 2));
    EXPECT_EQ(parsed["v3"].get<Vector3>(), v);
    EXPECT_EQ(parsed["v4"].get<Vector4>(), Vector4(1, 2, 3, 4));
    Quaternion q2 = parsed["q"].get<Quaternion>();
    // Compared component by component, so the numbers must come back exactly and not just as a
    // similar rotation.
    EXPECT_TRUE(q2.x == q.x && q2.y == q.y && q2.z == q.z && q2.w == q.w);
    EXPECT_EQ(parsed["c"].get<Color>(), c);
    EXPECT_EQ(parsed["r"].get<Rect>(), r);
}

TEST(MathJsonTest, ColorFromHexText) {
    struct Case {
        const char* text;
        Color32 expected;
    };
    // Six digits leave alpha at 255, eight set it (0x80 is 128), and letters may be in either
    // case.
    const Case cases[] = {
        {"#FF0000", {255, 0, 0, 255}}, {"#00ff0080", {0, 255, 0, 128}}, {"#12AbCd", {0x12, 0xAB, 0xCD, 255}}};
    for (const Case& c : cases) {
        Color parsed = nlohmann::json(c.text).get<Color>();
        EXPECT_EQ(Color32(parsed), c.expected) << c.text;
    }
}

TEST(MathJsonTest, MalformedInputThrows) {
    // Too few or too many numbers, a wrong element type, an object, null and a string must each be
    // refused rather than filled with defaults.
    const char* vectors[] = {"[1, 2]", "[1, 2, 3, 4]", "[1, \"2\", 3]", "{\"x\": 1, \"y\": 2, \"z\": 3}",
                             "null",   "\"1,2,3\""};
    for (const char* text : vectors) {
        EXPECT_THROW(nlohmann::json::parse(text).get<Vector3>(), nlohmann::json::exception) << text;
    }
    // A colour name, non-hex digits, the three-digit short form, a missing # and an odd digit
    // count all throw, as does an array without alpha.
    const char* colors[] = {"\"red\"", "\"#GG0000\"", "\"#FFF\"", "\"FF0000\"", "\"#FF00000\"", "[1, 0, 0]"};
    for (const char* text : colors) {
        EXPECT_THROW(nlohmann::json::parse(text).get<Color>(), nlohmann::json::exception) << text;
    }
    EXPECT_THROW(nlohmann::json::parse("[0, 0, 1]").get<Quaternion>(), nlohmann::json::exception);
}

#pragma once

namespace qelt {

// How a force or torque given to a body is read: a force or an impulse, with or without the
// body's mass (the values scripts pass are the engine's usual ones).
enum class ForceMode : int { Force = 0, Impulse = 1, VelocityChange = 2, Acceleration = 5 };

}  // namespace qelt

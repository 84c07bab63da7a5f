#pragma once

#include <GLES3/gl31.h>

#include <string>

namespace qelt {

// The driver's log of a shader stage (`program` false) or a linked program, without its trailing
// NULs and line ends; empty when the driver has nothing to say.
std::string glInfoLog(GLuint object, bool program);

}  // namespace qelt

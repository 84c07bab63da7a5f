#pragma once

// Shaders the render-target tests draw with, here and in the script tests.
namespace qelt::testing {

// Writes _Color into the first colour target and its inverse into the second.
inline constexpr const char* kTwoOutputsShader = R"(
#ifdef VERTEX
void main() { gl_Position = qelt_MatrixVP * (qelt_ObjectToWorld * vec4(qelt_Position, 1.0)); }
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
layout(location = 0) out vec4 colour0;
layout(location = 1) out vec4 colour1;
void main() {
    colour0 = _Color;
    colour1 = vec4(1.0 - _Color.rgb, 1.0);
}
#endif
)";

// Pass 0 copies, pass 1 inverts the colours of _MainTex.
inline constexpr const char* kCopyOrInvertShader = R"(
#pragma passes 2
#ifdef VERTEX
out vec2 v_uv;
void main() { v_uv = qelt_UV; gl_Position = vec4(qelt_Position.xy, 0.0, 1.0); }
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
in vec2 v_uv;
out vec4 fragColor;
void main() {
    vec4 c = texture(_MainTex, v_uv);
#if QELT_PASS == 1
    c.rgb = 1.0 - c.rgb;
#endif
    fragColor = c;
}
#endif
)";

}  // namespace qelt::testing

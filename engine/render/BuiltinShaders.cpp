#include "engine/render/BuiltinShaders.h"

namespace qelt {

namespace {

// Colour times texture times vertex colour.
constexpr const char* kUnlit = R"(
#ifdef VERTEX
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = qelt_UV;
    v_color = qelt_Color;
    gl_Position = qelt_MatrixVP * (qelt_ObjectToWorld * vec4(qelt_Position, 1.0));
}
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
uniform sampler2D _MainTex;
in vec2 v_uv;
in vec4 v_color;
out vec4 fragColor;
void main() { fragColor = _Color * v_color * texture(_MainTex, v_uv); }
#endif
)";

// The vertex stage of lit surfaces (world position, normal, texture coordinates and colour for the
// fragment stage) and, for their fragment stage, the Lambert light that up to four scene lights
// (directional: w = 0, xyz towards the light; point: w = 1, xyz its position, colour alpha its
// range) and the ambient term give a normal.
constexpr const char* kLighting = R"(
#ifdef VERTEX
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
void main() {
    vec4 world = qelt_ObjectToWorld * vec4(qelt_Position, 1.0);
    v_world = world.xyz;
    v_normal = mat3(qelt_ObjectToWorld) * qelt_Normal;
    v_uv = qelt_UV;
    v_color = qelt_Color;
    gl_Position = qelt_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
uniform int qelt_LightCount;
uniform vec4 qelt_LightPosition[4];
uniform vec4 qelt_LightColor[4];
uniform vec4 qelt_Ambient;
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
vec3 qelt_SceneLight(vec3 n) {
    vec3 light = qelt_Ambient.rgb;
    for (int i = 0; i < qelt_LightCount && i < 4; ++i) {
        vec4 p = qelt_LightPosition[i];
        vec3 toLight = p.xyz - v_world * p.w;
        float dist = length(toLight);
        float atten = 1.0;
        if (p.w > 0.5) {
            float range = max(qelt_LightColor[i].a, 0.0001);
            atten = clamp(1.0 - dist / range, 0.0, 1.0);
            atten *= atten;
        }
        light += qelt_LightColor[i].rgb * max(dot(n, toLight / max(dist, 0.0001)), 0.0) * atten;
    }
    return light;
}
#endif
)";

// Texture and colour lit by the scene's lights.
constexpr const char* kLit = R"(
#include "Qelt/Lighting"
#ifdef FRAGMENT
uniform vec4 _Color;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() {
    vec3 light = qelt_SceneLight(normalize(v_normal));
    vec4 albedo = _Color * v_color * texture(_MainTex, v_uv);
    fragColor = vec4(albedo.rgb * light, albedo.a);
}
#endif
)";

// The vertex stage of full-screen passes: the quad or triangle arrives in clip space, and the
// fragment stage reads its texture coordinates as v_uv.
constexpr const char* kFullScreen = R"(
#ifdef VERTEX
out vec2 v_uv;
void main() {
    v_uv = qelt_UV;
    gl_Position = vec4(qelt_Position.xy, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
in vec2 v_uv;
#endif
)";

// Copies _MainTex over the whole target.
constexpr const char* kBlit = R"(
#include "Qelt/FullScreen"
#ifdef FRAGMENT
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, v_uv); }
#endif
)";

// Full-screen colour passes for command-list blits of a camera's picture. Pass 0 tints by _Color
// after a contrast around mid grey (_Contrast, 1 when unset or 0); pass 1 darkens towards the
// corners by _Vignette (0 none, 1 black corners).
constexpr const char* kColorAdjust = R"(
#pragma passes 2
#include "Qelt/FullScreen"
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform float _Contrast;
uniform float _Vignette;
out vec4 fragColor;
void main() {
    vec4 c = texture(_MainTex, v_uv);
#if QELT_PASS == 0
    float contrast = _Contrast == 0.0 ? 1.0 : _Contrast;
    c.rgb = clamp((c.rgb - 0.5) * contrast + 0.5, 0.0, 1.0) * _Color.rgb;
#else
    vec2 d = v_uv - 0.5;
    c.rgb *= clamp(1.0 - _Vignette * dot(d, d) * 2.0, 0.0, 1.0);
#endif
    fragColor = c;
}
#endif
)";

}  // namespace

const char* builtinShaderSource(std::string_view name) {
    if (name == "Qelt/Unlit") return kUnlit;
    if (name == "Qelt/Lit") return kLit;
    if (name == "Qelt/Blit") return kBlit;
    if (name == "Qelt/ColorAdjust") return kColorAdjust;
    return nullptr;
}

const char* builtinShaderInclude(std::string_view name) {
    if (name == "Qelt/Lighting") return kLighting;
    if (name == "Qelt/FullScreen") return kFullScreen;
    return nullptr;
}

}  // namespace qelt

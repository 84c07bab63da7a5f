#pragma name Qelt/Effects/FogBlur
// One pass of a 3x3 tent blur over the fog texture.
#include "Qelt/FullScreen"
#ifdef FRAGMENT
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() {
    vec2 texel = 1.0 / vec2(textureSize(_MainTex, 0));
    vec4 sum = texture(_MainTex, v_uv) * 4.0;
    sum += (texture(_MainTex, v_uv + vec2(texel.x, 0.0)) + texture(_MainTex, v_uv - vec2(texel.x, 0.0))
          + texture(_MainTex, v_uv + vec2(0.0, texel.y)) + texture(_MainTex, v_uv - vec2(0.0, texel.y))) * 2.0;
    sum += texture(_MainTex, v_uv + texel) + texture(_MainTex, v_uv - texel)
         + texture(_MainTex, v_uv + vec2(texel.x, -texel.y)) + texture(_MainTex, v_uv + vec2(-texel.x, texel.y));
    fragColor = sum / 16.0;
}
#endif

// Lambert lighting from the scene's lights (Qelt/Lighting); the KX2_POINT_LIGHT variant adds the
// four point lights and the extra directional light a PointLight component packs into the
// object's properties.
#pragma name Qelt/PointLit
#pragma multi_compile _ KX2_POINT_LIGHT
#include "Qelt/Lighting"
#ifdef FRAGMENT
uniform vec4 _Color;
uniform sampler2D _MainTex;
#ifdef KX2_POINT_LIGHT
uniform vec4 _MobileLightColor1;
uniform vec4 _MobileLightColor2;
uniform vec4 _MobileLightColor3;
uniform vec4 _MobileLightColor4;
uniform vec4 _CustomLightPosX;
uniform vec4 _CustomLightPosY;
uniform vec4 _CustomLightPosZ;
uniform vec4 _CustomLightRangeRsq;
uniform vec4 _KX2SecondLightColor;
uniform vec4 _KX2SecondLightPos;
#endif
out vec4 fragColor;
void main() {
    vec3 n = normalize(v_normal);
    vec3 light = qelt_SceneLight(n);
#ifdef KX2_POINT_LIGHT
    // Four lights at once: one vector per coordinate, one for the inverse squared ranges.
    vec4 dx = _CustomLightPosX - v_world.x;
    vec4 dy = _CustomLightPosY - v_world.y;
    vec4 dz = _CustomLightPosZ - v_world.z;
    vec4 distSq = max(dx * dx + dy * dy + dz * dz, vec4(0.000001));
    vec4 ndotl = max((dx * n.x + dy * n.y + dz * n.z) * inversesqrt(distSq), vec4(0.0));
    vec4 atten = clamp(vec4(1.0) - distSq * _CustomLightRangeRsq, 0.0, 1.0);
    vec4 diffuse = ndotl * atten * atten;
    light += _MobileLightColor1.rgb * diffuse.x + _MobileLightColor2.rgb * diffuse.y +
             _MobileLightColor3.rgb * diffuse.z + _MobileLightColor4.rgb * diffuse.w;
    light += _KX2SecondLightColor.rgb * max(dot(n, normalize(_KX2SecondLightPos.xyz + vec3(0.0, 0.0, 1e-6))), 0.0);
#endif
    vec4 albedo = _Color * v_color * texture(_MainTex, v_uv);
    fragColor = vec4(albedo.rgb * light, albedo.a);
}
#endif

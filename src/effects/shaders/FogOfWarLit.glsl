#pragma name Qelt/Effects/FogOfWarLit
#pragma multi_compile WAR_FOG_ON
// A scene surface under the fog of war: where the fog camera has seen the map the surface shows its
// colour, elsewhere it fades to the fog colour.
#ifdef VERTEX
out vec3 v_world;
out vec2 v_uv;
void main() {
    vec4 world = qelt_ObjectToWorld * vec4(qelt_Position, 1.0);
    v_world = world.xyz;
    v_uv = qelt_UV;
    gl_Position = qelt_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
uniform sampler2D _MainTex;
uniform mat4 g_WarFogVP;
uniform sampler2D g_WarFog;
uniform vec4 g_WarFogCol;
in vec3 v_world;
in vec2 v_uv;
out vec4 fragColor;
void main() {
    vec4 albedo = _Color * texture(_MainTex, v_uv);
#ifdef WAR_FOG_ON
    vec4 clip = g_WarFogVP * vec4(v_world, 1.0);
    vec2 uv = clip.xy / clip.w * 0.5 + 0.5;
    float seen = texture(g_WarFog, uv).r;
    albedo.rgb = mix(albedo.rgb * g_WarFogCol.rgb * 0.3, albedo.rgb, seen);
#endif
    fragColor = albedo;
}
#endif

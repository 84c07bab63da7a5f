// Instanced grass: per-instance matrices whose bottom-right element carries a per-instance value
// (here a tint variation), bent by the wind and pushed aside around up to two pushers, tinted by
// the ground's pigment map. The indirect variant reads its matrices from "_MatrixBuffer".
#pragma name Qelt/Grass
#pragma multi_compile _ GRASS_INDIRECT
#ifdef VERTEX
#ifdef GRASS_INDIRECT
layout(std430, binding = 0) readonly buffer _MatrixBuffer { mat4 grassMatrices[]; };
#endif
uniform vec4 _Wind;        // xy: direction on the ground, z: bend strength, w: speed
uniform float _WindTime;
uniform float _PushStrength;
uniform float _PushRadius;
uniform vec4 _CharacterPos;
uniform float _PushStrength2;
uniform float _PushRadius2;
uniform vec4 _PushPos2;
uniform vec4 _PigmentTrans;
uniform sampler2D _PigmentMap;
out vec4 v_color;
out float v_height;
vec2 pushAway(vec3 world, vec3 pusher, float strength, float radius) {
    vec2 away = world.xz - pusher.xz;
    float d = length(away);
    if (radius <= 0.0 || d >= radius || d < 0.0001) return vec2(0.0);
    return away / d * strength * (1.0 - d / radius);
}
void main() {
#ifdef GRASS_INDIRECT
    mat4 m = grassMatrices[gl_InstanceID];
#else
    mat4 m = qelt_ObjectToWorld;
#endif
    float variation = m[3][3];
    m[3][3] = 1.0;
    vec4 world = m * vec4(qelt_Position, 1.0);
    // Roots stay put; the tip moves most.
    float weight = clamp(qelt_Position.y, 0.0, 1.0);
    float phase = _WindTime * _Wind.w + dot(world.xz, vec2(0.37, 0.21));
    vec2 bend = _Wind.xy * _Wind.z * (0.6 + 0.4 * sin(phase));
    bend += pushAway(world.xyz, _CharacterPos.xyz, _PushStrength, _PushRadius);
    bend += pushAway(world.xyz, _PushPos2.xyz, _PushStrength2, _PushRadius2);
    world.xz += bend * weight;
    world.y -= length(bend) * weight * 0.3;
    vec3 tint = vec3(1.0);
    if (_PigmentTrans.z > 0.0 && _PigmentTrans.w > 0.0)
        tint = texture(_PigmentMap, (world.xz - _PigmentTrans.xy) / _PigmentTrans.zw).rgb;
    v_color = vec4(tint * (0.85 + 0.3 * variation), 1.0) * qelt_Color;
    v_height = weight;
    gl_Position = qelt_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
in vec4 v_color;
in float v_height;
out vec4 fragColor;
void main() {
    // Darker at the root, as if shaded by the blades around it.
    fragColor = vec4(_Color.rgb * v_color.rgb * (0.45 + 0.55 * v_height), _Color.a);
}
#endif

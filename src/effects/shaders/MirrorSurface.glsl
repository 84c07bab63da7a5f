#pragma name Qelt/Effects/MirrorSurface
#pragma queue 3000
// A reflecting floor, drawn after the opaque pass so the reflection of this frame is ready: its colour
// under the planar reflection, which was drawn with the viewing
// camera's own projection and is therefore looked up at the fragment's screen position.
#ifdef VERTEX
out vec4 v_screen;
out vec2 v_uv;
void main() {
    gl_Position = qelt_MatrixVP * (qelt_ObjectToWorld * vec4(qelt_Position, 1.0));
    v_screen = gl_Position;
    v_uv = qelt_UV;
}
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
uniform sampler2D _MainTex;
uniform sampler2D _ReflectionTex;
in vec4 v_screen;
in vec2 v_uv;
out vec4 fragColor;
void main() {
    vec2 uv = v_screen.xy / v_screen.w * 0.5 + 0.5;
    vec4 reflection = texture(_ReflectionTex, uv);
    vec4 base = _Color * texture(_MainTex, v_uv);
    fragColor = vec4(mix(base.rgb, reflection.rgb, reflection.a), 1.0);
}
#endif

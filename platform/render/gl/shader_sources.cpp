#include "platform/render/gl/shader_sources.hpp"

namespace platform::gl::shaders {

// One source for both: desktop GLSL 3.30 and, on the web, GLSL ES 3.00 (WebGL 2), which
// needs a default float precision.
#if defined(__EMSCRIPTEN__)
#define SKYDIVE_GLSL_VERSION "#version 300 es\nprecision highp float;\n"
#else
#define SKYDIVE_GLSL_VERSION "#version 330 core\n"
#endif

const char* const kMeshVertex = SKYDIVE_GLSL_VERSION R"(in vec3 aPosition;
in vec3 aNormal;
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform mat3 uNormalMatrix;
out vec3 vNormal;
out vec3 vWorld;
void main() {
    vNormal = uNormalMatrix * aNormal;
    vec4 world = uModel * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    gl_Position = uViewProjection * world;
}
)";

// Lit surfaces: one directional light (lambert) over an ambient that is a
// little brighter from the sky than from the ground; faces turned up get a
// soft pattern of patches from their world position, so wide ground is no
// flat colour. Every surface fades into the haze colour with distance.
const char* const kMeshFragment = SKYDIVE_GLSL_VERSION R"(in vec3 vNormal;
in vec3 vWorld;
uniform vec4 uColor;
uniform int uLit;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPosition;
uniform vec3 uFogColor;
uniform vec2 uFog;
uniform float uPattern;
out vec4 fragColor;
float hash(vec2 p) {
    vec3 q = fract(vec3(mod(p, 256.0).xyx) * 0.1031);  // no sine: cheap on a software rasteriser
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}
float noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), f.x),
               mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), f.x), f.y);
}
void main() {
    vec3 c = uColor.rgb;
    if (uLit != 0) {
        vec3 n = normalize(vNormal);
        float d = max(dot(n, uLightDirection), 0.0);
        c *= uAmbient * (0.85 + 0.15 * n.y) + uLightColor * d;
        if (uPattern > 0.0 && n.y > 0.7) {
            float patches = noise(vWorld.xz * 0.04) * 0.65 + noise(vWorld.xz * 0.35) * 0.35;
            c *= 1.0 + uPattern * (patches - 0.5);
        }
    }
    if (uFog.y > 0.0) {
        float k = max(distance(vWorld, uCameraPosition) - uFog.x, 0.0) / uFog.y;
        c = mix(c, uFogColor, 1.0 - exp(-k * k));
    }
    fragColor = vec4(c * uColor.w, uColor.w);
}
)";

const char* const kQuadVertex = SKYDIVE_GLSL_VERSION R"(in vec3 aPosition;
in vec2 aUv;
in vec4 aColor;
uniform mat4 uMatrix;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uMatrix * vec4(aPosition, 1.0);
}
)";

const char* const kQuadFragment = SKYDIVE_GLSL_VERSION R"(in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
uniform int uMode;
uniform vec4 uOutline;
uniform vec4 uUnderlay;
out vec4 fragColor;
void main() {
    if (uMode == 1) {
        vec3 m = texture(uTexture, vUv).rgb;
        vec4 face = vec4(vColor.rgb * vColor.w, vColor.w) * m.x;
        vec4 back = uOutline * m.y;
        back += uUnderlay * m.z * (1.0 - back.w);
        fragColor = face + back * (1.0 - face.w);
    } else if (uMode == 2) {
        float d = length(vUv * 2.0 - 1.0);
        float a = vColor.w * (1.0 - smoothstep(0.7, 1.0, d));
        fragColor = vec4(vColor.rgb * a, a);
    } else {
        vec4 c = texture(uTexture, vUv) * vColor;
        fragColor = vec4(c.rgb * c.w, c.w);
    }
}
)";

// One triangle over the whole viewport, at the far plane; the colour follows the view ray's
// height. Points on the near and far planes are affine in screen position, so
// the (unnormalised) ray interpolates exactly from the three corners.
const char* const kSkyVertex = SKYDIVE_GLSL_VERSION R"(uniform mat4 uInverseViewProjection;
out vec3 vRay;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vec4 n = uInverseViewProjection * vec4(p, -1.0, 1.0);
    vec4 f = uInverseViewProjection * vec4(p, 1.0, 1.0);
    vRay = f.xyz / f.w - n.xyz / n.w;
    gl_Position = vec4(p, 1.0, 1.0);  // on the far plane: behind everything drawn
}
)";

const char* const kSkyFragment = SKYDIVE_GLSL_VERSION R"(in vec3 vRay;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uBelow;
out vec4 fragColor;
void main() {
    float y = normalize(vRay).y;
    float up = clamp(y / 0.6, 0.0, 1.0);
    vec3 c = y >= 0.0 ? mix(uHorizon, uZenith, up * (2.0 - up))
                      : mix(uHorizon, uBelow, clamp(-y / 0.3, 0.0, 1.0));
    fragColor = vec4(c, 1.0);
}
)";

}  // namespace platform::gl::shaders

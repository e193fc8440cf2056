// The nine built-in GLSL sources. Each holds both stages (VERTEX_SHADER or FRAGMENT_SHADER is
// defined in front), has no version line and keeps to GLSL 1.10 with the fixed-function built-ins.
#include "ref_gl/backend/r_program.h"

// These blocks are macros, not variables, because adjacent string literals are joined at compile
// time and a const char pointer could not be pasted between them. The leading newline keeps a
// directive at the start of its own line whatever text comes before. This block must precede
// GLSL_FOG, whose guard tests APPLY_FOG alone: with only APPLY_TC_GEN_FOG set, APPLY_FOG is
// defined here, so the FogTexCoord that the vertex main calls really exists. The inner #ifndef
// avoids a clash when APPLY_FOG was already defined with a value. The myhalf names fall back to
// full floats unless text in front has defined them.
#define GLSL_COMMON \
	"\n" \
	"#ifndef myhalf\n" \
	"#define myhalf float\n" \
	"#define myhalf2 vec2\n" \
	"#define myhalf3 vec3\n" \
	"#define myhalf4 vec4\n" \
	"#endif\n" \
	"#if defined(APPLY_FOG2) && !defined(APPLY_FOG)\n" \
	"#define APPLY_FOG\n" \
	"#endif\n" \
	"#if defined(APPLY_TC_GEN_FOG) || defined(APPLY_COLOR_FOG)\n" \
	"#ifndef APPLY_FOG\n" \
	"#define APPLY_FOG\n" \
	"#endif\n" \
	"#endif\n" \
	"uniform float ShaderTime;\n"

// Dual quaternion skinning. Bone j keeps its rotation in DualQuats[2j] and its dual part in
// DualQuats[2j + 1], so bone 3 reads 6 and 7. AddBone flips the weight's sign when a rotation
// points away from the running sum: q and -q are the same rotation, and without the flip they
// would cancel. With one bone the weight is not read. Dividing both parts by length(R) makes up
// for weights that do not sum to one, but the blended R must not be zero. D carries half the
// translation: R = (0,0,0,1), D = (1,0,0,0) moves a point by (2,0,0). Normal and Tangent only
// rotate.
#define GLSL_BONES \
	"\n" \
	"#if defined(VERTEX_SHADER) && defined(APPLY_BONETRANSFORMS)\n" \
	"#if MAX_GLSL_BONES > 0\n" \
	"#define DUALQUATS_SIZE (MAX_GLSL_BONES * 2)\n" \
	"#else\n" \
	"#define DUALQUATS_SIZE 2\n" \
	"#endif\n" \
	"attribute vec4 BonesIndices;\n" \
	"attribute vec4 BonesWeights;\n" \
	"uniform vec4 DualQuats[DUALQUATS_SIZE];\n" \
	"void AddBone(float index, float weight, inout vec4 R, inout vec4 D)\n" \
	"{\n" \
	"	int j = int(index) * 2;\n" \
	"	float s = weight;\n" \
	"	if (dot(DualQuats[j], R) < 0.0)\n" \
	"		s = -s;\n" \
	"	R += DualQuats[j] * s;\n" \
	"	D += DualQuats[j + 1] * s;\n" \
	"}\n" \
	"void BoneTransform(inout vec4 Position, inout vec3 Normal, inout vec3 Tangent)\n" \
	"{\n" \
	"	int i = int(BonesIndices.x) * 2;\n" \
	"	vec4 R = DualQuats[i];\n" \
	"	vec4 D = DualQuats[i + 1];\n" \
	"#if APPLY_BONETRANSFORMS > 1\n" \
	"	R *= BonesWeights.x;\n" \
	"	D *= BonesWeights.x;\n" \
	"	AddBone(BonesIndices.y, BonesWeights.y, R, D);\n" \
	"#if APPLY_BONETRANSFORMS > 2\n" \
	"	AddBone(BonesIndices.z, BonesWeights.z, R, D);\n" \
	"#if APPLY_BONETRANSFORMS > 3\n" \
	"	AddBone(BonesIndices.w, BonesWeights.w, R, D);\n" \
	"#endif\n" \
	"#endif\n" \
	"#endif\n" \
	"	float len = length(R);\n" \
	"	R /= len;\n" \
	"	D /= len;\n" \
	"	vec3 p = Position.xyz;\n" \
	"	Position.xyz = p + 2.0 * (cross(R.xyz, cross(R.xyz, p) + R.w * p + D.xyz) + R.w * D.xyz - D.w * R.xyz);\n" \
	"	Normal = Normal + 2.0 * cross(R.xyz, cross(R.xyz, Normal) + R.w * Normal);\n" \
	"	Tangent = Tangent + 2.0 * cross(R.xyz, cross(R.xyz, Tangent) + R.w * Tangent);\n" \
	"}\n" \
	"#endif\n"

#define GLSL_RGBGEN \
	"\n" \
	"uniform vec4 ConstColor;\n" \
	"uniform float OverbrightScale;\n" \
	"#ifdef VERTEX_SHADER\n" \
	"vec4 VertexRGBGen(vec4 c)\n" \
	"{\n" \
	"#if defined(APPLY_RGB_CONST) && defined(APPLY_ALPHA_CONST)\n" \
	"	return ConstColor;\n" \
	"#else\n" \
	"	vec4 o = c;\n" \
	"#if defined(APPLY_RGB_CONST)\n" \
	"	o.rgb = ConstColor.rgb;\n" \
	"#elif defined(APPLY_RGB_ONE_MINUS_VERTEX)\n" \
	"#ifdef APPLY_OVERBRIGHT_SCALING\n" \
	"	o.rgb = vec3(1.0) - c.rgb * OverbrightScale;\n" \
	"#else\n" \
	"	o.rgb = vec3(1.0) - c.rgb;\n" \
	"#endif\n" \
	"#elif defined(APPLY_RGB_VERTEX) && defined(APPLY_OVERBRIGHT_SCALING)\n" \
	"	o.rgb = c.rgb * OverbrightScale;\n" \
	"#endif\n" \
	"#if defined(APPLY_ALPHA_CONST)\n" \
	"	o.a = ConstColor.a;\n" \
	"#elif defined(APPLY_ALPHA_ONE_MINUS_VERTEX)\n" \
	"	o.a = 1.0 - c.a;\n" \
	"#endif\n" \
	"	return o;\n" \
	"#endif\n" \
	"}\n" \
	"#endif\n"

// EyePlane gives the depth of the vertex, and under APPLY_FOG2 that depth is cut down to the share
// of the view ray lying behind the fog plane. With the eye 30 in front (EyeFogDist = 30) and the
// vertex 10 behind (FVdist = -10), the share is -10 / -40 = 0.25. FogTexCoord also zeroes the
// distance for vertices on or in front of the plane through step(). Its second coordinate is 1.5 /
// 32 = 0.046875 on the plane and grows behind it. FogColor fades either colour or alpha, not both:
// a scaled distance of 0.3 leaves a factor of 0.7. Pass the skinned and deformed position.
#define GLSL_FOG \
	"\n" \
	"#if defined(APPLY_FOG) && defined(VERTEX_SHADER)\n" \
	"uniform vec4 EyePlane;\n" \
	"uniform vec4 FogPlane;\n" \
	"uniform float EyeFogDist;\n" \
	"float FogDistance(vec4 pos)\n" \
	"{\n" \
	"	float FDist = dot(pos.xyz, EyePlane.xyz) - EyePlane.w;\n" \
	"#ifdef APPLY_FOG2\n" \
	"	float FVdist = dot(pos.xyz, FogPlane.xyz) - FogPlane.w;\n" \
	"	FDist *= FVdist / (FVdist - EyeFogDist);\n" \
	"#endif\n" \
	"	return FDist;\n" \
	"}\n" \
	"void FogColor(inout vec4 c, vec4 pos)\n" \
	"{\n" \
	"	float f = clamp(1.0 - FogDistance(pos) * gl_Fog.scale, 0.0, 1.0);\n" \
	"#ifdef APPLY_COLOR_FOG_ALPHA\n" \
	"	c.a *= f;\n" \
	"#else\n" \
	"	c.rgb *= f;\n" \
	"#endif\n" \
	"}\n" \
	"vec2 FogTexCoord(vec4 pos)\n" \
	"{\n" \
	"	float FDist = dot(pos.xyz, EyePlane.xyz) - EyePlane.w;\n" \
	"	float FVdist = dot(pos.xyz, FogPlane.xyz) - FogPlane.w;\n" \
	"#ifdef APPLY_FOG2\n" \
	"	FDist *= (1.0 - step(0.0, FVdist)) * FVdist / (FVdist - EyeFogDist);\n" \
	"#endif\n" \
	"	return vec2(FDist * gl_Fog.scale, -FVdist * gl_Fog.scale + 1.5 / 32.0);\n" \
	"}\n" \
	"#endif\n"

// Both functions walk all MAX_DLIGHTS slots with no count of active lights, so an unused slot has
// to hold values that add nothing. Falloff is squared: at distance 100 from a light of radius 200
// the factor is 0.5 * 0.5 = 0.25. In DynamicLightsColor the radius test changes no pixel, since
// the falloff is already zero at the edge, and being strict it also keeps a zero radius away from
// the division. The normal variant multiplies by the cosine, so the same light at 60 degrees gives
// 0.125 and surfaces facing away get nothing. Sums are not clamped; the lightmap main does that
// itself. MAX_DLIGHTS must be defined ahead of this text, and positions and normals must share one
// space.
#define GLSL_DLIGHTS \
	"\n" \
	"#if defined(MAX_DLIGHTS) && defined(FRAGMENT_SHADER)\n" \
	"struct DynamicLight\n" \
	"{\n" \
	"	float Radius;\n" \
	"	vec3 Position;\n" \
	"	vec3 Diffuse;\n" \
	"};\n" \
	"uniform DynamicLight DynamicLights[MAX_DLIGHTS];\n" \
	"vec3 DynamicLightsColor(vec3 pos)\n" \
	"{\n" \
	"	vec3 c = vec3(0.0);\n" \
	"	for (int i = 0; i < MAX_DLIGHTS; i++)\n" \
	"	{\n" \
	"		vec3 v = DynamicLights[i].Position - pos;\n" \
	"		float r = DynamicLights[i].Radius;\n" \
	"		// a light adds nothing beyond its radius: pixels out of its reach skip it\n" \
	"		if (dot(v, v) < r * r)\n" \
	"		{\n" \
	"			float f = clamp(1.0 - length(v) / r, 0.0, 1.0);\n" \
	"			c += DynamicLights[i].Diffuse * (f * f);\n" \
	"		}\n" \
	"	}\n" \
	"	return c;\n" \
	"}\n" \
	"vec3 DynamicLightsColorNormal(vec3 pos, vec3 n)\n" \
	"{\n" \
	"	vec3 c = vec3(0.0);\n" \
	"	for (int i = 0; i < MAX_DLIGHTS; i++)\n" \
	"	{\n" \
	"		vec3 v = DynamicLights[i].Position - pos;\n" \
	"		float f = clamp(1.0 - length(v) / DynamicLights[i].Radius, 0.0, 1.0);\n" \
	"		c += DynamicLights[i].Diffuse * (f * f) * max(dot(normalize(v), n), 0.0);\n" \
	"	}\n" \
	"	return c;\n" \
	"}\n" \
	"#endif\n"

// Statements for the body of a vertex main, which must have a vec4 named Position in scope holding
// its final value: skinning, deformation, the outline push along the normal and the planar shadow
// projection all have to come earlier, or they would not reach the screen. gl_ClipVertex takes the
// eye-space position because OpenGL keeps user clip planes in eye coordinates, and with a vertex
// shader active the fixed pipeline no longer supplies that value. The outline and distortion
// programs copy gl_Position into a varying, so those copies must stay after this block.
#define GLSL_POSITION_OUT \
	"\n" \
	"	gl_Position = gl_ModelViewProjectionMatrix * Position;\n" \
	"#ifdef APPLY_CLIPPING\n" \
	"	gl_ClipVertex = gl_ModelViewMatrix * Position;\n" \
	"#endif\n"

// Declares the locals Position, Normal and Tangent, so a main can paste this once and must not
// declare those names itself. GLSL_BONES has to come earlier in the same source, as BoneTransform
// must be declared before it is called. Skinning runs first because the deform receives the
// skinned Normal and would otherwise push vertices along bind-pose directions. APPLY_DEFORMVERTS
// is not a plain switch: its value is used as the name being called, so that function must be
// visible before main. The deform returns only a position, so Normal and Tangent stay as skinning
// left them and later lighting uses those. The w of gl_MultiTexCoord1 is left for the material
// program, which multiplies its binormal by it.
#define GLSL_SKIN_AND_DEFORM \
	"\n" \
	"	vec4 Position = gl_Vertex;\n" \
	"	vec3 Normal = gl_Normal;\n" \
	"	vec3 Tangent = gl_MultiTexCoord1.xyz;\n" \
	"#ifdef APPLY_BONETRANSFORMS\n" \
	"	BoneTransform(Position, Normal, Tangent);\n" \
	"#endif\n" \
	"#ifdef APPLY_DEFORMVERTS\n" \
	"	Position = APPLY_DEFORMVERTS(Position, Normal, gl_MultiTexCoord0.st, ShaderTime);\n" \
	"#endif\n"

// Reads gl_FragColor back and overwrites it, so this must be the last step of a fragment main,
// after the final colour is written; colour added later would stay tinted. Alpha is untouched,
// which keeps blending the same. The weights are the usual Rec. 601 luma factors and sum to 1, so
// white and neutral greys keep their brightness: (1, 0.5, 0) becomes 0.299 + 0.2935 = 0.5925 in
// all three channels. The sum is taken before the framebuffer clamps, so a red of 2 counts as
// 0.598 and not 0.299.
#define GLSL_GREYSCALE \
	"\n" \
	"#ifdef APPLY_GRAYSCALE\n" \
	"	gl_FragColor.rgb = vec3(dot(gl_FragColor.rgb, vec3(0.299, 0.587, 0.114)));\n" \
	"#endif\n"

// Helper text without a main or a stage guard, so it can stand in front of either stage. The
// functions take x in whole cycles, and fract() wraps it, negative values included: -0.25 becomes
// 0.75. Sine, triangle and square swing between -1 and 1, but the sawtooth runs from 0 to just
// below 1 and its inverse from 1 to just above 0, so amplitude means a different span for them.
// WAVE_TRIANGLE(2, 1, 0.5, 0.25, 0.5) wraps 0.25 + 2 * 0.5 = 1.25 to 0.25, where the triangle
// peaks at 1, and yields 1 + 0.5 = 1.5. The guard on M_TWOPI lets this text share a source with
// r_defaultTurbulenceProgram, which defines it the same way.
const char *const r_GLSLWaveFuncs = R"(
#ifndef M_TWOPI
#define M_TWOPI 6.28318530717958647692
#endif
float WaveSin(float x) { return sin(fract(x) * M_TWOPI); }
float WaveTriangle(float x)
{
	x = fract(x);
	if (x < 0.25)
		return 4.0 * x;
	if (x < 0.75)
		return 2.0 - 4.0 * x;
	return 4.0 * x - 4.0;
}
float WaveSquare(float x) { return fract(x) <= 0.5 ? 1.0 : -1.0; }
float WaveSawtooth(float x) { return fract(x); }
float WaveInverseSawtooth(float x) { return 1.0 - fract(x); }
#define WAVE_SIN(time, base, amplitude, phase, freq) ((base) + (amplitude) * WaveSin((phase) + (time) * (freq)))
#define WAVE_TRIANGLE(time, base, amplitude, phase, freq) ((base) + (amplitude) * WaveTriangle((phase) + (time) * (freq)))
#define WAVE_SQUARE(time, base, amplitude, phase, freq) ((base) + (amplitude) * WaveSquare((phase) + (time) * (freq)))
#define WAVE_SAWTOOTH(time, base, amplitude, phase, freq) ((base) + (amplitude) * WaveSawtooth((phase) + (time) * (freq)))
#define WAVE_INVERSESAWTOOTH(time, base, amplitude, phase, freq) ((base) + (amplitude) * WaveInverseSawtooth((phase) + (time) * (freq)))
)";

// ---- 7: the classic one-texture pass ----

const char *const r_defaultQ3AShaderProgram = GLSL_COMMON GLSL_BONES GLSL_RGBGEN GLSL_FOG GLSL_DLIGHTS R"(
uniform vec3 EntDist;
uniform vec3 WallColor;
uniform vec3 FloorColor;
varying vec4 vColor;
#ifdef APPLY_TC_GEN_REFLECTION
varying vec3 vCubeCoord;
#else
varying vec2 vTexCoord;
#endif
#ifdef APPLY_DRAWFLAT
varying float vNormalZ;
#endif
#ifdef MAX_DLIGHTS
varying vec3 vPosition;
#endif
#ifdef APPLY_LIGHTMAP
varying vec2 vLightmapTexCoord;
#endif

#ifdef VERTEX_SHADER
void main()
{
)" GLSL_SKIN_AND_DEFORM R"(
#ifdef APPLY_LIGHTMAP
	vLightmapTexCoord = (gl_TextureMatrix[4] * gl_MultiTexCoord4).st;
#endif
#ifdef APPLY_TC_GEN_FOG
	vColor = vec4(gl_Fog.color.rgb, 1.0);
#else
	vColor = VertexRGBGen(gl_Color);
#endif
#if defined(APPLY_FOG) && defined(APPLY_COLOR_FOG)
	FogColor(vColor, Position);
#endif
#if defined(APPLY_TC_GEN_REFLECTION)
	vCubeCoord = (gl_TextureMatrix[0] * vec4(reflect(normalize(Position.xyz - EntDist), Normal), 0.0)).xyz;
#elif defined(APPLY_TC_GEN_ENV)
	vec3 v = normalize(EntDist - Position.xyz);
	float k = 2.0 * dot(Normal, v);
	vTexCoord = vec2(0.5 + (Normal.y * k - v.y) * 0.5, 0.5 - (Normal.z * k - v.z) * 0.5);
#elif defined(APPLY_TC_GEN_VECTOR)
	vTexCoord = (gl_TextureMatrix[0] * vec4(dot(Position, gl_ObjectPlaneS[0]), dot(Position, gl_ObjectPlaneT[0]), 0.0, 1.0)).st;
#elif defined(APPLY_TC_GEN_FOG)
	vTexCoord = FogTexCoord(Position);
#else
	vTexCoord = (gl_TextureMatrix[0] * gl_MultiTexCoord0).st;
#endif
#ifdef APPLY_DRAWFLAT
	vNormalZ = Normal.z;
#endif
#ifdef MAX_DLIGHTS
	vPosition = Position.xyz;
#endif
)" GLSL_POSITION_OUT R"(
}
#endif

#ifdef FRAGMENT_SHADER
#ifdef APPLY_TC_GEN_REFLECTION
uniform samplerCube BaseTexture;
#else
uniform sampler2D BaseTexture;
#endif
#ifdef APPLY_LIGHTMAP
// The world's common surface: the light of the lightmap (times the colour, dynamic lights added
// and held to 1 as a framebuffer would hold it) times the base texture, and nothing else.
uniform sampler2D LightmapTexture0;
void main()
{
	vec4 lightmap = texture2D(LightmapTexture0, vLightmapTexCoord);
#if defined(APPLY_RGB_CONST) && defined(APPLY_ALPHA_CONST)
	vec4 light = ConstColor * lightmap;
#else
	vec4 light = vColor * lightmap;
#endif
#ifdef MAX_DLIGHTS
	light.rgb = min(light.rgb + DynamicLightsColor(vPosition) * lightmap.rgb, vec3(1.0));
#endif
	gl_FragColor = light * texture2D(BaseTexture, vTexCoord);
}
#else
void main()
{
	vec4 color = vColor;
#ifdef MAX_DLIGHTS
	color.rgb += DynamicLightsColor(vPosition);
#endif
#ifdef APPLY_TC_GEN_REFLECTION
	vec4 tex = textureCube(BaseTexture, vCubeCoord);
#else
	vec4 tex = texture2D(BaseTexture, vTexCoord);
#endif
#ifdef APPLY_DRAWFLAT
	tex.rgb *= abs(vNormalZ) >= 0.5 ? FloorColor : WallColor;
#endif
	gl_FragColor = color * tex;
}
#endif
#endif
)";

// ---- 1: per-pixel lit surfaces ----

const char *const r_defaultMaterialProgram = GLSL_COMMON GLSL_BONES GLSL_RGBGEN GLSL_FOG GLSL_DLIGHTS R"(
uniform vec3 EyeOrigin;
uniform vec3 LightDir;
uniform vec3 LightAmbient;
uniform vec3 LightDiffuse;
uniform float GlossIntensity;
uniform float GlossExponent;
uniform float OffsetMappingScale;
uniform vec4 EntityColor;
uniform vec3 WallColor;
uniform vec3 FloorColor;
uniform float DeluxemapOffset0, DeluxemapOffset1, DeluxemapOffset2, DeluxemapOffset3;
uniform vec3 lsColor0, lsColor1, lsColor2, lsColor3;
varying vec4 vColor;
varying vec2 vTexCoord;
varying vec4 vLightmap01;
varying vec4 vLightmap23;
varying vec3 vStrMatrix0, vStrMatrix1, vStrMatrix2;
varying vec3 vEyeVector;
varying vec3 vPosition;

#ifdef VERTEX_SHADER
void main()
{
)" GLSL_SKIN_AND_DEFORM R"(
	vColor = VertexRGBGen(gl_Color);
#ifdef APPLY_FOG
	FogColor(vColor, Position);
#endif
	vTexCoord = (gl_TextureMatrix[0] * gl_MultiTexCoord0).st;
	vLightmap01 = vec4(gl_MultiTexCoord4.st, gl_MultiTexCoord5.st);
	vLightmap23 = vec4(gl_MultiTexCoord6.st, gl_MultiTexCoord7.st);
	vStrMatrix0 = Tangent;
	vStrMatrix2 = Normal;
	vStrMatrix1 = gl_MultiTexCoord1.w * cross(Normal, Tangent);
	vec3 eye = EyeOrigin - Position.xyz;
	vEyeVector = vec3(dot(eye, vStrMatrix0), dot(eye, vStrMatrix1), dot(eye, vStrMatrix2));
	vPosition = Position.xyz;
)" GLSL_POSITION_OUT R"(
}
#endif

#ifdef FRAGMENT_SHADER
uniform sampler2D BaseTexture;
uniform sampler2D NormalmapTexture;
uniform sampler2D GlossTexture;
uniform sampler2D DecalTexture;
uniform sampler2D EntityDecalTexture;
uniform sampler2D LightmapTexture0;
uniform sampler2D LightmapTexture1;
uniform sampler2D LightmapTexture2;
uniform sampler2D LightmapTexture3;

vec3 DeluxeDirection(sampler2D map, vec2 st, float offset)
{
	return normalize(texture2D(map, vec2(st.s + offset, st.t)).rgb - vec3(0.5));
}

void AddLightStyle(sampler2D map, vec2 st, float offset, vec3 lsColor, vec3 n, inout vec3 color, inout vec3 dir)
{
	vec3 d = DeluxeDirection(map, st, offset);
	color += lsColor * max(dot(n, d), 0.0) * texture2D(map, st).rgb;
	dir += lsColor * d;
}

void main()
{
	vec2 st = vTexCoord;
#if defined(APPLY_OFFSETMAPPING)
	vec2 dir = vEyeVector.xy * OffsetMappingScale * vec2(-1.0, 1.0);
	st += dir;
	st -= 0.5 * dir * texture2D(NormalmapTexture, st).a;
	st -= 0.5 * dir * texture2D(NormalmapTexture, st).a;
#elif defined(APPLY_RELIEFMAPPING)
	vec3 rstep = vec3(normalize(vEyeVector).xy * OffsetMappingScale * vec2(-1.0, 1.0), -1.0) * 0.1;
	vec3 ray = vec3(st, 1.0);
	for (int i = 0; i < 9; i++)
		ray += rstep * step(texture2D(NormalmapTexture, ray.xy).a, ray.z);
	float k = 1.0;
	for (int i = 0; i < 5; i++)
	{
		ray += rstep * (step(texture2D(NormalmapTexture, ray.xy).a, ray.z) * k - k * 0.5);
		k *= 0.5;
	}
	st = ray.xy;
#endif
	vec3 n = normalize(texture2D(NormalmapTexture, st).rgb - vec3(0.5));
	vec3 surfaceNormal = normalize(vStrMatrix0 * n.x + vStrMatrix1 * n.y + vStrMatrix2 * n.z);

#if defined(APPLY_DIRECTIONAL_LIGHT) || defined(APPLY_LIGHTSTYLE0)
	vec4 color = vec4(0.0, 0.0, 0.0, vColor.a);
#else
	vec4 color = vec4(1.0, 1.0, 1.0, vColor.a);
#endif
	vec3 weightedDir = vec3(0.0);

#ifdef APPLY_DIRECTIONAL_LIGHT
	weightedDir = LightDir;
#ifdef APPLY_CELLSHADING
	float d = dot(surfaceNormal, LightDir);
#ifdef APPLY_HALFLAMBERT
	float p = clamp(d, 0.0, 1.0) * 0.5 + 0.5;
	p *= p;
	float q = clamp(d, -1.0, 0.0) * 0.5 - 0.5;
	q = q * q - 0.25;
	d = p;
#else
	float p = max(d, 0.0);
	float q = -min(d, 0.0) - 0.3;
#endif
	float h = float(int(max(d + 0.1, 0.0) * 2.0)) + float(int(max(d + 0.055, 0.0) * 2.0)) + float(int(p * 2.0));
	color.rgb += vec3(0.6 + h * 0.27 / 3.0 + p * 0.14);
	color.rgb += vec3(float(int(q * 2.0)) * 0.085 + q * 0.085);
#else
	float d = dot(surfaceNormal, LightDir);
#ifdef APPLY_HALFLAMBERT
	d = clamp(d, 0.0, 1.0) * 0.5 + 0.5;
	d *= d;
#endif
#ifdef APPLY_DIRECTIONAL_LIGHT_MIX
	color.rgb += vColor.rgb;
#else
	color.rgb += LightDiffuse * max(d, 0.0) + LightAmbient;
#endif
#endif
#endif

#ifdef APPLY_LIGHTSTYLE0
	{
		vec3 dir0 = DeluxeDirection(LightmapTexture0, vLightmap01.st, DeluxemapOffset0);
		float d0 = max(dot(surfaceNormal, dir0), 0.0);
		vec3 texel0 = texture2D(LightmapTexture0, vLightmap01.st).rgb;
#ifdef APPLY_FBLIGHTMAP
		color.rgb += texel0;
#else
		color.rgb += lsColor0 * d0 * texel0;
#endif
#ifdef APPLY_AMBIENT_COMPENSATION
		color.rgb += (1.0 - d0) * LightAmbient;
#endif
		weightedDir += lsColor0 * dir0;
	}
#endif
#ifdef APPLY_LIGHTSTYLE1
	AddLightStyle(LightmapTexture1, vLightmap01.pq, DeluxemapOffset1, lsColor1, surfaceNormal, color.rgb, weightedDir);
#endif
#ifdef APPLY_LIGHTSTYLE2
	AddLightStyle(LightmapTexture2, vLightmap23.st, DeluxemapOffset2, lsColor2, surfaceNormal, color.rgb, weightedDir);
#endif
#ifdef APPLY_LIGHTSTYLE3
	AddLightStyle(LightmapTexture3, vLightmap23.pq, DeluxemapOffset3, lsColor3, surfaceNormal, color.rgb, weightedDir);
#endif

#ifdef MAX_DLIGHTS
	color.rgb += DynamicLightsColorNormal(vPosition, surfaceNormal);
#endif

#ifdef APPLY_SPECULAR
#if defined(APPLY_LIGHTSTYLE0) && !defined(APPLY_FBLIGHTMAP)
	weightedDir = normalize(weightedDir);
#endif
	vec3 halfVector = normalize(weightedDir + normalize(EyeOrigin - vPosition));
	color.rgb += texture2D(GlossTexture, st).rgb * GlossIntensity * pow(max(dot(surfaceNormal, halfVector), 0.0), GlossExponent);
#endif

	vec4 base = texture2D(BaseTexture, st);
#if defined(APPLY_BASETEX_ALPHA_ONLY) && !defined(APPLY_DRAWFLAT)
	color = min(color, vec4(base.a));
#else
	vec4 diffuse = base;
#ifdef APPLY_DRAWFLAT
	diffuse = vec4(abs(surfaceNormal.z) >= 0.5 ? FloorColor : WallColor, base.a);
#endif
#ifdef APPLY_ENTITY_DECAL
	vec4 entityDecal = EntityColor * texture2D(EntityDecalTexture, st);
#ifdef APPLY_ENTITY_DECAL_ADD
	diffuse.rgb += entityDecal.rgb;
#else
	diffuse.rgb = mix(diffuse.rgb, entityDecal.rgb, entityDecal.a);
#endif
#endif
	color *= diffuse;
#endif

#ifdef APPLY_DECAL
	vec4 decal = texture2D(DecalTexture, st);
#ifdef APPLY_DECAL_ADD
	color.rgb += vColor.rgb * decal.rgb;
	color.a *= vColor.a;
#else
	if (vColor.a > 0.0)
		color.rgb = mix(color.rgb, vColor.rgb * decal.rgb, decal.a);
#endif
#else
#ifndef APPLY_DIRECTIONAL_LIGHT_MIX
	color *= vColor;
#endif
#endif
	gl_FragColor = color;
)" GLSL_GREYSCALE R"(
}
#endif
)";

// ---- 2: water and glass ----

const char *const r_defaultDistortionGLSLProgram = GLSL_COMMON R"(
uniform vec3 EyeOrigin;
uniform float FrontPlane;
uniform vec4 TextureParams;
varying vec4 vColor;
varying vec2 vTexCoordST;
varying vec2 vTexCoordPQ;
varying vec3 vEyeVector;
varying vec4 vProjVector;

#ifdef VERTEX_SHADER
void main()
{
	vec4 Position = gl_Vertex;
	vColor = gl_Color;
	vTexCoordST = (gl_TextureMatrix[0] * gl_MultiTexCoord0).st;
	mat4 m = gl_TextureMatrix[0];
	m[0] = -m[0];
	m[1] = -m[1];
	vTexCoordPQ = (m * gl_MultiTexCoord0).st;
	vec3 Normal = gl_Normal;
	vec3 Tangent = gl_MultiTexCoord1.xyz;
	vec3 Binormal = gl_MultiTexCoord1.w * cross(Normal, Tangent);
	vec3 eye = (EyeOrigin - Position.xyz) * FrontPlane;
	vEyeVector = vec3(dot(eye, Tangent), dot(eye, Binormal), dot(eye, Normal));
)" GLSL_POSITION_OUT R"(
	vProjVector = gl_Position;
}
#endif

#ifdef FRAGMENT_SHADER
uniform sampler2D DuDvMapTexture;
uniform sampler2D NormalmapTexture;
uniform sampler2D ReflectionTexture;
uniform sampler2D RefractionTexture;
void main()
{
	vec2 st = vTexCoordST;
	vec2 offset = vec2(0.0);
#ifdef APPLY_DUDV
	vec2 dudv = texture2D(DuDvMapTexture, vTexCoordPQ * 0.25).st;
	st += 0.2 * dudv;
	vec3 disp = texture2D(DuDvMapTexture, st).rgb - vec3(0.5);
	if (dot(disp, disp) > 0.0)
		disp = normalize(disp);
	offset = disp.st * 0.005;
#endif
	vec2 screen = (vProjVector.xy / vProjVector.w + vec2(1.0)) * 0.5 + offset;
	screen = clamp(screen, TextureParams.zw * 0.5, vec2(1.0) - TextureParams.zw * 0.5);
	float r = 0.5;
#ifdef APPLY_EYEDOT
	vec3 n = normalize(texture2D(NormalmapTexture, st).rgb - vec3(0.5));
	r = dot(n, normalize(vEyeVector));
#endif
	vec3 refr = vec3(0.0);
	vec3 refl = vec3(0.0);
#ifdef APPLY_REFRACTION
	refr = texture2D(RefractionTexture, screen).rgb;
#ifdef APPLY_EYEDOT
	refr *= r;
#endif
#endif
#ifdef APPLY_REFLECTION
	refl = texture2D(ReflectionTexture, screen).rgb;
#ifdef APPLY_EYEDOT
	refl *= 1.0 - r;
#endif
#endif
#ifdef APPLY_DISTORTION_ALPHA
	gl_FragColor = vec4(vColor.rgb + mix(refr, refl, vColor.a), 1.0);
#else
	gl_FragColor = vec4(vColor.rgb + refr + refl, 1.0);
#endif
)" GLSL_GREYSCALE R"(
}
#endif
)";

// ---- 3: receiving a projected shadow ----

const char *const r_defaultShadowmapGLSLProgram = GLSL_COMMON R"(
uniform vec3 LightDir;
uniform vec3 LightAmbient;
uniform float ProjDistance;
uniform vec4 TextureParams;
varying vec4 vProjVector;
varying float vNormalDot;

#ifdef VERTEX_SHADER
void main()
{
	vec4 Position = gl_Vertex;
	vProjVector = gl_TextureMatrix[0] * Position;
	vProjVector.xyz = (vProjVector.xyz + vec3(vProjVector.w)) * 0.5;
	vNormalDot = dot(gl_Normal, LightDir);
)" GLSL_POSITION_OUT R"(
}
#endif

#ifdef FRAGMENT_SHADER
uniform sampler2DShadow ShadowmapTexture;
float Tap(vec2 texel, vec2 offset, float z)
{
	return shadow2D(ShadowmapTexture, vec3((texel + offset) * TextureParams.zw, z)).r;
}
void main()
{
	float w = vProjVector.w;
	float d = (w <= 32.0 || w >= ProjDistance) ? 1.0 : 0.0;
	vec2 texel = clamp(vProjVector.xy / w * TextureParams.xy, vec2(1.0), TextureParams.xy - vec2(1.0));
	float z = clamp(vProjVector.z / w, 0.0, 1.0);
	float f;
#if defined(APPLY_DITHER) && defined(APPLY_PCF)
	float ax = mod(floor(gl_FragCoord.x), 2.0);
	float ay = mod(floor(gl_FragCoord.y), 2.0);
	vec2 centre = texel + vec2(ax, abs(ax - ay));
	f = (Tap(centre, vec2(-0.4, 1.0), z) + Tap(centre, vec2(-1.0, -0.4), z) + Tap(centre, vec2(0.4, -1.0), z)
		+ Tap(centre, vec2(1.0, 0.4), z)) * 0.25;
#elif defined(APPLY_PCF)
	vec2 fr = fract(texel);
	vec2 base = floor(texel) + vec2(0.5);
	f = (Tap(base, vec2(-1.0, -1.0), z) * (2.0 - fr.x) * (2.0 - fr.y) + Tap(base, vec2(1.0, -1.0), z) * (1.0 + fr.x) * (2.0 - fr.y)
		+ Tap(base, vec2(-1.0, 1.0), z) * (2.0 - fr.x) * (1.0 + fr.y) + Tap(base, vec2(1.0, 1.0), z) * (1.0 + fr.x) * (1.0 + fr.y)) / 9.0;
#else
	f = Tap(texel, vec2(0.0), z);
#endif
	float amb = max(0.25 - max(LightAmbient.r, max(LightAmbient.g, LightAmbient.b)), 0.0);
	float grey = max(f + w / ProjDistance + amb, clamp(d, 0.0, 1.0));
	gl_FragColor = vec4(vec3(grey), 1.0);
}
#endif
)";

// ---- 4: cel-shading outlines ----

const char *const r_defaultOutlineGLSLProgram = GLSL_COMMON GLSL_BONES R"(
uniform float OutlineHeight;
uniform float OutlineCutOff;
varying vec4 vColor;
varying vec4 vClip;

#ifdef VERTEX_SHADER
void main()
{
	vec4 Position = gl_Vertex;
	vec3 Normal = gl_Normal;
	vec3 Tangent = vec3(0.0);
#ifdef APPLY_BONETRANSFORMS
	BoneTransform(Position, Normal, Tangent);
#endif
	Position.xyz += Normal * OutlineHeight;
	vColor = gl_Color;
)" GLSL_POSITION_OUT R"(
	vClip = gl_Position;
}
#endif

#ifdef FRAGMENT_SHADER
void main()
{
#ifdef APPLY_OUTLINES_CUTOFF
	if (OutlineCutOff > 0.0 && vClip.z / vClip.w > OutlineCutOff)
		discard;
#endif
	gl_FragColor = vColor;
}
#endif
)";

// ---- 5: liquid warping ----

const char *const r_defaultTurbulenceProgram = GLSL_COMMON R"(
#ifndef M_TWOPI
#define M_TWOPI 6.28318530717958647692
#endif
uniform float TurbAmplitude;
uniform float TurbPhase;
varying vec4 vColor;
varying vec2 vTexCoord;

#ifdef VERTEX_SHADER
void main()
{
	vec4 Position = gl_Vertex;
#ifdef APPLY_DEFORMVERTS
	Position = APPLY_DEFORMVERTS(Position, gl_Normal, gl_MultiTexCoord0.st, ShaderTime);
#endif
	vColor = gl_Color;
	vec4 st = gl_MultiTexCoord0;
	vec4 warped = st;
	warped.s += TurbAmplitude * sin((st.t / 4.0 + TurbPhase) * M_TWOPI);
	warped.t += TurbAmplitude * sin((st.s / 4.0 + TurbPhase) * M_TWOPI);
	vTexCoord = (gl_TextureMatrix[0] * warped).st;
)" GLSL_POSITION_OUT R"(
}
#endif

#ifdef FRAGMENT_SHADER
uniform sampler2D BaseTexture;
void main()
{
	gl_FragColor = vColor * texture2D(BaseTexture, vTexCoord);
)" GLSL_GREYSCALE R"(
}
#endif
)";

// ---- 6: an additive pass of dynamic lights ----

const char *const r_defaultDynamicLightsProgram = R"(
#ifndef MAX_DLIGHTS
#define MAX_DLIGHTS 4
#endif
)" GLSL_COMMON GLSL_DLIGHTS R"(
varying vec4 vColor;
varying vec3 vPosition;

#ifdef VERTEX_SHADER
void main()
{
	vec4 Position = gl_Vertex;
	vColor = gl_Color;
	vPosition = Position.xyz;
)" GLSL_POSITION_OUT R"(
}
#endif

#ifdef FRAGMENT_SHADER
void main()
{
	gl_FragColor = vec4(DynamicLightsColor(vPosition), 1.0);
}
#endif
)";

// ---- 8: projected shadows without stencil ----

const char *const r_defaultPlanarShadowProgram = GLSL_COMMON GLSL_BONES R"(
uniform vec3 PlaneNormal;
uniform float PlaneDist;
uniform vec3 LightDir;
varying vec4 vColor;

#ifdef VERTEX_SHADER
void main()
{
)" GLSL_SKIN_AND_DEFORM R"(
	float dist = dot(Position.xyz, PlaneNormal) - PlaneDist;
	Position.xyz += max(0.0, dist) * LightDir;
	vColor = gl_Color;
)" GLSL_POSITION_OUT R"(
}
#endif

#ifdef FRAGMENT_SHADER
void main()
{
	gl_FragColor = vColor;
}
#endif
)";

// ---- 9: cartoon shading of models ----

const char *const r_defaultCellshadeProgram = GLSL_COMMON GLSL_BONES GLSL_RGBGEN GLSL_FOG R"(
uniform vec3 EntDist;
uniform vec4 EntityColor;
uniform mat4 ReflectionMatrix;
varying vec4 vColor;
varying vec2 vTexCoord;
varying vec3 vCubeCoord;

#ifdef VERTEX_SHADER
void main()
{
)" GLSL_SKIN_AND_DEFORM R"(
	vColor = VertexRGBGen(gl_Color);
#ifdef APPLY_FOG
	FogColor(vColor, Position);
#endif
	vTexCoord = (gl_TextureMatrix[0] * gl_MultiTexCoord0).st;
	vCubeCoord = (ReflectionMatrix * vec4(reflect(normalize(Position.xyz - EntDist), Normal), 0.0)).xyz;
)" GLSL_POSITION_OUT R"(
}
#endif

#ifdef FRAGMENT_SHADER
uniform sampler2D BaseTexture;
uniform samplerCube CellShadeTexture;
uniform sampler2D DiffuseTexture;
uniform sampler2D DecalTexture;
uniform sampler2D EntityDecalTexture;
uniform sampler2D StripesTexture;
uniform samplerCube CellLightTexture;
void main()
{
	vec4 color = texture2D(BaseTexture, vTexCoord);
#ifdef APPLY_ENTITY_DECAL
	vec4 entityDecal = EntityColor * texture2D(EntityDecalTexture, vTexCoord);
#ifdef APPLY_ENTITY_DECAL_ADD
	color.rgb += entityDecal.rgb;
#else
	color.rgb = mix(color.rgb, entityDecal.rgb, entityDecal.a);
#endif
#endif
#ifdef APPLY_DIFFUSE
	color *= texture2D(DiffuseTexture, vTexCoord);
#endif
	color *= textureCube(CellShadeTexture, vCubeCoord);
#ifdef APPLY_STRIPES
	vec4 stripes = EntityColor * texture2D(StripesTexture, vTexCoord);
	color.rgb = mix(color.rgb, stripes.rgb, stripes.a);
#endif
#ifdef APPLY_STRIPES_ADD
	color.rgb += EntityColor.rgb * texture2D(StripesTexture, vTexCoord).rgb;
#endif
#ifdef APPLY_CELL_LIGHT
	vec4 cellLight = textureCube(CellLightTexture, vCubeCoord);
#ifdef APPLY_CELL_LIGHT_ADD
	color.rgb += cellLight.rgb;
#else
	color.rgb = mix(color.rgb, cellLight.rgb, cellLight.a);
#endif
#endif
#ifdef APPLY_DECAL
	vec4 decal = texture2D(DecalTexture, vTexCoord);
	color.rgb = mix(color.rgb, decal.rgb, decal.a);
#endif
#ifdef APPLY_DECAL_ADD
	color.rgb += texture2D(DecalTexture, vTexCoord).rgb;
#endif
	gl_FragColor = color * vColor;
)" GLSL_GREYSCALE R"(
}
#endif
)";

// Writes small model files: vertex-animated "IDP3" models (frames, tags, meshes with skins) and
// Inter-Quake skeletal models (bones, poses with channel masks, frame data, vertices with blends,
// meshes, bounds). Counts are taken from the description, so a test can make any of them as large
// as it likes, and patch single header fields afterwards to make a file hostile.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace modelwriter {

using Vec3 = std::array<float, 3>;

// Overwrites the little-endian 32-bit field at offset.
void PatchInt( std::vector<uint8_t> &bytes, size_t offset, uint32_t value );

// ---- "IDP3" ----

struct Md3Vertex {
	int16_t x = 0, y = 0, z = 0;  // 1/64 units
	uint8_t lat = 0, lng = 0;
};

struct Md3Tag {
	std::string name;
	Vec3 origin{};
	std::array<float, 9> axis{ 1, 0, 0, 0, 1, 0, 0, 0, 1 };  // forward, left, up
};

struct Md3Mesh {
	std::string id = "IDP3";
	std::string name = "mesh";
	std::vector<std::string> skins;
	std::vector<std::array<int32_t, 3>> triangles;
	std::vector<std::array<float, 2>> st;       // one per vertex
	std::vector<std::vector<Md3Vertex>> frames;  // per model frame, one per vertex
};

struct Md3Model {
	int32_t version = 15;
	std::vector<Vec3> frameOrigins;          // one per frame
	std::vector<std::vector<Md3Tag>> tags;   // per frame, the same count in each
	std::vector<Md3Mesh> meshes;
};

// Where the writer put the parts, for patching.
struct Md3Layout {
	size_t frames = 0, tags = 0;
	std::vector<size_t> meshes;  // mesh header offsets
};

constexpr size_t MD3_NUMFRAMES = 76, MD3_NUMTAGS = 80, MD3_NUMMESHES = 84, MD3_OFSFRAMES = 92,
	MD3_OFSTAGS = 96, MD3_OFSMESHES = 100;
// fields of a mesh header, from its start
constexpr size_t MD3_MESH_NUMSKINS = 76, MD3_MESH_NUMVERTS = 80, MD3_MESH_NUMTRIS = 84,
	MD3_MESH_OFSTRIS = 88, MD3_MESH_OFSSKINS = 92, MD3_MESH_OFSST = 96, MD3_MESH_OFSVERTS = 100,
	MD3_MESH_OFSEND = 104;

std::vector<uint8_t> WriteMd3( const Md3Model &model, Md3Layout *layout = nullptr );

// A mesh of n vertices on a line (x = 64 i, one unit apart) in every frame f lifted by 64 f,
// with triangles (i, i + 1, i + 2) cycling over the vertices.
Md3Mesh LineMesh( int numVerts, int numTris, int numFrames, const std::string &name = "mesh" );

// ---- Inter-Quake models ----

struct IqmJoint {
	std::string name;
	int32_t parent = -1;
	Vec3 translate{};
	std::array<float, 4> rotate{ 0, 0, 0, -1 };
	Vec3 scale{ 1, 1, 1 };
};

struct IqmPose {
	uint32_t mask = 0;                 // bit c: channel c has a value in each frame
	std::array<float, 10> offset{};    // translate xyz, rotate xyzw, scale xyz
	std::array<float, 10> scale{};
};

struct IqmVertex {
	Vec3 position{};
	Vec3 normal{ 0, 0, 1 };
	std::array<float, 2> st{};
	std::array<float, 4> tangent{ 1, 0, 0, 1 };
	std::array<uint8_t, 4> indices{};
	std::array<uint8_t, 4> weights{ 255, 0, 0, 0 };
};

struct IqmMesh {
	std::string name = "mesh", material = "skins/mesh";
	uint32_t firstVertex = 0, numVertexes = 0, firstTriangle = 0, numTriangles = 0;
};

struct IqmBounds {
	Vec3 mins{}, maxs{};
	float xyradius = 0, radius = 0;
};

struct IqmModel {
	uint32_t version = 2;
	std::vector<IqmJoint> joints;
	std::vector<IqmPose> poses;                 // one per joint
	std::vector<std::vector<uint16_t>> frames;  // the channel values of each frame
	std::vector<IqmBounds> bounds;              // one per frame
	std::vector<IqmVertex> vertices;
	std::vector<std::array<uint32_t, 3>> triangles;
	std::vector<IqmMesh> meshes;
	uint32_t numAnims = 1;
	uint32_t positionFormat = 7;  // 7 floats; 3 writes unsigned 16-bit values
	bool normals = true, tangents = false, blendWeights = true;
};

constexpr size_t IQM_VERSION = 16, IQM_FILESIZE = 20, IQM_NUMTEXT = 28, IQM_OFSTEXT = 32,
	IQM_NUMMESHES = 36, IQM_OFSMESHES = 40, IQM_NUMVERTEXARRAYS = 44, IQM_NUMVERTEXES = 48,
	IQM_NUMTRIANGLES = 56, IQM_OFSTRIANGLES = 60, IQM_NUMJOINTS = 68, IQM_OFSJOINTS = 72,
	IQM_NUMPOSES = 76, IQM_NUMANIMS = 84, IQM_NUMFRAMES = 92, IQM_NUMFRAMECHANNELS = 96,
	IQM_OFSFRAMES = 100, IQM_OFSBOUNDS = 104;

std::vector<uint8_t> WriteIqm( const IqmModel &model );

// A model of numJoints bones in a chain, each at (1, 0, 0) from its parent, one frame whose poses
// are the bind pose, and one mesh of a triangle per three vertices, each vertex bound to bone 0.
IqmModel ChainModel( int numJoints, int numVerts = 3 );

}  // namespace modelwriter

// Model files for tests, laid out as the formats store them: little-endian fields, records at the
// offsets the headers give.
#include "model_writer.h"

#include <cstring>

namespace modelwriter {

namespace {

// Values go in byte by byte, low byte first, so the output is little-endian on any host. Writing
// appends at the end, which is why the writers below work out their offsets before they emit a
// header.
struct Out {
	std::vector<uint8_t> bytes;
	void U32( uint32_t v ) {
		for( int i = 0; i < 4; i++ )
			bytes.push_back( (uint8_t)( v >> ( 8 * i ) ) );
	}
	void I32( int32_t v ) { U32( (uint32_t)v ); }
	void U16( uint16_t v ) {
		bytes.push_back( (uint8_t)v );
		bytes.push_back( (uint8_t)( v >> 8 ) );
	}
	// The float's bit pattern is copied, not converted, so special values such as NaN or -0 reach
	// the file as they are.
	void F( float f ) {
		uint32_t v;
		memcpy( &v, &f, 4 );
		U32( v );
	}
	// Writes exactly n bytes: a shorter string is filled up with zeros, a longer one is cut. A
	// string of n or more characters gets no terminating NUL, as with the four bytes of "IDP3".
	void Chars( const std::string &s, size_t n ) {
		for( size_t i = 0; i < n; i++ )
			bytes.push_back( i < s.size() ? (uint8_t)s[i] : 0 );
	}
	// Takes an absolute size, not a number of bytes to add; if the data already reaches it,
	// nothing changes.
	void Pad( size_t to ) {
		if( bytes.size() < to )
			bytes.resize( to, 0 );
	}
	size_t Size() const { return bytes.size(); }
};

// Serialises one mesh with offsets counted from its own header, so the bytes can be placed
// anywhere in the file. The header is 4 + 64 + 10 * 4 = 108 bytes. With one skin, one triangle,
// three vertices and one frame the parts start at 108, 176, 188 and 212, and the mesh ends at 236.
std::vector<uint8_t> Md3MeshBytes( const Md3Mesh &m ) {
	Out o;
	// The texture coordinates set the vertex count. Each frame must hold as many vertices, or the
	// end offset no longer matches the bytes written.
	const size_t numVerts = m.st.size();
	const size_t ofsSkins = 108, ofsTris = ofsSkins + 68 * m.skins.size();
	const size_t ofsSt = ofsTris + 12 * m.triangles.size(), ofsVerts = ofsSt + 8 * numVerts;
	const size_t end = ofsVerts + 8 * numVerts * m.frames.size();
	o.Chars( m.id, 4 );
	o.Chars( m.name, 64 );
	o.I32( 0 );
	o.I32( (int32_t)m.frames.size() );
	o.I32( (int32_t)m.skins.size() );
	o.I32( (int32_t)numVerts );
	o.I32( (int32_t)m.triangles.size() );
	o.I32( (int32_t)ofsTris );
	o.I32( (int32_t)ofsSkins );
	o.I32( (int32_t)ofsSt );
	o.I32( (int32_t)ofsVerts );
	o.I32( (int32_t)end );
	for( const auto &s : m.skins ) {
		o.Chars( s, 64 );
		o.I32( 0 );
	}
	for( const auto &t : m.triangles )
		for( int32_t e : t )
			o.I32( e );
	for( const auto &st : m.st ) {
		o.F( st[0] );
		o.F( st[1] );
	}
	for( const auto &frame : m.frames )
		for( const auto &v : frame ) {
			o.U16( (uint16_t)v.x );
			o.U16( (uint16_t)v.y );
			o.U16( (uint16_t)v.z );
			o.bytes.push_back( v.lat );
			o.bytes.push_back( v.lng );
		}
	return o.bytes;
}

}  // namespace

// Changes four bytes in place and never grows the file; at() throws std::out_of_range when the
// field reaches past the end.
void PatchInt( std::vector<uint8_t> &bytes, size_t offset, uint32_t value ) {
	for( int i = 0; i < 4; i++ )
		bytes.at( offset + i ) = (uint8_t)( value >> ( 8 * i ) );
}

// Builds the meshes first, because the header in front of them stores the offset of the file's
// end. Records are 56 bytes per frame (six bounds, origin, radius, 16 characters) and 112 per tag
// (64 characters, origin, axes).
std::vector<uint8_t> WriteMd3( const Md3Model &model, Md3Layout *layout ) {
	Out o;
	const size_t numFrames = model.frameOrigins.size();
	// Only the first frame's tags are counted, so the other frames must carry the same number for
	// the mesh offset to hold.
	const size_t numTags = model.tags.empty() ? 0 : model.tags[0].size();
	const size_t ofsFrames = 108, ofsTags = ofsFrames + 56 * numFrames;
	const size_t ofsMeshes = ofsTags + 112 * numTags * numFrames;
	std::vector<std::vector<uint8_t>> meshes;
	size_t end = ofsMeshes;
	Md3Layout where;
	where.frames = ofsFrames;
	where.tags = ofsTags;
	// These offsets count from the start of the file; adding an MD3_MESH_ constant to one gives
	// the place to patch.
	for( const auto &m : model.meshes ) {
		where.meshes.push_back( end );
		meshes.push_back( Md3MeshBytes( m ) );
		end += meshes.back().size();
	}
	o.Chars( "IDP3", 4 );
	o.I32( model.version );
	o.Chars( "test", 64 );
	o.I32( 0 );
	o.I32( (int32_t)numFrames );
	o.I32( (int32_t)numTags );
	o.I32( (int32_t)model.meshes.size() );
	o.I32( 0 );
	o.I32( (int32_t)ofsFrames );
	o.I32( (int32_t)ofsTags );
	o.I32( (int32_t)ofsMeshes );
	o.I32( (int32_t)end );
	for( const auto &origin : model.frameOrigins ) {
		for( int k = 0; k < 6; k++ )
			o.F( 0 );  // stored bounds are not read
		for( float c : origin )
			o.F( c );
		o.F( 0 );
		o.Chars( "frame", 16 );
	}
	// Tags are stored frame by frame: tag t of frame f lies at ofsTags + 112 * (f * numTags + t).
	for( const auto &frame : model.tags )
		for( const auto &t : frame ) {
			o.Chars( t.name, 64 );
			for( float c : t.origin )
				o.F( c );
			for( float c : t.axis )
				o.F( c );
		}
	for( const auto &m : meshes )
		o.bytes.insert( o.bytes.end(), m.begin(), m.end() );
	if( layout )
		*layout = where;
	return o.bytes;
}

Md3Mesh LineMesh( int numVerts, int numTris, int numFrames, const std::string &name ) {
	Md3Mesh m;
	m.name = name;
	m.skins = { "skins/" + name };
	// The modulo wraps the indices: with four vertices, triangle 3 is (3, 0, 1). numVerts must not
	// be zero when triangles are asked for.
	for( int i = 0; i < numTris; i++ )
		m.triangles.push_back( { i % numVerts, ( i + 1 ) % numVerts, ( i + 2 ) % numVerts } );
	for( int i = 0; i < numVerts; i++ )
		m.st.push_back( { (float)i, 0.5f } );
	m.frames.resize( numFrames );
	for( int f = 0; f < numFrames; f++ )
		for( int i = 0; i < numVerts; i++ ) {
			Md3Vertex v;
			// The position fits int16_t up to vertex 511 (32704); the same limit holds for the
			// frame number below.
			v.x = (int16_t)( 64 * i );
			v.z = (int16_t)( 64 * f );
			m.frames[f].push_back( v );
		}
	return m;
}

// Works in three passes: gather names and vertex arrays, derive each block's offset from the sizes
// before it, then emit the blocks in that same order. A block added or moved must change in both
// the offsets and the output.
std::vector<uint8_t> WriteIqm( const IqmModel &m ) {
	// the text block: a leading empty string, then every name
	std::string text( 1, '\0' );
	// Returns the name's offset within the text block, where 0 is the empty string. "bone0" lands
	// at 1 and a following "bone1" at 7; repeated names are stored again.
	auto name = [&text]( const std::string &s ) {
		const uint32_t at = (uint32_t)text.size();
		text += s;
		text += '\0';
		return at;
	};
	std::vector<uint32_t> jointNames, meshNames, materials;
	for( const auto &j : m.joints )
		jointNames.push_back( name( j.name ) );
	for( const auto &mesh : m.meshes ) {
		meshNames.push_back( name( mesh.name ) );
		materials.push_back( name( mesh.material ) );
	}
	const uint32_t animName = name( "anim" );

	// vertex arrays: kind, format, components and the data of each
	struct Array {
		uint32_t type, format, components;
		Out data;
	};
	std::vector<Array> arrays;
	const size_t nv = m.vertices.size();
	{
		Array a{ 0, m.positionFormat, 3, {} };
		for( const auto &v : m.vertices )
			for( float c : v.position ) {
				// Any format but 7 takes two bytes per component. The fraction is dropped (2.7
				// becomes 2), and values must lie within the unsigned 16-bit range.
				if( m.positionFormat == 7 )
					a.data.F( c );
				else
					a.data.U16( (uint16_t)c );
			}
		arrays.push_back( std::move( a ) );
	}
	{
		Array a{ 1, 7, 2, {} };
		for( const auto &v : m.vertices )
			for( float c : v.st )
				a.data.F( c );
		arrays.push_back( std::move( a ) );
	}
	if( m.normals ) {
		Array a{ 2, 7, 3, {} };
		for( const auto &v : m.vertices )
			for( float c : v.normal )
				a.data.F( c );
		arrays.push_back( std::move( a ) );
	}
	if( m.tangents ) {
		Array a{ 3, 7, 4, {} };
		for( const auto &v : m.vertices )
			for( float c : v.tangent )
				a.data.F( c );
		arrays.push_back( std::move( a ) );
	}
	{
		Array a{ 4, 1, 4, {} };
		for( const auto &v : m.vertices )
			a.data.bytes.insert( a.data.bytes.end(), v.indices.begin(), v.indices.end() );
		arrays.push_back( std::move( a ) );
	}
	if( m.blendWeights ) {
		Array a{ 5, 1, 4, {} };
		for( const auto &v : m.vertices )
			a.data.bytes.insert( a.data.bytes.end(), v.weights.begin(), v.weights.end() );
		arrays.push_back( std::move( a ) );
	}
	(void)nv;

	// Rounds up to a multiple of four: 18 becomes 20, and 20 stays.
	auto align = []( size_t v ) { return ( v + 3 ) & ~(size_t)3; };
	// The header is 16 characters of magic and 27 fields of 4 bytes.
	const size_t ofsText = 124;
	const size_t ofsVertexArrays = align( ofsText + text.size() );
	size_t at = ofsVertexArrays + 20 * arrays.size();
	std::vector<size_t> arrayOffsets;
	for( const auto &a : arrays ) {
		arrayOffsets.push_back( at );
		at = align( at + a.data.Size() );
	}
	const size_t ofsTriangles = at;
	const size_t ofsMeshes = ofsTriangles + 12 * m.triangles.size();
	const size_t ofsJoints = ofsMeshes + 24 * m.meshes.size();
	const size_t ofsPoses = ofsJoints + 48 * m.joints.size();
	const size_t ofsAnims = ofsPoses + 88 * m.poses.size();
	const size_t ofsFrames = ofsAnims + 20 * m.numAnims;
	// The first frame sets the channel count, so all frames need the same number of values.
	const size_t numChannels = m.frames.empty() ? 0 : m.frames[0].size();
	// Frame values are 16-bit, so an odd total, say three values in 6 bytes, needs two bytes of
	// padding before the bounds' floats.
	const size_t ofsBounds = align( ofsFrames + 2 * numChannels * m.frames.size() );
	const size_t fileSize = ofsBounds + 32 * m.bounds.size();

	Out o;
	o.Chars( "INTERQUAKEMODEL", 16 );
	const uint32_t header[] = {
		m.version, (uint32_t)fileSize, 0,
		(uint32_t)text.size(), (uint32_t)ofsText,
		(uint32_t)m.meshes.size(), (uint32_t)ofsMeshes,
		(uint32_t)arrays.size(), (uint32_t)m.vertices.size(), (uint32_t)ofsVertexArrays,
		(uint32_t)m.triangles.size(), (uint32_t)ofsTriangles, 0,
		(uint32_t)m.joints.size(), (uint32_t)ofsJoints,
		(uint32_t)m.poses.size(), (uint32_t)ofsPoses,
		m.numAnims, (uint32_t)ofsAnims,
		(uint32_t)m.frames.size(), (uint32_t)numChannels, (uint32_t)ofsFrames, (uint32_t)ofsBounds,
		0, 0, 0, 0,
	};
	for( uint32_t v : header )
		o.U32( v );
	o.bytes.insert( o.bytes.end(), text.begin(), text.end() );
	o.Pad( ofsVertexArrays );
	for( size_t i = 0; i < arrays.size(); i++ ) {
		o.U32( arrays[i].type );
		o.U32( 0 );
		o.U32( arrays[i].format );
		o.U32( arrays[i].components );
		o.U32( (uint32_t)arrayOffsets[i] );
	}
	for( size_t i = 0; i < arrays.size(); i++ ) {
		// Fills the gap that rounding left after the previous array, so the data starts where its
		// record says.
		o.Pad( arrayOffsets[i] );
		o.bytes.insert( o.bytes.end(), arrays[i].data.bytes.begin(), arrays[i].data.bytes.end() );
	}
	o.Pad( ofsTriangles );
	for( const auto &t : m.triangles )
		for( uint32_t e : t )
			o.U32( e );
	for( size_t i = 0; i < m.meshes.size(); i++ ) {
		const auto &mesh = m.meshes[i];
		for( uint32_t v : { meshNames[i], materials[i], mesh.firstVertex, mesh.numVertexes, mesh.firstTriangle,
				 mesh.numTriangles } )
			o.U32( v );
	}
	for( size_t i = 0; i < m.joints.size(); i++ ) {
		const auto &j = m.joints[i];
		o.U32( jointNames[i] );
		o.I32( j.parent );
		for( float c : j.translate )
			o.F( c );
		for( float c : j.rotate )
			o.F( c );
		for( float c : j.scale )
			o.F( c );
	}
	for( size_t i = 0; i < m.poses.size(); i++ ) {
		// A pose takes its parent from the joint of the same index; poses beyond the joints become
		// roots.
		o.I32( i < m.joints.size() ? m.joints[i].parent : -1 );
		o.U32( m.poses[i].mask );
		for( float c : m.poses[i].offset )
			o.F( c );
		for( float c : m.poses[i].scale )
			o.F( c );
	}
	// Every animation shares one name and spans all frames from frame 0.
	for( uint32_t i = 0; i < m.numAnims; i++ ) {
		o.U32( animName );
		o.U32( 0 );
		o.U32( (uint32_t)m.frames.size() );
		o.F( 10 );
		o.U32( 0 );
	}
	for( const auto &frame : m.frames )
		for( uint16_t v : frame )
			o.U16( v );
	o.Pad( ofsBounds );
	for( const auto &b : m.bounds ) {
		for( float c : b.mins )
			o.F( c );
		for( float c : b.maxs )
			o.F( c );
		o.F( b.xyradius );
		o.F( b.radius );
	}
	return o.bytes;
}

IqmModel ChainModel( int numJoints, int numVerts ) {
	IqmModel m;
	for( int i = 0; i < numJoints; i++ ) {
		IqmJoint j;
		j.name = "bone" + std::to_string( i );
		// Bone 0 gets -1 and is the root; each later bone follows its parent in the list.
		j.parent = i - 1;
		j.translate = { i ? 1.0f : 0.0f, 0, 0 };
		m.joints.push_back( j );
		IqmPose p;
		// With the mask left at 0 no channel reads frame data, so these offsets alone make the
		// pose: the joint's translation, rotation (0, 0, 0, -1) and scale 1.
		p.offset = { j.translate[0], 0, 0, 0, 0, 0, -1, 1, 1, 1 };
		m.poses.push_back( p );
	}
	// The frame holds no values but still counts as one, matching the single bounds record.
	m.frames.push_back( {} );
	IqmBounds b;
	b.mins = { -1, -1, -1 };
	b.maxs = { 1, 1, 1 };
	b.radius = 1.7f;
	m.bounds.push_back( b );
	for( int i = 0; i < numVerts; i++ ) {
		IqmVertex v;
		v.position = { (float)i, (float)( i % 3 ), 0 };
		m.vertices.push_back( v );
	}
	// One or two vertices left over join no triangle: seven vertices give two triangles, and
	// vertex 6 stays unused.
	for( int i = 0; i + 2 < numVerts; i += 3 )
		m.triangles.push_back( { (uint32_t)i, (uint32_t)i + 1, (uint32_t)i + 2 } );
	IqmMesh mesh;
	mesh.numVertexes = (uint32_t)numVerts;
	mesh.numTriangles = (uint32_t)m.triangles.size();
	m.meshes.push_back( mesh );
	return m;
}

}  // namespace modelwriter

// The bounds of one frame as the registry gives them, the same way for both kinds of animated
// model: the frame's stored box, and the empty box for a frame the model does not have.
#include "ref_gl/models/r_model_alias.h"
#include "ref_gl/models/r_model_skeletal.h"
#include "support/model_writer.h"
#include "support/ref_model_env.h"

using namespace modelwriter;

namespace {

// Two frames: a line of three vertices x = 0..2, at height 0 and, lifted by the frame, 9.
std::vector<uint8_t> TwoFrameMd3() {
	Md3Model m;
	m.frameOrigins = { { 0, 0, 0 }, { 0, 0, 8 } };
	m.tags = { {}, {} };
	m.meshes = { LineMesh( 3, 1, 2 ) };
	return WriteMd3( m );
}

// Tags and no meshes: it loads, and its one frame has no box.
std::vector<uint8_t> TagsOnlyMd3() {
	Md3Model m;
	m.frameOrigins = { { 0, 0, 0 } };
	m.tags = { { Md3Tag{ "tag" } } };
	return WriteMd3( m );
}

// One bone, two frames with the boxes stored in the file.
std::vector<uint8_t> TwoFrameIqm() {
	IqmModel m = ChainModel( 1 );
	m.frames = { {}, {} };
	m.bounds = { { { -1, -2, -3 }, { 1, 2, 3 }, 2, 4 }, { { -4, -5, -6 }, { 4, 5, 6 }, 6, 9 } };
	return WriteIqm( m );
}

enum Kind { Alias, AliasTagsOnly, Skeletal };

struct FrameBoundsCase {
	const char *name;
	Kind kind;
	int frame;
	bool empty;  // the empty box instead of these bounds
	vec3_t mins, maxs;
};

const FrameBoundsCase kCases[] = {
	{ "vertex-animated frame 0", Alias, 0, false, { 0, 0, 0 }, { 2, 0, 0 } },
	{ "vertex-animated frame 1", Alias, 1, false, { 0, 0, 9 }, { 2, 0, 9 } },
	{ "vertex-animated frame past the last", Alias, 2, true, {}, {} },
	{ "vertex-animated negative frame", Alias, -1, true, {}, {} },
	{ "vertex-animated model of tags alone", AliasTagsOnly, 0, true, {}, {} },
	{ "skeletal frame 0", Skeletal, 0, false, { -1, -2, -3 }, { 1, 2, 3 } },
	{ "skeletal frame 1", Skeletal, 1, false, { -4, -5, -6 }, { 4, 5, 6 } },
	{ "skeletal frame past the last", Skeletal, 2, true, {}, {} },
	{ "skeletal negative frame", Skeletal, -1, true, {}, {} },
};

}  // namespace

using ModelFrameBounds = RefModels;

TEST_F( ModelFrameBounds, StoredBoxOrTheEmptyBoxForBothKinds ) {
	for( const FrameBoundsCase &c : kCases ) {
		SCOPED_TRACE( c.name );
		const std::string error = c.kind == Skeletal
			? LoadWith( Mod_LoadSkeletalModel, "models/two.iqm", TwoFrameIqm() )
			: LoadWith( Mod_LoadAliasMD3Model, "models/two.md3", c.kind == Alias ? TwoFrameMd3() : TagsOnlyMd3() );
		ASSERT_EQ( error, "" );
		vec3_t mins = { 7, 7, 7 }, maxs = { 7, 7, 7 };
		R_ModelFrameBounds( &mod_, c.frame, mins, maxs );
		for( int k = 0; k < 3; k++ ) {
			EXPECT_FLOAT_EQ( mins[k], c.empty ? 99999 : c.mins[k] ) << "axis " << k;
			EXPECT_FLOAT_EQ( maxs[k], c.empty ? -99999 : c.maxs[k] ) << "axis " << k;
		}
	}

	// nothing is written for no model or a model of another kind
	vec3_t mins = { 7, 7, 7 }, maxs = { 7, 7, 7 };
	R_ModelFrameBounds( nullptr, 0, mins, maxs );
	model_t brush{};
	brush.type = MODTYPE_BRUSH;
	R_ModelFrameBounds( &brush, 0, mins, maxs );
	EXPECT_EQ( mins[0], 7 );
	EXPECT_EQ( maxs[2], 7 );
}

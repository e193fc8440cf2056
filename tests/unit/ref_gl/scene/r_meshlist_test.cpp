// Draw lists: keys, halves, growth, sorting and the batching of sprites over the recording back end.
#include "support/ref_scene_env.h"

using fakebackend::Pushes;
using fakebackend::Renders;

// Follows a mesh from the draw list to the back end. R_AddMeshToList packs shader, distance,
// entity and kind into two keys and files the entry under the opaque or translucent half of
// r_worldlist; R_SortMeshes orders the entries by these keys, and R_DrawMeshes joins neighbours
// into batches. The entity number is taken from the global ri.currententity, so it has to be set
// before an add that depends on it. Some tests stop at the keys, while the sprite tests go on to
// the recorded pushes and renders.
class RefMeshList : public RefScene {};

TEST_F( RefMeshList, KeysOfAddedBuffersAndTheHalfTheyGoTo ) {
	shader_t *opaque = Shader( "t/opaque" );
	shader_t *additive = Shader( "t/additive", "{\nsort additive\n}" );
	entity_t *e = AddEntity( entity_t{} );
	ri.currententity = e;
	// The add copies these bits into the entry. The array is global, which is why the test clears
	// its element again at the end.
	r_entShadowBits[e - r_entities] = 0x5;

	mesh_t mesh{};
	// 70000 & 0xFFFF is 4464, what is left of 70000 in 16 bits.
	meshbuffer_t *a = R_AddMeshToList( MB_POLY, nullptr, opaque, -3, &mesh, 70000 & 0xFFFF, 12 );
	ASSERT_NE( a, nullptr );
	// The entity number starts at bit 20, above the kind. The first entity added gets number 1, as
	// slot 0 is already taken.
	EXPECT_EQ( a->sortkey, ( 1u << 20 ) | MB_POLY );
	EXPECT_EQ( a->shaderkey, (uint32_t)opaque->sortkey );
	EXPECT_EQ( a->shadowbits, 0x5u );
	EXPECT_EQ( a->numVerts, 70000u & 0xFFFF ) << "counts are 16-bit arguments";
	EXPECT_EQ( a->numElems, 12u );
	EXPECT_EQ( R_AddMeshToList( MB_POLY, nullptr, additive, -4, nullptr, 9, 9 )->numVerts, 0u )
		<< "without a mesh no counts are stored";
	EXPECT_EQ( r_worldlist.num_opaque_meshes, 1 );
	EXPECT_EQ( r_worldlist.num_translucent_meshes, 1 );
	EXPECT_EQ( R_AddMeshToList( MB_POLY, nullptr, nullptr, -1, nullptr, 0, 0 ), nullptr );
	r_entShadowBits[e - r_entities] = 0;
}

TEST_F( RefMeshList, EntitiesAboveOneThousandAndTwentyFourKeepTheirNumber ) {
	shader_t *s = Shader( "t/s" );
	for( int i = 1; i < MAX_ENTITIES; i++ )
		AddEntity( entity_t{} );
	EXPECT_EQ( r_numEntities, MAX_ENTITIES );
	// The entity field needs 11 bits for numbers up to 2047; with 10 bits 1500 would come back as
	// 1500 - 1024 = 476.
	ri.currententity = &r_entities[1500];
	meshbuffer_t *mb = R_AddMeshToList( MB_MODEL, nullptr, s, -1, nullptr, 0, 0 );
	EXPECT_EQ( MB_EntityNum( mb->sortkey ), 1500 );
	ri.currententity = &r_entities[2047];
	EXPECT_EQ( MB_EntityNum( R_AddMeshToList( MB_MODEL, nullptr, s, -1, nullptr, 0, 0 )->sortkey ), 2047 );
}

TEST_F( RefMeshList, PortalsAreRefusedInsideMirrorPortalAndSkyPortalViewsAndCountedElsewhere ) {
	shader_t *portal = Shader( "t/portal", "{\nportal\n}" );
	ASSERT_TRUE( portal->flags & SHADER_PORTAL );
	// A portal met inside one of these views is refused with a null result, so such views do not
	// nest.
	for( unsigned int pass : { PASS_MIRROR, PASS_PORTAL, PASS_SKYPORTAL } ) {
		ri.params = pass;
		EXPECT_EQ( R_AddMeshToList( MB_MODEL, nullptr, portal, 1, nullptr, 0, 0 ), nullptr ) << pass;
	}
	ri.params = 0;
	EXPECT_NE( R_AddMeshToList( MB_MODEL, nullptr, portal, 1, nullptr, 0, 0 ), nullptr );
	EXPECT_EQ( r_worldlist.num_portal_opaque_meshes, 1 );
}

TEST_F( RefMeshList, FullArraysGrowToTheirMinimumsThenDouble ) {
	shader_t *opaque = Shader( "t/opaque" ), *add = Shader( "t/add", "{\nsort additive\n}" );
	// An array of 2048 is full one entry too early, so it doubles to 4096; below, 1025 translucent
	// entries take 1024 to 2048 in the same way.
	for( int i = 0; i < 2049; i++ )
		R_AddMeshToList( MB_MODEL, nullptr, opaque, 1, nullptr, 0, 0 );
	EXPECT_EQ( r_worldlist.max_opaque_meshes, 4096 );
	for( int i = 0; i < 1025; i++ )
		R_AddMeshToList( MB_MODEL, nullptr, add, 1, nullptr, 0, 0 );
	EXPECT_EQ( r_worldlist.max_translucent_meshes, 2048 );
	R_ClearMeshList( &r_worldlist );
	EXPECT_EQ( r_worldlist.num_opaque_meshes + r_worldlist.num_translucent_meshes, 0 );
	EXPECT_EQ( r_worldlist.max_opaque_meshes, 4096 ) << "a cleared list keeps its arrays";
}

TEST_F( RefMeshList, DistanceFieldTable ) {
	// The field is 0x4000 less the whole part of the distance, held between 1 and 0x3FFF, so
	// nearer meshes get larger values: 100 gives 16284. Distance 16384 gives 1, while 16385 and
	// 20000 give 0x3FFF, the same as at the eye.
	struct {
		float d;
		uint32_t k;
	} cases[] = { { 100, 0x4000 - 100 }, { 16384, 1 }, { 20000, 0x3FFF }, { 0, 0x3FFF }, { 1, 0x3FFF },
		{ 16383.5f, 1 }, { 16385, 0x3FFF } };
	for( const auto &c : cases )
		EXPECT_EQ( R_PackDistance( c.d ), c.k ) << c.d;

	shader_t *s = Shader( "t/s" );
	R_AddModelMeshToList( 77, nullptr, nullptr, s, 2, 100, 30, 60 );
	const meshbuffer_t &mb = r_worldlist.meshbuffer_opaque[0];
	// Mesh number 2 is stored as -(2 + 1) = -3, so mesh 0 gets a negative key too. The first
	// argument, 77, travels in dlightbits, which the sort uses as its batch key.
	EXPECT_EQ( mb.infokey, -3 );
	EXPECT_EQ( mb.dlightbits, 77u );
	EXPECT_EQ( ( mb.shaderkey >> 12 ) & 0x3FFF, 0x4000u - 100 );
	EXPECT_EQ( mb.numVerts, 30u );
	EXPECT_EQ( mb.numElems, 60u );
}

TEST_F( RefMeshList, SortingOrdersByShaderThenSortKeyThenBatchKeyUnlessDrawOrderIsSet ) {
	shader_t *a = Shader( "t/a" ), *b = Shader( "t/b" );
	entity_t *e1 = AddEntity( entity_t{} ), *e2 = AddEntity( entity_t{} );
	// Added in the reverse of the expected order: shader a goes before b, within a entity e1
	// before e2, and within e1 batch 3 before 9, which gives the indices 3, 2, 1, 0.
	const struct {
		shader_t *s;
		entity_t *e;
		uint32_t batch;
	} adds[] = { { b, e1, 0 }, { a, e2, 0 }, { a, e1, 9 }, { a, e1, 3 } };
	for( const auto &x : adds ) {
		ri.currententity = x.e;
		R_AddMeshToList( MB_MODEL, nullptr, x.s, 1, nullptr, 0, 0 )->dlightbits = x.batch;
	}
	R_SortMeshes();
	std::vector<uint32_t> order;
	for( int i = 0; i < 4; i++ )
		order.push_back( r_worldlist.sort_opaque[i].index );
	EXPECT_EQ( order, ( std::vector<uint32_t>{ 3, 2, 1, 0 } ) );

	Cvar_ForceSet( "r_draworder", "1" );
	R_SortMeshes();
	for( int i = 0; i < 4; i++ )
		EXPECT_EQ( r_worldlist.sort_opaque[i].index, (uint32_t)i );
	// The cvar outlives the test, so it is put back to keep later tests sorting.
	Cvar_ForceSet( "r_draworder", "0" );
}

TEST_F( RefMeshList, OverflowComparesTheBackEndsCountsWithBothBuffers ) {
	meshbuffer_t a{}, b{};
	// 2048 + 2048 = 4096 vertices still fit; one vertex already in the back end makes it too many.
	// For the elements, 0x3000 + 0x3001 = 0x6001 is past the limit.
	a.numVerts = 2048;
	b.numVerts = 2048;
	EXPECT_FALSE( R_MeshOverflow2( &a, &b ) );
	r_backacc.vertCount = 1;
	EXPECT_TRUE( R_MeshOverflow2( &a, &b ) );
	r_backacc = backend_counters_t{};
	a.numElems = 0x3000;
	b.numElems = 0x3001;
	EXPECT_TRUE( R_MeshOverflow2( &a, &b ) );
}

// Sprites: a mergable shader builds world-space quads that share one render across entities;
// a change of fog (here of kind) ends the batch; a plain shader renders each sprite alone.
TEST_F( RefMeshList, SpritesOfOneShaderAreBatchedAcrossEntities ) {
	shader_t *merge = Shader( "t/merge", "{\nentitymergable\nsort additive\n}" );
	shader_t *plain = Shader( "t/plain", "{\nsort additive\n}" );
	// With an identity view axis a sprite's left is +y and its up is +z, which the corner checks
	// at the end rely on.
	ri.viewAxis[0][0] = 1;
	ri.viewAxis[1][1] = 1;
	ri.viewAxis[2][2] = 1;
	entity_t proto{};
	proto.rtype = ENTKIND_SPRITE;
	proto.radius = 2;
	proto.scale = 1;
	for( int i = 0; i < 3; i++ ) {
		proto.origin[0] = 10.0f * ( i + 1 );
		proto.customShader = merge;
		ri.currententity = AddEntity( proto );
		R_AddMeshToList( MB_SPRITE, nullptr, merge, -1, nullptr, 0, 0 );
	}
	proto.customShader = plain;
	proto.origin[0] = 40;
	for( int i = 0; i < 2; i++ ) {
		ri.currententity = AddEntity( proto );
		R_AddMeshToList( MB_SPRITE, nullptr, plain, -1, nullptr, 0, 0 );
	}
	R_SortMeshes();
	R_DrawMeshes();

	ASSERT_EQ( Pushes().size(), 5u );
	ASSERT_EQ( Renders().size(), 3u ) << "three merged sprites, then each plain one alone";
	EXPECT_EQ( Renders()[0].pushes, 3 );
	EXPECT_EQ( Renders()[1].pushes, 1 );
	EXPECT_TRUE( Pushes()[3].features & MF_NONBATCHED );
	// a merged quad is in world space around its entity's origin: vertex 0 at +left -up
	EXPECT_FLOAT_EQ( Pushes()[0].xyz[0], 10 );
	// Radius 2 at scale 1 puts the corner 2 units to the left of the origin and 2 below it.
	EXPECT_FLOAT_EQ( Pushes()[0].xyz[1], 2 );
	EXPECT_FLOAT_EQ( Pushes()[0].xyz[2], -2 );
	// a plain one is drawn at its entity's translation
	EXPECT_FLOAT_EQ( Pushes()[3].xyz[0], 0 );
	// Element 12 of the matrix is the x translation, so the entity's 40 arrives there and not in
	// the vertices.
	EXPECT_FLOAT_EQ( Renders()[1].objectMatrix[12], 40 );
}

// The driver gets what was drawn every eight batches, and not after the last of a half.
TEST_F( RefMeshList, EveryEighthBatchIsHandedToTheDriver ) {
	shader_t *plain = Shader( "t/plain", "{\nsort additive\n}" );
	entity_t proto = Sprite( plain );
	for( int i = 0; i < 16; i++ ) {  // a fog of its own ends each batch
		proto.origin[0] = 10.0f * ( i + 1 );
		ri.currententity = AddEntity( proto );
		R_AddMeshToList( MB_SPRITE, nullptr, plain, -1, nullptr, 0, 0 )->sortkey |= (uint32_t)( i + 1 ) << MB_FOG_SHIFT;
	}
	R_SortMeshes();
	fakegl::ClearCalls();
	R_DrawMeshes();
	EXPECT_EQ( Renders().size(), 16u );
	// Batches 8 and 16 are both multiples of eight, but the 16th is the last of its half, so one
	// flush is left.
	EXPECT_EQ( fakegl::Count( "glFlush" ), 1u );
}

TEST_F( RefMeshList, AFogChangeEndsASpriteBatch ) {
	shader_t *merge = Shader( "t/merge", "{\nentitymergable\n}" );
	const entity_t proto = Sprite( merge );
	ri.currententity = AddEntity( proto );
	R_AddMeshToList( MB_SPRITE, nullptr, merge, -1, nullptr, 0, 0 );
	ri.currententity = AddEntity( proto );
	// The entry is changed in place before the sort reads it; with another fog number, sharing the
	// shader is no longer enough to share a batch.
	R_AddMeshToList( MB_SPRITE, nullptr, merge, -1, nullptr, 0, 0 )->sortkey |= 2 << MB_FOG_SHIFT;
	R_SortMeshes();
	R_DrawMeshes();
	EXPECT_EQ( Renders().size(), 2u );
}

// The renderer's own textures over the recording GL: the built-in pictures as bytes, the draw-flat
// ramp, a GL without 3D textures, and the portal and shadow-map render targets.
#include "support/print_capture.h"
#include "support/ref_fake_env.h"

namespace {

// Checks the textures the renderer makes for itself by reading the bytes and sizes it hands to a
// recording GL. The fixture does not start the renderer, so each test can pick its GL profile
// first. Upload2D finds a start-up picture by its size and Texel cuts one pixel out of it. The
// render target tests go through the slot tables instead, where slot numbers count from 1 and a
// registration can empty a slot.
typedef std::vector<uint8_t> Bytes;

class RefBuiltins : public RefFakeGL {
protected:
	// The level-0 pixels of each 2D upload at start, by width and height in start order.
	static Bytes Upload2D( int width, int height, size_t nth = 0 ) {
		// The count in nth drops only for uploads that pass the level and size tests, because &&
		// stops at the first failure. An empty result means there was no such upload.
		for( const auto &c : fakegl::CallsOf( "glTexImage2D" ) )
			if( c.args[1] == 0 && c.args[3] == width && c.args[4] == height && nth-- == 0 )
				return c.data;
		return {};
	}
	static Bytes Texel( const Bytes &data, size_t index, size_t samples ) {
		return Bytes( data.begin() + index * samples, data.begin() + ( index + 1 ) * samples );
	}
};

TEST_F( RefBuiltins, MakesTheBuiltinPictures ) {
	StartFull();
	const Bytes notexture = Upload2D( 8, 8 );
	ASSERT_EQ( notexture.size(), 8u * 8u * 3u );
	for( int y = 0; y < 8; y++ )
		for( int x = 0; x < 8; x++ ) {
			// The pattern repeats every 4 texels. Row and column 0 of a cell are dark, and so is
			// its texel 1,1, which leaves 8 lit texels of 16: 2,1 is 127 but 1,1 is 0.
			const bool dot = ( x & 3 ) && ( y & 3 ) && !( ( x & 3 ) == 1 && ( y & 3 ) == 1 );
			ASSERT_EQ( notexture[( y * 8 + x ) * 3], dot ? 127 : 0 ) << x << "," << y;
		}
	// white, black, grey and the flat normal map, in start order
	EXPECT_EQ( Upload2D( 1, 1, 0 ), ( Bytes{ 255, 255, 255 } ) );
	EXPECT_EQ( Upload2D( 1, 1, 1 ), ( Bytes{ 0, 0, 0 } ) );
	EXPECT_EQ( Upload2D( 1, 1, 2 ), ( Bytes{ 127, 127, 127 } ) );
	EXPECT_EQ( Upload2D( 1, 1, 3 ), ( Bytes{ 128, 128, 255 } ) );

	const Bytes particle = Upload2D( 16, 16 );
	EXPECT_EQ( Texel( particle, 8 * 16 + 8, 4 ), ( Bytes{ 255, 255, 255, 255 } ) ) << "opaque centre";
	EXPECT_EQ( Texel( particle, 8 * 16 + 10, 4 )[3], 185 ) << "255 - 2 x 35";
	// Alpha falls by 35 a texel from 8,8. The corner is about 11.3 texels away, where 255 - 396
	// would be negative, so it must stop at 0 and not wrap.
	EXPECT_EQ( Texel( particle, 0, 4 )[3], 0 );

	const Bytes fog = Upload2D( 256, 32 );
	ASSERT_EQ( fog.size(), 256u * 32u * 4u );
	for( int x = 0; x < 32; x++ )
		EXPECT_EQ( fog[x * 4 + 3], 0 ) << "first row, column " << x;
	EXPECT_GT( fog[( 256 + 31 ) * 4 + 3], 0 ) << "the second row keeps its ramp";
	EXPECT_EQ( fog[( 256 + 255 ) * 4 + 3], 255 );

	const Bytes corona = Upload2D( 32, 32 );
	EXPECT_EQ( Texel( corona, 0, 4 ), ( Bytes{ 0, 0, 0, 255 } ) );
	// 0.202 is 0.2 plus the squared distance 2 x (0.5 / 16)^2, about 0.002, since the centre lies
	// between texels.
	EXPECT_EQ( Texel( corona, 15 * 32 + 15, 4 ), ( Bytes{ 158, 158, 158, 255 } ) ) << "1 / 0.202 near the centre";

	const auto volumes = fakegl::CallsOf( "glTexImage3D" );
	ASSERT_EQ( volumes.size(), 2u ) << "dynamic light and draw-flat ramp";
	EXPECT_EQ( volumes[0].args[3], 32 );
	EXPECT_EQ( volumes[0].args[2], GL_LUMINANCE );
	const Bytes &dlight = volumes[0].data;
	// Luminance takes one byte a texel, so the index needs no sample factor. The formula gives
	// about 192.8, and the fraction is dropped.
	EXPECT_EQ( dlight[( 16 * 32 + 16 ) * 32 + 16], 192 ) << "(1 - sqrt(3) / 32)^2 x 215.5 near the centre";
	EXPECT_EQ( dlight[0], 0 ) << "corner";
}

TEST_F( RefBuiltins, TheDrawFlatRampBoundsItsColourBytes ) {
	StartFull();
	// The floor colour lies outside 0 to 1 on purpose: 300 must stop at 255 and -5 at 0, where a
	// plain byte conversion could wrap.
	const float floor[3] = { 300 / 255.0f, -5 / 255.0f, 128 / 255.0f };
	VectorCopy( floor, r_front.floorColor );
	VectorSet( r_front.wallColor, 0.0f, 1.0f, 0.5f );
	image_t *before = r_drawflattexture;
	fakegl::ClearCalls();
	R_InitDrawFlatTexture();
	EXPECT_EQ( r_drawflattexture, before ) << "refreshed in place";
	const auto uploads = fakegl::CallsOf( "glTexImage3D" );
	ASSERT_EQ( uploads.size(), 1u );
	const Bytes &ramp = uploads[0].data;
	ASSERT_EQ( ramp.size(), 128u * 3u );
	for( int i = 0; i < 128; i++ ) {
		// The wall colour fills texels 32 to 96, both included, and the floor colour the rest. A
		// wall value of 0.5 gives 127.5, which is cut to 127.
		const Bytes expected = i >= 32 && i <= 96 ? Bytes{ 0, 255, 127 } : Bytes{ 255, 0, 128 };
		ASSERT_EQ( Texel( ramp, i, 3 ), expected ) << i;
	}
}

TEST_F( RefBuiltins, AGLWithout3DTexturesGetsA2DLightAndNoRamp ) {
	fakegl::Profile p = fakegl::FullProfile();
	// The search text includes the trailing space, so the neighbouring extension names stay
	// separated.
	p.extensions.replace( p.extensions.find( "GL_EXT_texture3D " ), strlen( "GL_EXT_texture3D " ), "" );
	Start( p );
	EXPECT_EQ( r_drawflattexture, nullptr );
	EXPECT_EQ( r_dlighttexture->width, 64 );
	EXPECT_EQ( r_dlighttexture->depth, 1 );
	EXPECT_EQ( fakegl::Count( "glTexImage3D" ), 0u );
}

TEST_F( RefBuiltins, PortalTexturesFitTheViewAndResize ) {
	StartFull();
	// With "0" the cvar sets no limit of its own, which leaves the fixed bound of 2048 to be seen.
	Cvar_ForceSet( "r_portalmaps_maxtexsize", "0" );
	const int slot = R_FindPortalTextureSlot( "0_0_1_64", 3 );
	EXPECT_EQ( slot, 1 );
	R_InitPortalTexture( &r_portaltextures[slot - 1], "0_0_1_64", 3, 4000, 3000, 0 );
	image_t *portal = r_portaltextures[slot - 1];
	ASSERT_NE( portal, nullptr );
	EXPECT_STREQ( portal->name, "***r_portaltexture_0_0_1_64_3***" );
	EXPECT_EQ( portal->width, 2048 ) << "never above 2048";
	EXPECT_NE( portal->fbo, 0 );
	EXPECT_EQ( R_FindPortalTextureSlot( "0_0_1_64", 3 ), slot ) << "same key and id, same slot";
	// Another id with the same key needs its own texture, so the search moves on to the next free
	// slot.
	EXPECT_EQ( R_FindPortalTextureSlot( "0_0_1_64", 4 ), slot + 1 );

	fakegl::ClearCalls();
	R_InitPortalTexture( &r_portaltextures[slot - 1], "0_0_1_64", 3, 4000, 3000, 0 );
	EXPECT_TRUE( fakegl::Calls().empty() ) << "same size: nothing to do";

	R_InitPortalTexture( &r_portaltextures[slot - 1], "0_0_1_64", 3, 800, 600, 0 );
	EXPECT_EQ( r_portaltextures[slot - 1], portal );
	// 512 is the largest power of two that fits in both 800 and 600. The image object is kept and
	// only its storage changes, so pointers to it stay valid.
	EXPECT_EQ( portal->width, 512 );
	EXPECT_EQ( portal->height, 512 );
	EXPECT_EQ( fakegl::CallsOf( "glTexImage2D" ).at( 0 ).args[3], 512 );
	EXPECT_EQ( fakegl::Count( "glFramebufferTexture2DEXT" ), 1u ) << "attached again";

	R_InitShadowmapTexture( &r_shadowmapTextures[0], 1, 800, 600, 0 );
	image_t *shadow = r_shadowmapTextures[0];
	ASSERT_NE( shadow, nullptr );
	EXPECT_STREQ( shadow->name, "***r_shadowmap_1***" );
	EXPECT_EQ( shadow->width, 128 );
	EXPECT_TRUE( shadow->flags & IT_DEPTH );

	// an untouched render target is freed and its slot emptied at the end of a registration
	R_BeginRegistration();
	// Neither target was used between begin and end, so both go, while the built-in white texture
	// survives.
	R_EndRegistration();
	EXPECT_EQ( r_portaltextures[slot - 1], nullptr );
	EXPECT_EQ( r_shadowmapTextures[0], nullptr );
	EXPECT_NE( r_whitetexture->name, nullptr );
}

TEST_F( RefBuiltins, ASlotTableFullOfOtherPortalsHasNoSlot ) {
	StartFull();
	for( int i = 0; i < MAX_PORTAL_TEXTURES; i++ )
		R_InitPortalTexture( &r_portaltextures[i], nullptr, i, 64, 64, 0 );
	// Ids 0 to MAX_PORTAL_TEXTURES - 1 fill the table in order, so id 7 sits at index 7, which is
	// slot 8. An unknown id finds neither a match nor a free entry and gets 0.
	EXPECT_EQ( R_FindPortalTextureSlot( nullptr, 7 ), 8 );
	EXPECT_EQ( R_FindPortalTextureSlot( nullptr, MAX_PORTAL_TEXTURES ), 0 );
}

}  // namespace

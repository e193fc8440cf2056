// Skin files: pairs of mesh and shader names read from ".skin" files, kept by registration.
#include "qcommon/net/http.h"
#include "support/http_test_server.h"
#include "support/ref_shader_env.h"
#include "support/process_runner.h"
#include "support/zip_writer.h"

namespace {

class RefSkinFiles : public RefShaders {
protected:
	void SetUp() override {
		RefShaders::SetUp();
		StartWith( "" );
	}
};

TEST( SkinFileParse, PairsAreTokensWithACommaFollowedByText ) {
	struct Case {
		const char *what, *text;
		int pairs;
	};
	static const Case cases[] = {
		{ "one pair", "body,models/a", 1 },
		{ "blanks around the comma make no pair", "body , models/a", 0 },
		{ "a comma at the end is ignored", "body,\nhead,models/h", 1 },
		{ "comments are skipped", "// body,models/a\n/* head,x */ legs,models/l", 1 },
		{ "a quoted pair", "\"upper body,models/u\"", 1 },
		{ "nothing", "", 0 },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		// A null pair array makes this a counting call, so the cases check the return value alone.
		EXPECT_EQ( SkinFile_ParseBuffer( c.text, nullptr ), c.pairs );
	}
}

TEST_F( RefSkinFiles, NameFormsFindOneEntryAndTheFirstPairWins ) {
	// Four names are written, but three pairs are counted. "BODY" keeps a slot of its own although
	// it repeats "body" in other letters, and "legs," has no text after its comma.
	PutGameFile( "players/x/blue.skin", "body,models/body_blue\nBODY,models/other\nhead,models/head\nlegs," );
	skinfile_t *skin = R_RegisterSkinFile( "players/x/blue" );
	ASSERT_NE( skin, nullptr );
	EXPECT_STREQ( skin->name, "players/x/blue.skin" );
	EXPECT_EQ( R_RegisterSkinFile( "players/x/blue.skin" ), skin );
	EXPECT_EQ( R_RegisterSkinFile( "PLAYERS/X/BLUE.SKIN" ), skin );
	EXPECT_EQ( r_numskinfiles, 1 );
	ASSERT_EQ( skin->numpairs, 3 );
	// The lookup ignores case and takes the first match, so "Body" finds the pair "body" and not
	// the later "BODY" with models/other.
	shader_t *body = R_FindShaderForSkinFile( skin, "Body" );
	ASSERT_NE( body, nullptr );
	EXPECT_STREQ( body->name, "models/body_blue" );
	EXPECT_EQ( body->type, SHADERTYPE_SKIN );
	EXPECT_EQ( R_FindShaderForSkinFile( skin, "legs" ), nullptr );
	EXPECT_EQ( R_FindShaderForSkinFile( nullptr, "body" ), nullptr );
}

TEST_F( RefSkinFiles, MissingAndEmptyFiles ) {
	EXPECT_EQ( R_RegisterSkinFile( "players/none" ), nullptr );
	EXPECT_EQ( r_numskinfiles, 0 );
	PutGameFile( "players/empty.skin", "no pairs here" );
	skinfile_t *empty = R_RegisterSkinFile( "players/empty" );
	ASSERT_NE( empty, nullptr ) << "a file without pairs still takes an entry";
	EXPECT_EQ( empty->numpairs, 0 );
	EXPECT_EQ( R_FindShaderForSkinFile( empty, "body" ), nullptr );
}

// A name is read from the game's folders only: an address would be fetched from the network.
TEST_F( RefSkinFiles, AnAddressIsNoSkinFile ) {
	// The folder behind the server holds a well-formed blue.skin, so the null result below can't
	// come from a missing or broken file.
	testsupport::TempDir files( "ardvex-skin" );
	ASSERT_TRUE( testsupport::WriteFileBytes( files.Path() + "/blue.skin", "body,models/body_blue" ) );
	testsupport::HttpTestServer server;
	ASSERT_TRUE( server.Start( files.Path() ) );
	// The transfer code has to be running here. Without it a fetch could not succeed and the test
	// would pass for the wrong reason.
	zvrcurl_init();
	EXPECT_EQ( R_RegisterSkinFile( server.Url( "/files/blue" ).c_str() ), nullptr );
	EXPECT_EQ( r_numskinfiles, 0 );
	zvrcurl_cleanup();
}

TEST_F( RefSkinFiles, FreedEntriesAreReusedFromTheFirstHole ) {
	for( int i = 0; i < 8; i++ )
		PutGameFile( "skins/" + std::to_string( i ) + ".skin", "body,models/s" + std::to_string( i ) );
	PutGameFile( "skins/new.skin", "body,models/new" );
	R_BeginRegistration();
	for( int i = 0; i < 8; i++ )
		ASSERT_NE( R_RegisterSkinFile( ( "skins/" + std::to_string( i ) ).c_str() ), nullptr );
	R_EndRegistration();

	R_BeginRegistration();
	// Entries 2 and 4 are left out of this registration round, so R_EndRegistration frees them and
	// leaves two holes in the table.
	for( int i : { 0, 1, 3, 5, 6, 7 } )
		R_RegisterSkinFile( ( "skins/" + std::to_string( i ) ).c_str() );
	R_EndRegistration();
	EXPECT_EQ( r_skinfiles[2].name, nullptr );
	EXPECT_EQ( r_skinfiles[4].name, nullptr );
	EXPECT_EQ( r_numskinfiles, 8 ) << "the count does not shrink";

	R_BeginRegistration();
	skinfile_t *fresh = R_RegisterSkinFile( "skins/new" );
	EXPECT_EQ( fresh, &r_skinfiles[2] );
	// "skins/6" still sits in slot 6, but slot 2 has just been filled and slot 4 is the next hole.
	// The search ends there before reaching slot 6, and the file is loaded a second time into slot
	// 4.
	skinfile_t *again = R_RegisterSkinFile( "skins/6" );
	EXPECT_EQ( again, &r_skinfiles[4] ) << "the visit stops at the first hole";
	EXPECT_EQ( r_numskinfiles, 8 );
	EXPECT_STREQ( R_FindShaderForSkinFile( again, "body" )->name, "models/s6" );
	R_EndRegistration();
}

TEST_F( RefSkinFiles, TheTableHoldsTwoHundredFiftySixFiles ) {
	// The loop runs to MAX_SKINFILES inclusive, so "many/256" exists as a file and the full table
	// is what refuses it.
	for( int i = 0; i <= MAX_SKINFILES; i++ )
		PutGameFile( "many/" + std::to_string( i ) + ".skin", "body,models/m" );
	for( int i = 0; i < MAX_SKINFILES; i++ )
		ASSERT_NE( R_RegisterSkinFile( ( "many/" + std::to_string( i ) ).c_str() ), nullptr ) << i;
	// The capture starts after the table is filled, so the message found in it belongs to the one
	// call over the limit.
	PrintCapture capture;
	EXPECT_EQ( R_RegisterSkinFile( "many/256" ), nullptr );
	EXPECT_NE( capture.Text().find( "R_SkinFile_Load: Skin files limit exceeded" ), std::string::npos );
}

TEST_F( RefSkinFiles, RegisteringTouchesTheShadersOfThePairs ) {
	PutGameFile( "keep.skin", "body,models/kept" );
	R_BeginRegistration();
	skinfile_t *skin = R_RegisterSkinFile( "keep" );
	shader_t *shader = R_FindShaderForSkinFile( skin, "body" );
	R_EndRegistration();
	R_BeginRegistration();
	// This round registers the skin file but never looks up its shader. The shader can outlive the
	// second R_EndRegistration only if registering a known skin file also marks the shaders of its
	// pairs as used.
	EXPECT_EQ( R_RegisterSkinFile( "keep" ), skin );
	R_EndRegistration();
	EXPECT_STREQ( shader->name, "models/kept" ) << "kept alive by the skin file";
}

}  // namespace

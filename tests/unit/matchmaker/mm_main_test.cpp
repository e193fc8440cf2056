// The matchmaker's common part: profile file names and remembered passwords, and the word
// splitter of plain-text answers.
#include "mm_test_env.h"
#include "qcommon/net/http.h"

#include <sys/stat.h>

// Passwords make a round trip through real profile files, and answers from the test server go
// through the word splitter. A user name is coded into a file name, MM_PasswordWrite stores the
// bare characters there and MM_PasswordRead returns them, or null if there is nothing usable. The
// fixture has to start the file system before any profile is touched.
class Matchmaker : public MatchmakerFixture {
protected:
	void SetUp() override {
		MatchmakerFixture::SetUp();
		StartFileSystem();
	}
	std::string ProfilePath( const char *user ) {
		return std::string( FS_WriteDirectory() ) + "/" + FS_GameDirectory() + "/" + mm_passwordFilename( user );
	}
};

// The code is Base64 with "-" and "_" in place of "+" and "/". The bytes fb ff would otherwise
// give "+/8=", and the slash would split the file name into a folder and a file.
TEST_F( Matchmaker, ProfileFileIsNamedAfterTheCodedUserName ) {
	EXPECT_STREQ( mm_passwordFilename( "ab" ), "YWI=.profile" );
	EXPECT_STREQ( mm_passwordFilename( "abc" ), "YWJj.profile" );
	EXPECT_STREQ( mm_passwordFilename( "\xfb\xff" ), "-_8=.profile" ) << "safe in a file name";
}

TEST_F( Matchmaker, PasswordsAreRememberedPrivatelyUpToTheirLimit ) {
	PrintCapture capture;
	EXPECT_EQ( MM_PasswordRead( "nobody" ), nullptr );
	// The message shows the coded name: "bm9ib2R5" is "nobody".
	EXPECT_NE( capture.Text().find( "MM_PasswordRead: Couldnt open file bm9ib2R5.profile\n" ), std::string::npos );

	MM_PasswordWrite( "player", "first" );
	MM_PasswordWrite( "player", "s3cret" );
	ASSERT_NE( MM_PasswordRead( "player" ), nullptr );
	EXPECT_STREQ( MM_PasswordRead( "player" ), "s3cret" ) << "a later write replaces the password";
	struct stat st;
	ASSERT_EQ( stat( ProfilePath( "player" ).c_str(), &st ), 0 );
	// The mask drops the file type bits and leaves the permissions.
	EXPECT_EQ( st.st_mode & 0777, 0600u ) << "readable by the owner only";
	EXPECT_EQ( st.st_size, 6 ) << "the characters only, no line end or zero";

	const std::string longest( 1022, 'p' ), tooLong( 1023, 'p' );
	MM_PasswordWrite( "long", longest.c_str() );
	EXPECT_STREQ( MM_PasswordRead( "long" ), longest.c_str() );
	// One character over the limit of 1022 yields no password at all: neither a cut one nor the
	// shorter one stored before.
	MM_PasswordWrite( "long", tooLong.c_str() );
	EXPECT_EQ( MM_PasswordRead( "long" ), nullptr );
	MM_PasswordWrite( "long", "" );
	EXPECT_EQ( MM_PasswordRead( "long" ), nullptr ) << "an empty file gives no password";
}

TEST_F( Matchmaker, APasswordIsReadOnlyFromTheWriteFolder ) {
	// a profile in the installation or in a pack would log the player in with someone else's secret
	PutGameFile( mm_passwordFilename( "player" ), "planted" );
	// A file with the right name exists by now, yet the read must act as if there were none.
	EXPECT_EQ( MM_PasswordRead( "player" ), nullptr );
	MM_PasswordWrite( "player", "mine" );
	EXPECT_STREQ( MM_PasswordRead( "player" ), "mine" );
}

TEST_F( Matchmaker, ParseResponseSplitsWordsAndDropsLeadingBlanks ) {
	struct Case { const char *text; std::vector<std::string> words; };
	// The texts are percent-coded because they travel in the address. Byte 80 splits words just as
	// blanks and line breaks do, and a separator at the end adds no empty word.
	const Case cases[] = {
		{ "%20%20%0d%0a%20", {} },
		{ "%0a%0aone%20two%09three%0a", { "one", "two", "three" } },
		{ "single", { "single" } },
		{ "a%80b", { "a", "b" } },
	};
	for( const Case &c : cases ) {
		// The callback sets this flag through its custom pointer, so it must outlive the request,
		// which is deleted at the end of each round.
		bool done = false;
		zvrcurl_req_t *req = zvrcurl_create( "%s", Url( std::string( "/say?t=" ) + c.text ).c_str() );
		zvrcurl_stream_callbacks( req, nullptr, []( zvrcurl_req_t *, int, void *p ) { *(bool *)p = true; }, &done );
		zvrcurl_start( req );
		ASSERT_TRUE( RunFramesUntil( [&] { return done; } ) );
		int count = -1;
		char **words = MM_ParseResponse( req, &count );
		ASSERT_EQ( count, (int)c.words.size() ) << c.text;
		// Without words the result is a null pointer with a count of 0, not an empty list.
		if( c.words.empty() ) {
			EXPECT_EQ( words, nullptr );
		} else {
			for( size_t i = 0; i < c.words.size(); i++ )
				EXPECT_EQ( words[i], c.words[i] ) << c.text;
			EXPECT_EQ( words[c.words.size()], nullptr );
		}
		// This also runs for the null result of the first case, so freeing null has to be allowed.
		MM_FreeResponse( words );
		zvrcurl_delete( req );
	}
	MM_FreeResponse( nullptr );
}

TEST_F( Matchmaker, DeveloperPrintsOfAnswersLeaveSecretsOut ) {
	struct Case { const char *raw, *printed; };
	// One telling word withholds the whole answer, in JSON and plain text alike, and a null answer
	// prints as an empty string.
	const Case cases[] = {
		{ "{\"id\": 1}", "{\"id\": 1}" },
		{ "{\"password\": \"hunter2\"}", "(withheld: the answer names a secret)" },
		{ "authkey abc", "(withheld: the answer names a secret)" },
		{ nullptr, "" },
	};
	for( const Case &c : cases )
		EXPECT_STREQ( MM_PrintableAnswer( c.raw ), c.printed );
}

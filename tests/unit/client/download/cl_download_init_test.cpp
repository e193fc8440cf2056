// The server's answer to a download request: every refusal prints its text, writes nothing and
// ends the request; module packs end the connection; an accepted offer opens the temporary file
// and asks for the first chunk, or for the rest of what an interrupted transfer left.
#include "unit/client/download/cl_download_env.h"

namespace {

using testsupport::ClDownloadTest;
using testsupport::ClDropError;

// Each test follows the same path: CL_DownloadRequest records the request in cls.download and
// queues "download", then Answer runs the server's "initdownload" reply. A refusal clears
// requestname and leaves filenum at 0, while an accepted offer opens a .tmp file below the
// download folder and queues "nextdl" with the offset to start from. Only one request can be
// pending, so a test that goes on after an accepted offer first ends it with CL_StopServerDownload
// and CL_DownloadDone. The results are read from the printed text, the last queued command, the
// fields of cls.download and the files on disk.
class ClDownloadInit : public ClDownloadTest {};

TEST_F( ClDownloadInit, EachRefusalPrintsItsTextAndEndsTheRequest ) {
	// The content does not matter, as the last row is refused because a file of that name exists.
	Put( "basezvr/present.pk3", "not even a pack" );
	Put( Dl( "basezvr/present.pk3.tmp" ), "what a transfer of it left" );
	// The request and pak fields go to CL_DownloadRequest, and answer holds the arguments of the
	// server's reply. The printed text is compared whole, so a row with two messages fixes their
	// order too.
	struct Case {
		const char *what;
		const char *request;
		bool pak;
		const char *answer;
		const char *printed;
	};
	// An answer holds the name, size, checksum, a flag for whether the server sends the file
	// itself, and a web address. Most rows start from the acceptable "100 5 1" and spoil one
	// thing, so the text printed belongs to that check. In the first row the size is -1 and the
	// last argument carries the server's reason instead of an address.
	const Case cases[] = {
		{ "the server refuses", "maps/a.bsp", true, "\"\" -1 0 0 \"File not found\"",
			"Server refused download request: File not found\n" },
		{ "nothing offered", "maps/a.bsp", true, "\"basezvr/a.pk3\" 100 5 0 \"\"",
			"Neither server or web download provided by the server\n" },
		{ "only a file address", "maps/a.bsp", true, "\"basezvr/a.pk3\" 100 5 0 \"file:///etc/passwd\"",
			"Not using the web address file:///etc/passwd: only http:// and https:// are taken\n"
			"Neither server or web download provided by the server\n" },
		{ "only an ftp address", "maps/a.bsp", true, "\"basezvr/a.pk3\" 100 5 0 \"ftp://mirror.invalid/x\"",
			"Not using the web address ftp://mirror.invalid/x: only http:// and https:// are taken\n"
			"Neither server or web download provided by the server\n" },
		{ "no size", "maps/a.bsp", true, "\"basezvr/a.pk3\" 0 5 1 \"\"", "Server gave invalid size, not downloading\n" },
		{ "a negative size", "maps/a.bsp", true, "\"basezvr/a.pk3\" -7 5 1 \"\"",
			"Server gave invalid size, not downloading\n" },
		{ "more than the cap", "maps/a.bsp", true, "\"basezvr/a.pk3\" 600000000 5 1 \"\"",
			"Not downloading basezvr/a.pk3: 600000000 bytes, more than cl_download_maxsize (536870912)\n" },
		{ "no checksum", "maps/a.bsp", true, "\"basezvr/a.pk3\" 100 0 1 \"\"",
			"Server didn't provide checksum, not downloading\n" },
		{ "a name outside", "maps/a.bsp", true, "\"basezvr/../../a.pk3\" 100 5 1 \"\"",
			"Not downloading, invalid filename: basezvr/../../a.pk3\n" },
		{ "an absolute name", "maps/a.bsp", false, "\"/etc/a.bsp\" 100 5 1 \"\"",
			"Not downloading, invalid filename: /etc/a.bsp\n" },
		{ "a configuration script", "maps/a.bsp", false, "\"basezvr/autoexec.cfg\" 100 5 1 \"\"",
			"Not downloading basezvr/autoexec.cfg: configuration scripts are never downloaded\n" },
		{ "a module", "maps/a.bsp", false, "\"basezvr/cgame_x86_64.so\" 100 5 1 \"\"",
			"Not downloading basezvr/cgame_x86_64.so: modules are never downloaded\n" },
		{ "a game script", "maps/a.bsp", false, "\"basezvr/progs/gametypes/dm.as\" 100 5 1 \"\"",
			"Not downloading basezvr/progs/gametypes/dm.as: scripts, modules, fonts, interface media and settings are "
			"never downloaded\n" },
		{ "a font", "maps/a.bsp", false, "\"basezvr/fonts/bitstream_10.afd\" 100 5 1 \"\"",
			"Not downloading basezvr/fonts/bitstream_10.afd: scripts, modules, fonts, interface media and settings are "
			"never downloaded\n" },
		{ "the server cache", "maps/a.bsp", false, "\"basezvr/serverscache.txt\" 100 5 1 \"\"",
			"Not downloading basezvr/serverscache.txt: scripts, modules, fonts, interface media and settings are "
			"never downloaded\n" },
		{ "a pack for a plain request", "maps/a.bsp", false, "\"basezvr/a.pk3\" 100 5 1 \"\"",
			"Got a pak file when requesting normal one, not downloading\n" },
		{ "a plain file for a pack request", "maps/a.bsp", true, "\"basezvr/maps/a.bsp\" 100 5 1 \"\"",
			"Got a non pak file when requesting pak, not downloading\n" },
		{ "no game folder", "a.bsp", false, "\"a.bsp\" 100 5 1 \"\"",
			"Refusing to download file with no gamedir: a.bsp\n" },
		{ "another game folder", "maps/a.bsp", false, "\"othergame/maps/a.bsp\" 100 5 1 \"\"",
			"Can't download, invalid game directory: othergame/maps/a.bsp\n" },
		{ "a pack in a subfolder", "maps/a.bsp", true, "\"basezvr/maps/a.pk3\" 100 5 1 \"\"",
			"Refusing to download pack file to subdirectory: basezvr/maps/a.pk3\n" },
		{ "another file than asked", "maps/a.bsp", false, "\"basezvr/maps/b.bsp\" 100 5 1 \"\"",
			"Can't download, got different file than requested: basezvr/maps/b.bsp\n" },
		{ "another pack than asked", "basezvr/one.pk3", true, "\"basezvr/two.pk3\" 100 5 1 \"\"",
			"Can't download, got different file than requested: basezvr/two.pk3\n" },
		{ "a pack already here", "maps/p.bsp", true, "\"basezvr/present.pk3\" 100 5 1 \"\"",
			"Removed downloads/basezvr/present.pk3.tmp: it can no longer be finished\n"
			"Can't download, file already exists: basezvr/present.pk3\n" },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		// This succeeds only if the row before really ended its request, since a second request is
		// refused while one is pending.
		ASSERT_TRUE( CL_DownloadRequest( c.request, c.pak ) );
		EXPECT_EQ( LastQueued(), std::string( "download " ) + ( c.pak ? "1" : "0" ) + " \"" + c.request + "\"" );
		// The capture starts after the request, so it holds only what the answer prints.
		PrintCapture out;
		// An empty result means the refusal did not drop the connection, unlike the module packs
		// tested further down.
		EXPECT_EQ( ClDropError( [&] { Answer( c.answer ); } ), "" );
		EXPECT_EQ( out.Text(), c.printed );
		EXPECT_EQ( cls.download.requestname, nullptr ) << "the request ended";
		EXPECT_EQ( cls.download.filenum, 0 );
		EXPECT_EQ( cls.state, CLSTATE_CONNECTED );
	}
	// Many of the rows offer basezvr/a.pk3, so this one check covers them all: none may have
	// opened its temporary file.
	EXPECT_FALSE( Exists( Dl( "basezvr/a.pk3.tmp" ) ) );
	EXPECT_FALSE( Exists( Dl( "basezvr/autoexec.cfg.tmp" ) ) );
	// This file did exist before the loop. The last row removes it, because a pack that is already
	// installed leaves its partial download with nothing to finish.
	EXPECT_FALSE( Exists( Dl( "basezvr/present.pk3.tmp" ) ) );
}

// The download folder holds 600 bytes and 300 of a.pk3 that an interrupted transfer left.
TEST_F( ClDownloadInit, AnOfferThatWouldPassTheDownloadTotalIsRefusedBeforeAnythingIsWritten ) {
	Put( Dl( "basezvr/held.pk3" ), std::string( 600, 'h' ) );
	Put( Dl( "basezvr/a.pk3.tmp" ), std::string( 300, 'p' ) );
	// The limit is the text given to the cvar and allowed is the number the refusal prints for it.
	// They differ for "2G", which counts as 0 bytes.
	struct Case { const char *what, *limit; long long allowed; const char *name; int size; bool taken; };
	// The folder holds 900 bytes. A new file of 100 brings it to exactly 1000 and is taken, while
	// 101 is refused. For a.pk3 the 300 bytes on disk are already counted, so a size of 400 adds
	// only 100 and fits, and 401 does not. A size of 300 adds nothing, so it fits even a limit of
	// 900.
	const Case cases[] = {
		{ "a new file that passes it", "1000", 1000, "basezvr/b.pk3", 101, false },
		{ "a new file up to it", "1000", 1000, "basezvr/b.pk3", 100, true },
		{ "the rest of the partial file up to it", "1000", 1000, "basezvr/a.pk3", 400, true },
		{ "the rest of the partial file past it", "1000", 1000, "basezvr/a.pk3", 401, false },
		{ "a partial file that is already whole", "900", 900, "basezvr/a.pk3", 300, true },
		{ "a limit that is no number of bytes", "2G", 0, "basezvr/b.pk3", 1, false },
		{ "the default, 2 GiB", "2147483648", 2147483648LL, "basezvr/b.pk3", 536870912, true },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		Cvar_ForceSet( "cl_download_maxtotal", c.limit );
		ASSERT_TRUE( CL_DownloadRequest( "maps/a.bsp", true ) );
		PrintCapture out;
		// The checksum 5 matches nothing, which does no harm here because no chunk is fed and the
		// file is never finished.
		Answer( "\"" + std::string( c.name ) + "\" " + std::to_string( c.size ) + " 5 1 \"\"" );
		if( c.taken ) {
			EXPECT_NE( cls.download.filenum, 0 );
			// Both calls are needed before the next row: the first ends the transfer and the
			// second the request. The b.pk3.tmp opened here received no bytes, so the folder still
			// counts 900 in later rows.
			CL_StopServerDownload();
			CL_DownloadDone();
			continue;
		}
		EXPECT_EQ( out.Text(), "Not downloading " + std::string( c.name ) + ": " + std::to_string( c.size ) +
			" bytes, and the download folder already holds 900 of the " + std::to_string( c.allowed ) + " bytes cl_download_maxtotal allows; delete what you no longer need from " +
			FS_WriteDirectory() + "/downloads or raise cl_download_maxtotal\n" );
		EXPECT_EQ( cls.download.requestname, nullptr ) << "the request ended";
		EXPECT_EQ( cls.download.filenum, 0 );
		// The last command is still the request itself, so no "nextdl" followed the refused offer.
		EXPECT_EQ( LastQueued(), "download 1 \"maps/a.bsp\"" ) << "nothing asked of the server";
	}
	// The limit refuses the offer but keeps the partial file, unlike the pack already present
	// above, whose partial file is removed. Its 300 bytes can still be used once there is room.
	EXPECT_EQ( ReadBack( Dl( "basezvr/a.pk3.tmp" ) ), std::string( 300, 'p' ) ) << "a partial file stays to be resumed";
	Cvar_ForceSet( "cl_download_maxtotal", "2147483648" );
}

TEST_F( ClDownloadInit, AnswersOutOfTurnAreIgnored ) {
	PrintCapture out;
	// No request was made in this test yet, so the offer is dropped however valid it is.
	Answer( Offer( "basezvr/maps/a.bsp", "abc" ) );
	EXPECT_EQ( out.Text(), "Got init download message without request\n" );

	ASSERT_TRUE( CL_DownloadRequest( "maps/a.bsp", false ) );
	Answer( Offer( "basezvr/maps/a.bsp", "abc" ) );
	ASSERT_NE( cls.download.filenum, 0 );
	PrintCapture again;
	// The second offer has the same name but 6 bytes instead of 3, so a size that is still 3 shows
	// that it changed nothing.
	Answer( Offer( "basezvr/maps/a.bsp", "abcdef" ) );
	EXPECT_EQ( again.Text(), "Got init download message while already downloading\n" );
	EXPECT_EQ( cls.download.size, 3 ) << "the running transfer is untouched";
}

TEST_F( ClDownloadInit, WebOnlyOffersNeedWebDownloadsOn ) {
	Cvar_ForceSet( "cl_downloads_from_web", "0" );
	ASSERT_TRUE( CL_DownloadRequest( "maps/a.bsp", true ) );
	PrintCapture out;
	// The flag before the address is 0, so the web is the only source, and it is switched off.
	Answer( "\"basezvr/a.pk3\" 100 5 0 \"http://mirror.invalid/files\"" );
	EXPECT_EQ( out.Text(), "Not downloading, server only provided web download\n" );
	EXPECT_EQ( cls.download.requestname, nullptr );

	// with both offered the server sends it
	ASSERT_TRUE( CL_DownloadRequest( "maps/a.bsp", true ) );
	// Only the flag differs from the offer above. With web downloads still off, the transfer goes
	// through the server and starts at offset 0.
	Answer( "\"basezvr/a.pk3\" 100 5 1 \"http://mirror.invalid/files\"" );
	EXPECT_FALSE( cls.download.web );
	EXPECT_EQ( LastQueued(), "nextdl \"basezvr/a.pk3\" 0" );
}

TEST_F( ClDownloadInit, TheSizeCapTakesAFileOfItsSize ) {
	// The cap equals the 3 bytes of "abc", so the limit is inclusive: only a larger size is
	// refused.
	Cvar_ForceSet( "cl_download_maxsize", "3" );
	ASSERT_TRUE( CL_DownloadRequest( "maps/a.bsp", false ) );
	Answer( Offer( "basezvr/maps/a.bsp", "abc" ) );
	EXPECT_EQ( LastQueued(), "nextdl \"basezvr/maps/a.bsp\" 0" );
	Cvar_ForceSet( "cl_download_maxsize", "536870912" );
}

TEST_F( ClDownloadInit, AModulePackEndsTheConnectionUnlessAllowedAndWritesNothing ) {
	ASSERT_TRUE( CL_DownloadRequest( "maps/m.bsp", true ) );
	// Unlike the other refusals, this one drops the connection, so the text arrives through
	// ClDropError and the state falls back to disconnected.
	EXPECT_EQ( ClDropError( [] { Answer( "\"basezvr/modules10_x.pk3\" 100 5 1 \"\"" ); } ),
		"Downloading of modules disabled." );
	EXPECT_EQ( cls.state, CLSTATE_DISCONNECTED );
	EXPECT_EQ( cls.download.requestname, nullptr );
	EXPECT_FALSE( Exists( Dl( "basezvr/modules10_x.pk3.tmp" ) ) );

	// asked for by name, the request itself ends it
	env.ConnectTo( CLSTATE_CONNECTED );
	// The drop above left the client disconnected, hence the new connection first. The name is
	// matched without regard to case and needs no digits after "modules", and no answer from the
	// server is involved.
	EXPECT_EQ( ClDropError( [] { CL_DownloadRequest( "basezvr/Modules_y.pk3", true ); } ),
		"Downloading of modules disabled." );

	env.ConnectTo( CLSTATE_CONNECTED );
	// The fixture's SetUp sets this cvar to 0 for each test, so the change does not carry over to
	// the next one.
	Cvar_ForceSet( "cl_download_allow_modules_10", "1" );
	ASSERT_TRUE( CL_DownloadRequest( "maps/m.bsp", true ) );
	EXPECT_EQ( ClDropError( [] { Answer( "\"basezvr/modules10_x.pk3\" 100 5 1 \"\"" ); } ), "" );
	EXPECT_EQ( LastQueued(), "nextdl \"basezvr/modules10_x.pk3\" 0" );
}

TEST_F( ClDownloadInit, RequestsTheClientWillNotMake ) {
	Put( "basezvr/maps/here.bsp", "a map" );
	struct Case {
		const char *what;
		const char *name;
		const char *printed;
	};
	// These names are refused before anything is sent. A quote is refused because the name is sent
	// inside quotes in the "download" command, where it would close the argument early.
	const Case cases[] = {
		{ "outside the folders", "../x.bsp", "Can't download: ../x.bsp. Invalid filename.\n" },
		{ "a quote that would end the argument", "maps/a\".bsp", "Can't download: maps/a\".bsp. Invalid filename.\n" },
		{ "a script", "autoexec.cfg", "Can't download: autoexec.cfg. Refused: configuration scripts are never downloaded.\n" },
		{ "a module", "game_x86_64.so", "Can't download: game_x86_64.so. Refused: modules are never downloaded.\n" },
		{ "a game script", "progs/gametypes/dm.as", "Can't download: progs/gametypes/dm.as. Refused: scripts, modules, "
			"fonts, interface media and settings are never downloaded.\n" },
		{ "the interface's media", "gfx/ui/console.tga", "Can't download: gfx/ui/console.tga. Refused: scripts, modules, "
			"fonts, interface media and settings are never downloaded.\n" },
		{ "a file already here", "maps/here.bsp", "Can't download: maps/here.bsp. File already exists.\n" },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		PrintCapture out;
		EXPECT_FALSE( CL_DownloadRequest( c.name, false ) );
		EXPECT_EQ( out.Text(), c.printed );
	}
	// One check after the loop is enough, because a command queued by any of the rows would still
	// be in the list.
	EXPECT_TRUE( Queued().empty() );

	ASSERT_TRUE( CL_DownloadRequest( "maps/my arena.bsp", false ) ) << "a space stands inside the quotes";
	EXPECT_EQ( LastQueued(), "download 0 \"maps/my arena.bsp\"" );
	PrintCapture busy;
	// The request for "maps/my arena.bsp" was accepted and has had no answer, so it still blocks a
	// new one.
	EXPECT_FALSE( CL_DownloadRequest( "maps/b.bsp", false ) );
	EXPECT_EQ( busy.Text(), "Can't download: maps/b.bsp. Download already in progress.\n" );

	// a listen server's own client has every file already
	CL_DownloadDone();
	// The pending request had to be ended first, or this refusal could have come from the "already
	// in progress" check instead of the loopback socket.
	cls.socket = &cls.socket_loopback;
	EXPECT_FALSE( CL_DownloadRequest( "maps/c.bsp", false ) );
	// The client's state is global, so the UDP socket is put back for whatever runs next.
	cls.socket = &cls.socket_udp;
}

TEST_F( ClDownloadInit, AnInterruptedTransferResumesFromItsTemporaryFile ) {
	const std::string file = Pattern( 3000 );
	// The first 1000 of the 3000 bytes are on disk, so the client should ask for the rest from
	// offset 1000.
	Put( Dl( "basezvr/maps/big.bsp.tmp" ), file.substr( 0, 1000 ) );
	ASSERT_TRUE( CL_DownloadRequest( "maps/big.bsp", false ) );
	PrintCapture out;
	Answer( Offer( "basezvr/maps/big.bsp", file ) );
	EXPECT_EQ( out.Text(), "Server download: downloads/basezvr/maps/big.bsp.tmp\n" );
	EXPECT_EQ( LastQueued(), "nextdl \"basezvr/maps/big.bsp\" 1000" );
	EXPECT_EQ( cls.download.offset, 1000 );
	// Offset and baseoffset start out equal, so the 1000 bytes from the earlier transfer do not
	// count as received in this one.
	EXPECT_EQ( cls.download.baseoffset, 1000 ) << "the speed counts from there";
	EXPECT_EQ( cls.download.timestart, CL_Milliseconds() );
	EXPECT_STREQ( Cvar_String( "cl_download_name" ), "big.bsp" );

	// the rest completes the file
	EXPECT_EQ( Chunk( "basezvr/maps/big.bsp", 1000, file.substr( 1000 ) ), "" );
	// The 2000 bytes of the chunk bring the offset to 3000, the offered size, and that finishes
	// the file and moves it to its final name. Comparing inside EXPECT_TRUE keeps a failure from
	// printing both contents.
	EXPECT_TRUE( ReadBack( Dl( "basezvr/maps/big.bsp" ) ) == file );
	EXPECT_FALSE( Exists( Dl( "basezvr/maps/big.bsp.tmp" ) ) );
}

// A folder stands where the temporary file would go: the request ends with the reason, and no
// chunk is asked for.
TEST_F( ClDownloadInit, ATemporaryFileThatCannotBeOpenedEndsTheRequest ) {
	// Writing a file below a.bsp.tmp is what turns that path into a folder.
	Put( Dl( "basezvr/maps/a.bsp.tmp/in_the_way" ), "" );
	ASSERT_TRUE( CL_DownloadRequest( "maps/a.bsp", false ) );
	// The count is taken after the request, so its own "download" command is included and an equal
	// count at the end means no "nextdl" was added.
	const size_t queued = Queued().size();
	PrintCapture out;
	Answer( Offer( "basezvr/maps/a.bsp", "abc" ) );
	EXPECT_EQ( out.Text(), "Server download: downloads/basezvr/maps/a.bsp.tmp\n"
		"Can't download, couldn't open downloads/basezvr/maps/a.bsp.tmp for writing\n" );
	EXPECT_EQ( cls.download.requestname, nullptr );
	EXPECT_EQ( cls.download.name, nullptr );
	EXPECT_EQ( Queued().size(), queued );
}

TEST_F( ClDownloadInit, ATemporaryFileLongerThanTheFileStartsAgain ) {
	const std::string file = Pattern( 3000 );
	// The leftover holds 4000 bytes against the 3000 offered and uses another seed, so it cannot
	// be the start of this file.
	Put( Dl( "basezvr/maps/big.bsp.tmp" ), Pattern( 4000, 3 ) );
	ASSERT_TRUE( CL_DownloadRequest( "maps/big.bsp", false ) );
	Answer( Offer( "basezvr/maps/big.bsp", file ) );
	EXPECT_EQ( LastQueued(), "nextdl \"basezvr/maps/big.bsp\" 0" );
	EXPECT_EQ( cls.download.baseoffset, 0 );
	// The old content has to be gone, not just ignored: bytes left beyond 3000 would give the
	// finished file the wrong length.
	EXPECT_EQ( ReadBack( Dl( "basezvr/maps/big.bsp.tmp" ) ), "" );
}

TEST_F( ClDownloadInit, AChainSkipsWhatItTriedAlready ) {
	ASSERT_TRUE( CL_DownloadRequest( "maps/a.bsp", false ) );
	// The flag marks the request as part of a chain, and the skip depends on it: without it, the
	// download-total test above offers b.pk3 again and has it taken.
	cls.download.requestnext = true;
	cls.state = CLSTATE_HANDSHAKE;   // the chain does not go on from here
	Answer( Offer( "basezvr/maps/a.bsp", "abc" ) );
	// The name is listed as soon as the offer is accepted, before a single chunk arrives, and in
	// the server's form with the game folder in front.
	ASSERT_NE( cls.download.list, nullptr );
	EXPECT_STREQ( cls.download.list->filename, "basezvr/maps/a.bsp" );
	cls.download.cancelled = true;
	// The stop and the end of the request leave the list of tried names in place, which the second
	// half of the test relies on.
	CL_StopServerDownload();
	CL_DownloadDone();

	// The request itself is still accepted. The name is compared with the list only when the
	// answer arrives, because a request for a map may be answered with a pack of another name.
	ASSERT_TRUE( CL_DownloadRequest( "maps/a.bsp", false ) );
	cls.download.requestnext = true;
	PrintCapture out;
	Answer( Offer( "basezvr/maps/a.bsp", "abc" ) );
	// The message is searched for instead of compared whole, so other prints around it do not fail
	// the test.
	EXPECT_NE( out.Text().find( "Skipping, already tried downloading: basezvr/maps/a.bsp\n" ), std::string::npos )
		<< out.Text();
	cls.state = CLSTATE_CONNECTED;
}

}  // namespace

// Installing a finished download: a wrong checksum, a file of another length, a broken pack and a
// pack that does not hold the file asked for are removed before they replace anything; a good
// pack joins the search paths at once.
#include "unit/client/download/cl_download_env.h"
#include "support/zip_writer.h"

namespace {

using testsupport::ClDownloadTest;

class ClDownloadInstall : public ClDownloadTest {
protected:
	// Runs a whole server transfer of the bytes offered under the name with the checksum.
	static std::string Transfer( const char *request, bool pak, const std::string &name, const std::string &bytes,
		unsigned checksum ) {
		EXPECT_TRUE( CL_DownloadRequest( request, pak ) );
		Answer( "\"" + name + "\" " + std::to_string( bytes.size() ) + " " + std::to_string( checksum ) + " 1 \"\"" );
		PrintCapture out;
		for( size_t at = 0; at < bytes.size(); at += 2608 )
			EXPECT_EQ( Chunk( name, (int)at, bytes.substr( at, 2608 ) ), "" );
		EXPECT_EQ( cls.download.requestname, nullptr );
		return out.Text();
	}
	static std::string PackHolding( const std::string &member ) {
		testsupport::ZipArchive zip;
		zip.Add( member, Pattern( 5000 ) );
		return zip.Build();
	}
	// A pack's checksum depends on its entries only.
	static unsigned PackChecksum( const std::string &bytes ) {
		Put( "basezvr/probe.pk3", bytes );
		unsigned checksum = 0;
		EXPECT_TRUE( FS_IsPakValid( "basezvr/probe.pk3", &checksum ) );
		std::filesystem::remove( WritePath( "basezvr/probe.pk3" ) );
		return checksum;
	}
};

TEST_F( ClDownloadInstall, AWrongChecksumRemovesTheFile ) {
	const std::string bytes = Pattern( 3000 );
	const std::string printed = Transfer( "maps/a.bsp", false, "basezvr/maps/a.bsp", bytes, Checksum( bytes ) + 1 );
	EXPECT_NE( printed.find( "Downloaded file has wrong checksum. Removing: " + std::to_string( Checksum( bytes ) + 1 ) +
		" " + std::to_string( Checksum( bytes ) ) + " downloads/basezvr/maps/a.bsp.tmp\n" ), std::string::npos ) << printed;
	EXPECT_FALSE( Exists( Dl( "basezvr/maps/a.bsp" ) ) );
	EXPECT_FALSE( Exists( Dl( "basezvr/maps/a.bsp.tmp" ) ) );
	EXPECT_EQ( cls.download.success_count, 0 );
}

// Another writer of the same temporary file (a second client in the same home) leaves it longer
// than the file: it is removed, since no transfer can finish it any more.
TEST_F( ClDownloadInstall, AFinishedFileOfAnotherLengthIsRemoved ) {
	const std::string bytes = Pattern( 3000 );
	ASSERT_TRUE( CL_DownloadRequest( "maps/a.bsp", false ) );
	Answer( Offer( "basezvr/maps/a.bsp", bytes ) );
	EXPECT_EQ( Chunk( "basezvr/maps/a.bsp", 0, bytes.substr( 0, 2608 ) ), "" );
	FS_Flush( cls.download.filenum );
	Put( Dl( "basezvr/maps/a.bsp.tmp" ), ReadBack( Dl( "basezvr/maps/a.bsp.tmp" ) ) + "more" );
	PrintCapture out;
	EXPECT_EQ( Chunk( "basezvr/maps/a.bsp", 2608, bytes.substr( 2608 ) ), "" );
	EXPECT_NE( out.Text().find( "Error: Couldn't load downloaded file\n" ), std::string::npos ) << out.Text();
	EXPECT_FALSE( Exists( Dl( "basezvr/maps/a.bsp.tmp" ) ) );
	EXPECT_FALSE( Exists( Dl( "basezvr/maps/a.bsp" ) ) );
}

TEST_F( ClDownloadInstall, PacksMustOpenAndHoldTheFileAsked ) {
	struct Case {
		const char *what;
		std::string bytes;
		const char *printed;
	};
	const Case cases[] = {
		{ "not a pack", Pattern( 3000 ), "Downloaded file is not a valid pack file. Removing\n" },
		{ "another map", PackHolding( "maps/other.bsp" ), "Downloaded pack does not hold maps/a.bsp. Removing\n" },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		const std::string printed = Transfer( "maps/a.bsp", true, "basezvr/apure.pk3", c.bytes, 1234 );
		EXPECT_NE( printed.find( c.printed ), std::string::npos ) << printed;
		EXPECT_FALSE( Exists( Dl( "basezvr/apure.pk3" ) ) );
		EXPECT_FALSE( Exists( Dl( "basezvr/apure.pk3.tmp" ) ) );
	}
}

TEST_F( ClDownloadInstall, AGoodPackJoinsTheSearchPaths ) {
	const std::string pack = PackHolding( "maps/a.bsp" );
	const unsigned checksum = PackChecksum( pack );
	EXPECT_FALSE( CL_DownloadFileExists( "maps/a.bsp" ) );
	const std::string printed = Transfer( "maps/a.bsp", true, "basezvr/apure.pk3", pack, checksum );
	EXPECT_EQ( printed.find( "Removing" ), std::string::npos ) << printed;
	EXPECT_TRUE( ReadBack( Dl( "basezvr/apure.pk3" ) ) == pack );
	EXPECT_TRUE( CL_DownloadFileExists( "maps/a.bsp" ) );
	EXPECT_EQ( cls.download.success_count, 1 );
}

}  // namespace

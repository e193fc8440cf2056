// The download folder on disk: the bytes of every file below it, and the removal of unfinished
// downloads older than a given time, which leaves newer ones and every finished file alone.
#include "fs_test_env.h"

#include <filesystem>

namespace {

class FsDownloadFolder : public FsTree {
protected:
	std::string Downloads() const { return user + "/downloads"; }
	// Puts a file that was last written that many hours ago.
	void PutAged( const std::string &name, size_t bytes, int hours ) {
		const std::string path = Downloads() + "/" + name;
		Put( path, std::string( bytes, 'x' ) );
		std::filesystem::last_write_time( path, std::filesystem::file_time_type::clock::now() - std::chrono::hours( hours ) );
	}
};

TEST_F( FsDownloadFolder, CountsEveryFileBelowItAndRemovesOnlyOldUnfinishedOnes ) {
	Start();
	EXPECT_EQ( FS_DownloadFolderBytes(), 0 ) << "no folder yet";

	PutAged( "basezvr/old.pk3.tmp", 100, 30 );
	PutAged( "basezvr/fresh.pk3.tmp", 20, 1 );
	PutAged( "basezvr/done.pk3", 3000, 48 );
	PutAged( "mymod/maps/deep/x.bsp.tmp", 5, 30 );
	PutAged( "basezvr/notes.tmp.txt", 7, 30 );
	Put( user + "/basezvr/mine.pk3.tmp", "the player's own" );
	Put( install + "/basezvr/shipped.pk3.tmp", "shipped" );
	std::filesystem::create_directories( Downloads() + "/basezvr/folder.tmp" );
	EXPECT_EQ( FS_DownloadFolderBytes(), 100 + 20 + 3000 + 5 + 7 );

	PrintCapture out;
	EXPECT_EQ( FS_RemoveStaleDownloads( time( nullptr ) - 24 * 3600 ), 2 );
	for( const char *gone : { "basezvr/old.pk3.tmp", "mymod/maps/deep/x.bsp.tmp" } ) {
		EXPECT_FALSE( std::filesystem::exists( Downloads() + "/" + gone ) ) << gone;
		EXPECT_NE( out.Text().find( "Removed the unfinished download " + Downloads() + "/" + gone + "\n" ), std::string::npos )
			<< out.Text();
	}
	for( const std::string &kept : { Downloads() + "/basezvr/fresh.pk3.tmp", Downloads() + "/basezvr/done.pk3",
			 Downloads() + "/basezvr/notes.tmp.txt", Downloads() + "/basezvr/folder.tmp", user + "/basezvr/mine.pk3.tmp",
			 install + "/basezvr/shipped.pk3.tmp" } )
		EXPECT_TRUE( std::filesystem::exists( kept ) ) << kept;
	EXPECT_EQ( FS_DownloadFolderBytes(), 20 + 3000 + 7 );
}

}  // namespace

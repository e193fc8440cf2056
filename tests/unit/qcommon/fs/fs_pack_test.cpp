// Pack files on their own: ZIP and PACK directories, reading stored and deflated entries through
// handles, seeking, broken archives of every kind, entry names, checksums and the handle table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qcommon/fs/fs_local.h"
#include "qcommon/qcommon.h"
#include "support/print_capture.h"
#include "support/process_runner.h"
#include "support/zip_writer.h"

using namespace testsupport;

namespace {

class FsPack : public ::testing::Test {
protected:
	// The zone memory comes up before a pool is taken from it. Both steps are skipped if already
	// done, so the suite can share a process with others that need the same pools.
	static void SetUpTestSuite() {
		if( !zoneMemPool )
			Memory_Init();
		if( !fs_mempool )
			fs_mempool = Mem_AllocPool( nullptr, "Filesystem" );
	}
	// Starts every test with an empty handle table, so handles left open by a test that stopped
	// early do not use up slots in the next one.
	void SetUp() override { FS_ResetHandles(); }
	void TearDown() override {
		for( pack_t *p : packs )
			FS_FreePakFile( p );
	}

	// Writes the bytes under the given name and loads them from disk, since the loader judges a
	// pack by its name as well as its contents. Packs that load belong to the fixture, which frees
	// them in TearDown, so tests must not free them. Loading again under the same name writes to
	// the same path, so finish reading the earlier pack first.
	pack_t *Load( const std::string &name, const std::string &bytes, bool silent = true ) {
		const std::string path = dir.Path() + "/" + name;
		EXPECT_TRUE( WriteFileBytes( path, bytes ) );
		pack_t *p = FS_LoadPackFile( path.c_str(), silent );
		if( p )
			packs.push_back( p );
		return p;
	}

	// Whole entry through a handle, or "<no open>" / "<short read>".
	static std::string ReadEntry( pack_t *pack, const char *name, size_t piece = 1 << 20 ) {
		int f;
		const int len = _FS_FOpenPakFile( name, pack, &f );
		// An empty entry opens with length 0 and a real handle, so only a negative length or a
		// zero handle counts as a failure to open.
		if( len < 0 || !f )
			return "<no open>";
		std::string out;
		std::vector<char> buf( piece );
		int got;
		// Both the end of the entry and a read error stop this loop; the length check after it
		// tells them apart.
		while( ( got = FS_Read( buf.data(), piece, f ) ) > 0 )
			out.append( buf.data(), (size_t)got );
		FS_FCloseFile( f );
		return (int)out.size() == len ? out : "<short read>";
	}

	TempDir dir{ "ardvex-fs-pack" };
	std::vector<pack_t *> packs;
};

// The letters repeat every 10 bytes and shift by one every 1000, so the whole pattern repeats only
// after 7000. Byte 0 is 'a', byte 1000 is 'b' and byte 9900 is 'c', which makes most reads from a
// wrong offset visible, while the text still deflates well.
std::string Pattern( size_t n ) {
	std::string s;
	for( size_t i = 0; i < n; i++ )
		s.push_back( (char)( "abcdefghij"[i % 10] + ( i / 1000 ) % 7 ) );
	return s;
}

TEST_F( FsPack, ZipEntriesReadBackWholeAndInPieces ) {
	const std::string big = Pattern( 300000 );
	ZipArchive zip;
	zip.Add( "stored.txt", "plain stored bytes" );
	zip.Add( "maps/deflated.bsp", big, true );
	zip.Add( "empty.cfg", "", true );
	zip.AddFolder( "maps" );
	pack_t *pack = Load( "data0.pk3", zip.Build() );
	ASSERT_NE( pack, nullptr );
	// The folder entry is counted too, though it cannot be opened.
	EXPECT_EQ( pack->numFiles, 4 );

	EXPECT_EQ( ReadEntry( pack, "stored.txt" ), "plain stored bytes" );
	EXPECT_EQ( ReadEntry( pack, "maps/deflated.bsp" ), big );
	// 777 does not divide 300000: 386 full reads leave a last one of 78 bytes, so a short final
	// piece is covered as well.
	EXPECT_EQ( ReadEntry( pack, "maps/deflated.bsp", 777 ), big );
	EXPECT_EQ( ReadEntry( pack, "empty.cfg" ), "" );
	EXPECT_EQ( ReadEntry( pack, "MAPS/DEFLATED.BSP", 4096 ), big ) << "look-up ignores case";
	EXPECT_EQ( ReadEntry( pack, "maps/" ), "<no open>" ) << "a folder entry does not open";
	EXPECT_EQ( ReadEntry( pack, "missing.txt" ), "<no open>" );
}

TEST_F( FsPack, SeeksClampAndDeflatedEntriesSeekBackwards ) {
	const std::string data = Pattern( 70000 );
	ZipArchive zip;
	zip.Add( "d.bin", data, true );
	zip.Add( "s.bin", data );
	pack_t *pack = Load( "seek.pk3", zip.Build() );
	ASSERT_NE( pack, nullptr );

	// The same steps run on a deflated and a stored entry and must give the same results. Deflate
	// data can only be decoded forwards, so a step back cannot be a mere change of offset there.
	for( const char *name : { "d.bin", "s.bin" } ) {
		int f;
		ASSERT_EQ( _FS_FOpenPakFile( name, pack, &f ), (int)data.size() );
		char buf[100];
		// For 70000 bytes: -5 from the start clamps to 0, 10 past the end clamps to 70000, -100
		// from the end gives 69900, and -60000 from there gives 9900. An unknown whence of 3
		// returns -1 and leaves the position at 9900.
		struct { int offset, whence, result, tell; } steps[] = {
			{ 1000, FS_SEEK_SET, 0, 1000 },
			{ -5, FS_SEEK_SET, 0, 0 },
			{ 10, FS_SEEK_END, 0, (int)data.size() },
			{ -100, FS_SEEK_END, 0, (int)data.size() - 100 },
			{ -60000, FS_SEEK_CUR, 0, (int)data.size() - 60100 },
			{ 5, 3, -1, (int)data.size() - 60100 },
		};
		for( auto &s : steps ) {
			EXPECT_EQ( FS_Seek( f, s.offset, s.whence ), s.result ) << name << " " << s.offset;
			EXPECT_EQ( FS_Tell( f ), s.tell ) << name << " " << s.offset;
		}
		// Reading here proves that the data moved along with the reported position: these are
		// bytes 9900 to 9999.
		ASSERT_EQ( FS_Read( buf, sizeof( buf ), f ), 100 );
		EXPECT_EQ( std::string( buf, 100 ), data.substr( data.size() - 60100, 100 ) ) << name;
		FS_Seek( f, -30, FS_SEEK_END );
		EXPECT_EQ( FS_Read( buf, sizeof( buf ), f ), 30 ) << "never more than the bytes left";
		EXPECT_EQ( FS_Read( buf, sizeof( buf ), f ), 0 );
		EXPECT_TRUE( FS_Eof( f ) );
		FS_FCloseFile( f );
	}
}

TEST_F( FsPack, TwoDeflatedEntriesReadInterleaved ) {
	// The two entries differ in content and length, so decoder state leaking from one into the
	// other would show in the bytes.
	const std::string a = Pattern( 50000 ), b = std::string( 40000, 'q' ) + Pattern( 1000 );
	ZipArchive zip;
	zip.Add( "a", a, true );
	zip.Add( "b", b, true );
	pack_t *pack = Load( "two.pk3", zip.Build() );
	ASSERT_NE( pack, nullptr );
	int fa, fb;
	ASSERT_GT( _FS_FOpenPakFile( "a", pack, &fa ), 0 );
	ASSERT_GT( _FS_FOpenPakFile( "b", pack, &fb ), 0 );
	std::string ra, rb;
	char buf[3000];
	// One pass reads from both entries and the loop ends when neither gives anything. Entry b runs
	// dry after 14 passes and a after 17, so b is also read past its end while a still goes on.
	for( int got = 1; got > 0; ) {
		got = FS_Read( buf, sizeof( buf ), fa );
		ra.append( buf, (size_t)got );
		const int gb = FS_Read( buf, sizeof( buf ), fb );
		rb.append( buf, (size_t)gb );
		got += gb;
	}
	FS_FCloseFile( fa );
	EXPECT_EQ( ra, a );
	EXPECT_EQ( rb, b );
	// Entry a is opened and read again while b's handle is still open.
	EXPECT_EQ( ReadEntry( pack, "a" ), a ) << "the shared inflate state is free again";
	FS_FCloseFile( fb );
}

// Every broken archive is refused or gives read errors; none ends the program.
TEST_F( FsPack, BrokenZipArchivesAreRefusedOrFailToRead ) {
	// REFUSED means no pack at all. ENTRY_SKIPPED drops x.cfg from the directory, OPEN_FAILS lists
	// it but cannot open it, READ_FAILS opens it and then comes up short, and LOADS reads it
	// whole.
	enum Outcome { REFUSED, ENTRY_SKIPPED, OPEN_FAILS, READ_FAILS, LOADS };
	// A case breaks the archive in one of two ways: make changes the fields before the archive is
	// built, and cut changes the finished bytes.
	struct Case {
		const char *what;
		std::function<void( ZipArchive & )> make;
		std::function<std::string( const std::string & )> cut;
		Outcome outcome;
		const char *message;
	};
	auto none = []( const std::string &s ) { return s; };
	// The cut central directory drops the last 40 bytes and puts the 22 byte end record back, so
	// 18 bytes of the directory are gone while the record still describes it in full. Local sizes
	// that disagree are accepted when the entry says its sizes follow the data, because the local
	// header is then not expected to hold them.
	const Case cases[] = {
		{ "truncated at half", []( ZipArchive & ) {}, []( const std::string &s ) { return s.substr( 0, s.size() / 2 ); }, REFUSED, "No central directory found" },
		{ "not a zip at all", []( ZipArchive & ) {}, []( const std::string & ) { return std::string( 5000, 'x' ); }, REFUSED, "No central directory found" },
		{ "empty file", []( ZipArchive & ) {}, []( const std::string & ) { return std::string(); }, REFUSED, "No central directory found" },
		{ "unknown method", []( ZipArchive &z ) { z.entries[0].methodOverride = 12; }, none, REFUSED, "is not a valid pk3 file" },
		{ "split archive", []( ZipArchive &z ) { z.diskNumber = 1; }, none, REFUSED, "is not a valid pk3 file" },
		{ "totals disagree", []( ZipArchive &z ) { z.totalEntriesOverride = 5; }, none, REFUSED, "is not a valid pk3 file" },
		{ "empty entry name", []( ZipArchive &z ) { z.entries[0].name = ""; }, none, REFUSED, "is not a valid pk3 file" },
		{ "central directory cut", []( ZipArchive & ) {}, []( const std::string &s ) { return s.substr( 0, s.size() - 40 ) + std::string( s.end() - 22, s.end() ); }, REFUSED, "is not a valid pk3 file" },
		{ "dot-dot name", []( ZipArchive &z ) { z.entries[0].name = "../x.cfg"; }, none, ENTRY_SKIPPED, "filename that's not allowed" },
		{ "absolute name", []( ZipArchive &z ) { z.entries[0].name = "/etc/x.cfg"; }, none, ENTRY_SKIPPED, "filename that's not allowed" },
		{ "backslash name", []( ZipArchive &z ) { z.entries[0].name = "a\\x.cfg"; }, none, ENTRY_SKIPPED, "filename that's not allowed" },
		{ "offset past the file", []( ZipArchive &z ) { z.entries[0].localOffsetOverride = 0x7fff0000; }, none, ENTRY_SKIPPED, "runs past the end" },
		{ "size past the file", []( ZipArchive &z ) { z.entries[0].compressedSizeOverride = 0x100000; }, none, ENTRY_SKIPPED, "runs past the end" },
		{ "local sizes disagree", []( ZipArchive &z ) { z.entries[0].localSizeMismatch = true; }, none, OPEN_FAILS, "" },
		{ "local sizes disagree, sizes after data", []( ZipArchive &z ) { z.entries[0].localSizeMismatch = true; z.entries[0].sizesFollowData = true; }, none, LOADS, "" },
		{ "local header points elsewhere", []( ZipArchive &z ) { z.entries[0].localOffsetOverride = 2; }, none, OPEN_FAILS, "" },
		{ "corrupt deflate stream", []( ZipArchive &z ) { z.entries[0].corruptData = true; }, none, READ_FAILS, "can't inflate file" },
	};
	const std::string text = Pattern( 5000 );
	for( const Case &c : cases ) {
		// x.cfg must be added first, as the cases change entries[0]. keep.txt is the sound
		// neighbour that shows whether the rest of the pack still works.
		ZipArchive zip;
		zip.Add( "x.cfg", text, true );
		zip.Add( "keep.txt", "kept" );
		c.make( zip );
		// Capturing starts before the load and the text is taken after the read, because some
		// messages come from loading and others, such as the inflate failure, only from reading.
		PrintCapture capture;
		pack_t *pack = Load( "broken.pk3", c.cut( zip.Build() ), false );
		std::string read = pack ? ReadEntry( pack, "x.cfg" ) : "";
		const std::string printed = capture.Text();
		switch( c.outcome ) {
			case REFUSED: EXPECT_EQ( pack, nullptr ) << c.what; break;
			case ENTRY_SKIPPED:
				ASSERT_NE( pack, nullptr ) << c.what;
				EXPECT_EQ( pack->numFiles, 1 ) << c.what;
				EXPECT_EQ( ReadEntry( pack, "keep.txt" ), "kept" ) << c.what;
				break;
			case OPEN_FAILS:
				ASSERT_NE( pack, nullptr ) << c.what;
				EXPECT_EQ( read, "<no open>" ) << c.what;
				EXPECT_EQ( ReadEntry( pack, "keep.txt" ), "kept" ) << c.what << ": the rest stays usable";
				break;
			case READ_FAILS:
				ASSERT_NE( pack, nullptr ) << c.what;
				EXPECT_EQ( read, "<short read>" ) << c.what;
				break;
			case LOADS:
				ASSERT_NE( pack, nullptr ) << c.what;
				EXPECT_EQ( read, text ) << c.what;
				break;
		}
		EXPECT_NE( printed.find( c.message ), std::string::npos ) << c.what << ": " << printed;
		// Takes handles until none is left: a full count proves that neither the load nor the
		// failed open or read kept one. The second capture holds back what the full table prints,
		// and the reset gives the handles back before the next case.
		int used = 0;
		filehandle_t *fh;
		PrintCapture quiet;
		for( int n; ( n = FS_OpenFileHandle( nullptr, &fh ) ) != 0; used++ ) {}
		EXPECT_EQ( used, FS_MAX_FILEHANDLES ) << c.what << ": no handle left open";
		FS_ResetHandles();
	}
}

TEST_F( FsPack, ZipPlacementCommentAndModuleRules ) {
	struct Case { const char *what, *packName; std::string prefix, comment; const char *entry; bool loads; };
	// A ZIP end record takes 22 bytes and is followed by the comment, whose length field is 16
	// bits wide. A 60000 byte comment puts the record 60022 bytes from the end, within reach,
	// while 65545 bytes push it beyond the search. The later cases turn on names: module files
	// need a module pack, and the pack's own extension must be one the loader knows.
	const Case cases[] = {
		{ "archive after 1000 bytes of other data", "a.pk3", std::string( 1000, 'z' ), "", "a.txt", true },
		{ "60000-byte comment", "b.pk3", "", std::string( 60000, 'c' ), "a.txt", true },
		{ "end record further than 64 KB from the end", "c.pk3", "", std::string( 65535, 'c' ) + std::string( 10, 'd' ), "a.txt", false },
		{ "module file in a plain pack", "extras.pk3", "", "", "x.dylib", false },
		{ "module file in a module pack", "modules1.pk3", "", "", "x.dylib", true },
		{ "shared library in a plain pack", "extras.pk2", "", "", "lib/game_x86_64.so", false },
		{ "download in progress", "d.pk3.tmp", "", "", "a.txt", true },
		{ "not a pack extension", "e.zip", "", "", "a.txt", false },
	};
	for( const Case &c : cases ) {
		ZipArchive zip;
		zip.prefix = c.prefix;
		zip.comment = c.comment;
		zip.Add( c.entry, "payload", true );
		pack_t *pack = Load( c.packName, zip.Build() );
		EXPECT_EQ( pack != nullptr, c.loads ) << c.what;
		if( pack ) {
			EXPECT_EQ( ReadEntry( pack, c.entry ), "payload" ) << c.what;
		}
	}
}

TEST_F( FsPack, ModulePackKeepsItsCompressedManifest ) {
	// The manifest is kept in parsed form: the comment is gone and the key remains. It is deflated
	// here, so loading has to inflate it first.
	ZipArchive zip;
	zip.Add( "manifest.txt", "{\n  // comment\n  key   value\n}\n", true );
	zip.Add( "game_x86_64.so", "elf" );
	pack_t *pack = Load( "modules_game.pk3", zip.Build() );
	ASSERT_NE( pack, nullptr );
	ASSERT_NE( pack->manifest, nullptr );
	EXPECT_EQ( std::string( pack->manifest ).find( "comment" ), std::string::npos );
	EXPECT_NE( std::string( pack->manifest ).find( "key" ), std::string::npos );

	ZipArchive empty;
	empty.Add( "manifest.txt", "" );
	pack_t *emptyPack = Load( "modules_empty.pk3", empty.Build() );
	ASSERT_NE( emptyPack, nullptr );
	EXPECT_EQ( emptyPack->manifest, nullptr ) << "an empty manifest is none";

	// The same archive under a plain name: one forbidden entry refuses the whole pack instead of
	// being skipped.
	pack_t *plain = Load( "data5.pk3", zip.Build() );
	EXPECT_EQ( plain, nullptr ) << "a .so outside a module pack refuses it";
}

TEST_F( FsPack, OversizedManifestIsIgnoredNotRead ) {
	// Highly repetitive text deflates to little: the claimed size is what must be refused.
	const std::string huge = "{\n  key value\n}\n" + std::string( 200000, ' ' );
	// Runs once stored and once deflated, since the limit must hold on both paths. The text is
	// 200016 bytes long, nearly all of it spaces after a small valid block. The pack itself must
	// still load, only without a manifest.
	for( const bool deflate : { false, true } ) {
		ZipArchive zip;
		zip.Add( "manifest.txt", huge, deflate );
		zip.Add( "game_x86_64.so", "elf" );
		pack_t *pack = Load( deflate ? "modules_big_deflated.pk3" : "modules_big.pk3", zip.Build() );
		ASSERT_NE( pack, nullptr ) << "a bad manifest never refuses the pack";
		EXPECT_EQ( pack->manifest, nullptr ) << ( deflate ? "deflated" : "stored" );
	}
}

TEST_F( FsPack, PakDirectoryImpliesFoldersAndDropsBadEntries ) {
	PakArchive pak;
	pak.Add( "a/b/c.wav", "123" );
	pak.Add( "a/d.wav", "45" );
	pak.Add( "../up.cfg", "no" );
	// An offset of 1 << 30 lies far beyond this tiny file, so the entry is dropped while the
	// others stay.
	pak.Add( "far.cfg", "x" ).offsetOverride = 1 << 30;
	PrintCapture capture;
	pack_t *pack = Load( "sounds.pak", pak.Build(), false );
	ASSERT_NE( pack, nullptr );
	// PACK directories list files only, so folders are derived from the names and placed after the
	// files, the deepest first. "a/" is implied by both sound entries but appears once: two files
	// and two folders make four, with the two bad entries gone.
	const char *expected[] = { "a/b/c.wav", "a/d.wav", "a/b/", "a/" };
	ASSERT_EQ( pack->numFiles, 4 );
	for( int i = 0; i < 4; i++ )
		EXPECT_STREQ( pack->files[i].name, expected[i] );
	EXPECT_TRUE( pack->files[2].flags & FS_PACKFILE_DIRECTORY );
	EXPECT_EQ( ReadEntry( pack, "a/b/c.wav" ), "123" );
	EXPECT_EQ( ReadEntry( pack, "A/D.WAV" ), "45" );
	EXPECT_EQ( pack->files[0].mtime, 0 );
	const std::string printed = capture.Text();
	EXPECT_NE( printed.find( "sounds.pak contains filename that's not allowed: ../up.cfg\n" ), std::string::npos ) << printed;
	// Finds the start of the line that holds the message and looks for a prefix between there and
	// the phrase. If no newline comes before it, npos + 1 wraps to 0 and the search starts at the
	// beginning of the text.
	const size_t line = printed.rfind( '\n', printed.find( "contains filename" ) );
	EXPECT_EQ( printed.substr( line + 1, printed.find( "contains filename" ) - line ).find( "WARNING" ), std::string::npos )
		<< "the message is the loader's own text, without a warning prefix:\n" << printed;
	EXPECT_NE( printed.find( "runs past the end of the file: far.cfg" ), std::string::npos ) << printed;
	EXPECT_NE( printed.find( "Added pak file" ), std::string::npos ) << printed;
}

TEST_F( FsPack, BrokenPakArchivesAreRefused ) {
	struct Case { const char *what; std::function<std::string()> bytes; };
	// The 8 byte case has the identification and the directory offset but ends before the
	// directory length. Its explicit size is needed because the literal contains NULs, at which a
	// plain conversion would stop.
	const Case cases[] = {
		{ "wrong identification", [] { PakArchive p; p.ident = "KCAP"; p.Add( "a.cfg", "x" ); return p.Build(); } },
		{ "empty directory", [] { PakArchive p; return p.Build(); } },
		{ "directory past the file", [] { PakArchive p; p.Add( "a.cfg", "x" ); std::string b = p.Build(); return b.substr( 0, b.size() - 10 ); } },
		{ "header only", [] { return std::string( "PACK\x0c\0\0\0", 8 ); } },
		{ "empty entry name", [] { PakArchive p; p.Add( "", "x" ); return p.Build(); } },
	};
	for( const Case &c : cases )
		EXPECT_EQ( Load( "bad.pak", c.bytes() ), nullptr ) << c.what;
}

TEST_F( FsPack, ChecksumFollowsContentsAndOrderOnly ) {
	// Builds two entries whose contents are "first" and "second" in that order, or reversed with
	// swap. One entry is deflated and the other stored, and the flag chooses which.
	auto build = []( const char *n1, const char *n2, bool deflate, uint32_t when, bool swap ) {
		ZipArchive z;
		z.Add( n1, swap ? "second" : "first", deflate ).dosTime = when;
		z.Add( n2, swap ? "first" : "second", !deflate ).dosTime = when;
		return z.Build();
	};
	pack_t *base = Load( "c1.pk3", build( "a.txt", "b.txt", false, 0x5a210000, false ) );
	// Changes names, dates and compression all at once, so an equal checksum clears the three
	// together.
	pack_t *renamed = Load( "c2.pk3", build( "x/y.txt", "z.cfg", true, 0x4a210000, false ) );
	pack_t *swapped = Load( "c3.pk3", build( "a.txt", "b.txt", false, 0x5a210000, true ) );
	ASSERT_TRUE( base && renamed && swapped );
	EXPECT_NE( base->checksum, 0u );
	EXPECT_EQ( base->checksum, renamed->checksum ) << "names, dates and compression do not count";
	EXPECT_NE( base->checksum, swapped->checksum ) << "the order of the entries counts";
	// Fixed for every build: a pure server and its clients must agree on it.
	EXPECT_EQ( base->checksum, 92643884u );

	PakArchive pak;
	pak.Add( "a.cfg", "xyz" );
	// PACK files have a fixed checksum as well, so a change to how it is computed fails here too.
	pack_t *pakPack = Load( "c.pak", pak.Build() );
	ASSERT_NE( pakPack, nullptr );
	EXPECT_EQ( pakPack->checksum, 2986869611u );
}

TEST_F( FsPack, NameHashIgnoresCaseAndSlashKind ) {
	EXPECT_EQ( FS_PackHashValue( "maps\\a.bsp" ), FS_PackHashValue( "MAPS/A.BSP" ) );
	EXPECT_NE( FS_PackHashValue( "maps/a.bsp" ), FS_PackHashValue( "maps/b.bsp" ) );
	// The size is the smallest power of two above the number of entries, so 2 gives 4 and 3 also
	// gives 4, with a ceiling of 512 that 5000 entries run into.
	const struct { int entries, size; } sizes[] = { { 0, 1 }, { 1, 2 }, { 2, 4 }, { 3, 4 }, { 511, 512 }, { 5000, 512 } };
	for( auto &c : sizes )
		EXPECT_EQ( FS_PackHashSize( c.entries ), c.size ) << c.entries;
}

TEST_F( FsPack, ZipEntryTimesComeFromTheArchive ) {
	ZipArchive zip;
	// The low bits count seconds in twos, so the 10 here is the 20 expected below.
	zip.Add( "t.txt", "t" ).dosTime = ( ( 2024u - 1980 ) << 25 | 7u << 21 | 15u << 16 ) | ( 13u << 11 | 45u << 5 | 10u );
	pack_t *pack = Load( "time.pk3", zip.Build() );
	ASSERT_NE( pack, nullptr );
	struct tm t {};
	// tm counts years from 1900 and months from 0, so 124 and 6 mean July 2024. A DOS time names
	// no zone, so mktime reads it as local time, and tm_isdst 0 takes it as standard time.
	t.tm_year = 124; t.tm_mon = 6; t.tm_mday = 15; t.tm_hour = 13; t.tm_min = 45; t.tm_sec = 20; t.tm_isdst = 0;
	EXPECT_EQ( pack->files[0].mtime, mktime( &t ) );
}

TEST_F( FsPack, FullHandleTableIsAFailureNotAnEnd ) {
	ZipArchive zip;
	zip.Add( "h.txt", "h" );
	pack_t *pack = Load( "handles.pk3", zip.Build() );
	ASSERT_NE( pack, nullptr );
	std::vector<int> open;
	int f;
	PrintCapture capture;
	// The open returns the entry's length, here 1, and a negative value once the table is full.
	// The loop therefore ends on the failure itself, and the handle must come back as 0.
	while( _FS_FOpenPakFile( "h.txt", pack, &f ) >= 0 )
		open.push_back( f );
	EXPECT_EQ( open.size(), (size_t)FS_MAX_FILEHANDLES );
	EXPECT_EQ( f, 0 );
	EXPECT_NE( capture.Text().find( "FS_OpenFileHandle: no free file handles" ), std::string::npos );
	// Frees one slot in the middle of the full table, so the next open can succeed only by taking
	// that one.
	FS_FCloseFile( open[10] );
	ASSERT_EQ( _FS_FOpenPakFile( "h.txt", pack, &f ), 1 );
	EXPECT_EQ( f, open[10] ) << "the handle closed last is reused first";
	open[10] = f;
	for( int h : open )
		FS_FCloseFile( h );
}

}  // namespace

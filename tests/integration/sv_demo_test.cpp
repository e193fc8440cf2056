// Server demos in a dedicated server with the fake game module: a recording read back frame by
// frame with the client's own frame reader and compared with what a live player received, the
// operator commands' refusals, cancel and purge, and the players' demo list and fetch commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qcommon/net/demo.h"
#include "qcommon/fs/fs_local.h"
#include "qcommon/net/snap.h"
#include "support/sv_test_client.h"

using testsupport::SvTestClient;
using testsupport::SvTestServer;
using testsupport::SvTestServerOptions;

namespace {

const char *const kUserinfo = "\\name\\Recorded\\rate\\25000";

// The server's home directory lies beside the install directory, so this steps up to their common
// parent before going down to the write directory. All the file checks below build their paths on
// it.
std::string WriteDir( SvTestServer &server ) {
	return std::filesystem::path( server.Install() ).parent_path().string() + "/home/.local/share/Ardvex-1.0/basezvr";
}

bool Exists( const std::string &path ) {
	return std::filesystem::exists( path );
}

// The parent folders come first, as an output stream does not create them. The stream is a
// temporary that closes at the end of the statement, so the one-byte file is on disk before the
// next console line is sent.
void Touch( const std::string &path ) {
	std::filesystem::create_directories( std::filesystem::path( path ).parent_path() );
	std::ofstream( path, std::ios::binary ) << "x";
}

// On a terminal the dedicated console ends every line with a colour reset; none reach a pipe.
std::string WithoutColourResets( std::string text ) {
	// Each search starts again from the front of the shortened text, and 4 is the length of the
	// sequence: escape, bracket, zero, m. The text is taken by value, so the caller's string is
	// left alone.
	for( size_t p; ( p = text.find( "\x1b[0m" ) ) != std::string::npos; )
		text.erase( p, 4 );
	return text;
}

// Runs console lines and returns what the server printed for them.
class Console {
public:
	explicit Console( SvTestServer &server ) : server_( server ) {}
	// The line is followed by an echo of a numbered mark, and the mark's appearance shows that the
	// output of the line before it is complete. The number keeps an older echo from being taken
	// for this one, and the closing dashes keep mark 1 from matching inside mark 10.
	std::string Run( const std::string &line ) {
		const std::string mark = "-- mark " + std::to_string( ++marks_ ) + " --";
		server_.Console( line );
		server_.Console( "echo " + mark );
		EXPECT_TRUE( server_.Process().WaitForOutput( mark, 5000 ) ) << line;
		const std::string &out = server_.Process().Stdout();
		// Searching from seen_ limits the text to what came after the previous mark, including
		// lines the server printed on its own in between. If the mark never came, the text is
		// empty and seen_ stays, so the next call also returns this output.
		const size_t end = out.find( mark, seen_ );
		std::string text = end == std::string::npos ? "" : out.substr( seen_, end - seen_ );
		if( end != std::string::npos )
			seen_ = end + mark.size();
		// Only the returned copy is stripped. seen_ is an offset into the raw output, and would no
		// longer fit if the resets were removed there.
		return WithoutColourResets( text );
	}

private:
	SvTestServer &server_;
	int marks_ = 0;
	size_t seen_ = 0;
};

// What one frame told, as the client's reader parsed it.
struct ReadFrame {
	unsigned num = 0;
	bool valid = false, delta = false, multipov = false;
	int numplayers = 0;
	// Set to -1 for a frame without players, since there is no player state to read then.
	int stat0 = 0;
	int32_t long0 = 0;
	int numEntities = 0;
};

// The client's frame reader over a ring of its own, keeping what each frame told and the game
// commands that were new in it.
class FrameReader {
public:
	// The trailing parentheses zero the snapshots. The area bits of all slots share one block, cut
	// into slices of SNAP_MAX_AREABYTES; the slots only point into areas_, so that vector must not
	// be resized while the reader lives.
	FrameReader() : backup_( new snapshot_t[SNAP_UPDATE_BACKUP]() ), areas_( SNAP_UPDATE_BACKUP * SNAP_MAX_AREABYTES ) {
		for( int i = 0; i < SNAP_UPDATE_BACKUP; i++ ) {
			backup_[i].areabytes = SNAP_MAX_AREABYTES;
			backup_[i].areabits = &areas_[(size_t)i * SNAP_MAX_AREABYTES];
		}
		memset( baselines_, 0, sizeof( baselines_ ) );
	}
	// Baselines must be read before the frames that are parsed against them, so both kinds of
	// message have to go through the same reader in the order they arrive.
	void Baseline( msg_t *msg ) { SNAP_ParseBaseline( msg, baselines_ ); }
	void Frame( msg_t *msg ) {
		int suppress = 0;
		snapshot_t *f = SNAP_ParseFrame( msg, last_, &suppress, backup_.get(), baselines_, 0 );
		ReadFrame r;
		r.num = f->serverFrame;
		r.valid = f->valid;
		r.delta = f->delta;
		r.multipov = f->multipov;
		r.numplayers = f->numplayers;
		// Only the first player state is looked at, and only if there is one.
		r.stat0 = f->numplayers ? f->playerStates[0].stats[0] : -1;
		r.long0 = f->gameState.longstats[0];
		r.numEntities = f->numEntities;
		frames.push_back( r );
		// The commands are copied into strings because the snapshot's slot in the ring is reused
		// by later frames. They are collected before the validity check, so those of an invalid
		// frame are kept too.
		for( int i = 0; i < f->numgamecommands; i++ )
			gameCommands.push_back( f->gamecommandsData + f->gamecommands[i].commandOffset );
		// Only a valid frame becomes the one handed to the next parse. An invalid one still stands
		// in frames, where a test can see its flag.
		if( f->valid )
			last_ = f;
	}
	std::vector<ReadFrame> frames;
	std::vector<std::string> gameCommands;

private:
	std::unique_ptr<snapshot_t[]> backup_;
	std::vector<uint8_t> areas_;
	entity_state_t baselines_[MAX_EDICTS];
	// Points into backup_ and owns nothing; null until the first valid frame.
	snapshot_t *last_ = nullptr;
};

// A demo file read back with the engine's demo reader and the client's frame reader.
struct DemoContents {
	// Stays empty if every opcode was known and the reader raised no drop error.
	std::string error;
	int records = 0;
	int protocol = 0, playernum = 0, flags = 0;
	std::string mapname;
	std::vector<std::string> configstrings;     // the "cs" commands of the opening
	bool precache = false;
	std::vector<std::string> serverCommands;    // reliable commands between frames
	FrameReader reader;
	std::map<std::string, std::string> meta;
};

// Each case has to consume exactly its own payload, or the next byte read as an opcode would come
// from the middle of a field. That is why fields no test looks at are read as well.
void ReadDemoMessageBody( DemoContents *demo, msg_t *msg ) {
	while( msg->readcount < msg->cursize ) {
		const int op = MSG_ReadByte( msg );
		switch( op ) {
			case svc_demoinfo:
				// The rest of this message is skipped without being parsed.
				msg->readcount = msg->cursize;
				break;
			case svc_serverdata:
				demo->protocol = MSG_ReadLong( msg );
				// These four values are read only to reach the player number behind them.
				MSG_ReadLong( msg );
				MSG_ReadShort( msg );
				MSG_ReadString( msg );
				MSG_ReadString( msg );
				demo->playernum = MSG_ReadShort( msg );
				demo->mapname = MSG_ReadString( msg );
				demo->flags = MSG_ReadByte( msg );
				// A count, then a string and a long for each entry; a count of zero or less reads
				// nothing.
				for( int i = MSG_ReadShort( msg ); i > 0; i-- ) {
					MSG_ReadString( msg );
					MSG_ReadLong( msg );
				}
				break;
			case svc_servercs: {
				const std::string text = MSG_ReadString( msg );
				if( text == "precache" )
					demo->precache = true;
				else
					demo->configstrings.push_back( text );
				break;
			}
			case svc_spawnbaseline:
				demo->reader.Baseline( msg );
				break;
			case svc_servercmd:     // the recorder's commands carry no sequence number
				demo->serverCommands.push_back( MSG_ReadString( msg ) );
				break;
			case svc_frame:
				demo->reader.Frame( msg );
				break;
			default:
				// The length of an unknown payload can't be told, so the rest of the message is
				// given up. Later messages are still read, and a later error replaces this text.
				demo->error = "unexpected opcode " + std::to_string( op );
				msg->readcount = msg->cursize;
		}
	}
}

// Fills the contents through a pointer because ASSERT macros need a function that returns void. A
// failed ASSERT leaves only this function, so the caller goes on with whatever was filled in.
void ReadDemo( const std::string &path, DemoContents *demo ) {
	// The engine's file code runs inside the test process here, and needs its memory pool and
	// handle table before the first open. The check lets the function be called again without a
	// second pool.
	if( !fs_mempool ) {
		fs_mempool = Mem_AllocPool( nullptr, "Filesystem" );
		FS_ResetHandles();
	}
	int file = 0;
	ASSERT_NE( FS_FOpenAbsoluteFile( path.c_str(), &file, FS_READ ), -1 ) << path;
	static uint8_t data[MAX_MSGLEN];
	msg_t msg;
	MSG_Init( &msg, data, sizeof( data ) );
	try {
		while( SNAP_ReadDemoMessage( file, &msg ) != -1 ) {
			demo->records++;
			ReadDemoMessageBody( demo, &msg );
		}
	} catch( const ComDropError &e ) {
		// Caught inside the function, so the metadata is still tried and the file is closed after
		// a bad message too.
		demo->error = e.what();
	}

	static char meta[SNAP_MAX_DEMO_META_DATA_SIZE];
	const size_t size = SNAP_ReadDemoMetaData( file, meta, sizeof( meta ) );
	// The metadata is a run of zero-terminated keys and values, ended by an empty key. For
	// levelname and test, pos goes from 0 to 10 past the key and its zero, then to 15 past the
	// value. A key at the very end gets an empty value.
	for( size_t pos = 0; pos < size && meta[pos]; ) {
		const std::string key = meta + pos;
		pos += key.size() + 1;
		const std::string value = pos < size ? meta + pos : "";
		pos += value.size() + 1;
		demo->meta[key] = value;
	}
	FS_FCloseFile( file );
}

// Connects a player and lets it enter the game; its frames go through live.
void EnterGame( SvTestServer &server, SvTestClient &client, FrameReader *live ) {
	if( live ) {
		// Set before connecting, since the baselines arrive during the handshake. The handler
		// keeps the bare pointer, so live must exist for as long as the client is pumped.
		client.SetOpcodeHandler( [live]( int opcode, void *m ) {
			msg_t *msg = (msg_t *)m;
			if( opcode == svc_spawnbaseline )
				live->Baseline( msg );
			else
				live->Frame( msg );
			return true;
		} );
	}
	ASSERT_EQ( client.Connect( server.Port(), kUserinfo ), "client_connect" );
	ASSERT_TRUE( client.Handshake() ) << server.Process().Stdout();
	// Recording is refused while no player is in the game, so a test may only start one after this
	// line has been printed.
	ASSERT_TRUE( server.Process().WaitForOutput( "fakegame: begin 1", 5000 ) );
}

// Works in rounds of 50 ms, rounding up: 300 ms gives six rounds, each reading first and then
// sending moves.
void Play( SvTestClient &client, int ms ) {
	for( int t = 0; t < ms; t += 50 ) {
		client.Pump( 50 );
		client.SendMoves( 2 );
	}
}

// The game commands the player received since the last call, after a client command.
std::vector<std::string> Ask( SvTestClient &client, FrameReader &live, const std::string &command ) {
	// Replies are told apart by position: whatever is appended after this count is taken as the
	// answer. The wait is fixed, so an empty result means that nothing came within 400 ms.
	const size_t before = live.gameCommands.size();
	client.SendCommand( command );
	Play( client, 400 );
	return std::vector<std::string>( live.gameCommands.begin() + (long)before, live.gameCommands.end() );
}

// Every command ends in a bar, so one command holding several lines differs from several commands,
// and no command at all gives an empty string.
std::string Joined( const std::vector<std::string> &lines ) {
	std::string all;
	for( const std::string &l : lines )
		all += l + "|";
	return all;
}

}  // namespace

// The fake game's counter, sent as stat0 and long0, ties the two views together: it must rise by
// one per recorded frame, and agree with what the live player got under the same frame number.
TEST( SvDemo, RecordingReadsBackFrameByFrameAsThePlayerSawIt ) {
	SvTestServer server( { "+set", "fakegame_movers", "3" } );
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
	Console console( server );
	EXPECT_NE( console.Run( "serverrecord early" ).find( "No players in game, can't record a demo\n" ), std::string::npos );

	SvTestClient client;
	FrameReader live;
	EnterGame( server, client, &live );
	Play( client, 300 );

	// The unquoted name keeps its space and gets the extension added. Until the stop, the data is
	// in a file with .rec behind that name.
	EXPECT_NE( console.Run( "serverrecord my demo" ).find( "Recording server demo: demos/server/my demo.ad15\n" ),
		std::string::npos );
	EXPECT_TRUE( Exists( WriteDir( server ) + "/demos/server/my demo.ad15.rec" ) );
	Play( client, 1600 );
	EXPECT_NE( console.Run( "serverrecordstop" ).find( "Stopped server demo recording: demos/server/my demo.ad15\n" ),
		std::string::npos );
	const std::string path = WriteDir( server ) + "/demos/server/my demo.ad15";
	EXPECT_FALSE( Exists( path + ".rec" ) ) << "moved to its final name";
	ASSERT_TRUE( Exists( path ) );

	DemoContents demo;
	ReadDemo( path, &demo );
	EXPECT_EQ( demo.error, "" );
	EXPECT_EQ( demo.protocol, 15 );
	// The recorder is not a player, whereas a connected client is given a slot number from 0.
	EXPECT_EQ( demo.playernum, -1 );
	EXPECT_EQ( demo.flags, 2 );
	EXPECT_EQ( demo.mapname, "test" );
	EXPECT_TRUE( demo.precache );
	EXPECT_NE( std::find( demo.configstrings.begin(), demo.configstrings.end(), "cs 0 \"Ardvex server\"" ),
		demo.configstrings.end() );
	EXPECT_NE( std::find( demo.configstrings.begin(), demo.configstrings.end(), "cs 30 \"maps/test.bsp\"" ),
		demo.configstrings.end() );
	bool timeCommand = false;
	// 13 is the length of the compared prefix, up to and including the word time; the value behind
	// it changes. These commands came between the frames, not in the opening.
	for( const std::string &c : demo.serverCommands )
		timeCommand |= !c.compare( 0, 13, "cs 1824 \"time" );
	EXPECT_TRUE( timeCommand ) << "the game's configstring changes are recorded: " << Joined( demo.serverCommands );

	// About 20 frames a second, each delta-coded against the one before it but the first.
	const std::vector<ReadFrame> &frames = demo.reader.frames;
	ASSERT_GE( frames.size(), 15u );
	// The first frame can't refer to an earlier one, as the file holds none.
	EXPECT_FALSE( frames[0].delta );
	for( size_t i = 0; i < frames.size(); i++ ) {
		const ReadFrame &f = frames[i];
		EXPECT_TRUE( f.valid ) << "frame " << f.num;
		EXPECT_TRUE( f.multipov ) << "frame " << f.num;
		EXPECT_EQ( f.numplayers, 1 ) << "frame " << f.num;
		// The stat carries the low 15 bits of the counter, so a long0 of 32773 would go with a
		// stat0 of 5.
		EXPECT_EQ( f.stat0, f.long0 & 0x7fff ) << "frame " << f.num;
		EXPECT_GE( f.numEntities, 3 ) << "the movers that are sent, seen from everywhere";
		if( i ) {
			EXPECT_EQ( f.num, frames[i - 1].num + 1 );
			EXPECT_TRUE( f.delta ) << "frame " << f.num;
			EXPECT_EQ( f.long0, frames[i - 1].long0 + 1 );
		}
	}

	// The frames the player received live carry the same states.
	int compared = 0;
	// Frames are paired by number. Live frames from before or after the recording find no partner
	// and are passed over.
	for( const ReadFrame &l : live.frames ) {
		for( const ReadFrame &f : frames ) {
			if( f.num != l.num )
				continue;
			EXPECT_EQ( f.long0, l.long0 ) << "frame " << f.num;
			EXPECT_EQ( f.stat0, l.stat0 ) << "frame " << f.num;
			EXPECT_GE( f.numEntities, l.numEntities ) << "the recorder sees everything: frame " << f.num;
			compared++;
		}
	}
	// Without this the loops would also succeed if no frame number matched.
	EXPECT_GE( compared, 10 );

	EXPECT_EQ( demo.meta["hostname"], "Ardvex server" );
	EXPECT_EQ( demo.meta["multipov"], "1" );
	EXPECT_EQ( demo.meta["levelname"], "test" );
	// A missing key reads as an empty string, which atoi turns into 0, so this also checks that
	// the entry exists. About 1.6 seconds were played, and the upper bound leaves room for a slow
	// machine.
	EXPECT_GE( atoi( demo.meta["duration"].c_str() ), 1 );
	EXPECT_LE( atoi( demo.meta["duration"].c_str() ), 4 );
	EXPECT_GT( atol( demo.meta["localtime"].c_str() ), 1000000000L );
}

TEST( SvDemo, OperatorCommandsRefuseCancelAndPurge ) {
	SvTestServer server;
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
	Console console( server );
	const std::string folder = WriteDir( server ) + "/demos/server/";

	EXPECT_NE( console.Run( "serverrecordstop" ).find( "No server demo recording in progress\n" ), std::string::npos );
	EXPECT_EQ( console.Run( "serverrecordstop 1" ).find( "No server demo" ), std::string::npos ) << "silent";
	EXPECT_NE( console.Run( "serverrecordcancel" ).find( "No server demo recording in progress\n" ), std::string::npos );

	SvTestClient client;
	// The player enters before the refusals are tried, so that they are caused by the names and
	// not by an empty server.
	EnterGame( server, client, nullptr );

	struct Refusal {
		const char *line;
		const char *printed;
	};
	// A name with another extension is refused rather than extended. Seen from demos/server,
	// a/../../../escape would land in the write directory itself, which is where the first check
	// below looks.
	const Refusal refusals[] = {
		{ "serverrecord", "Usage: serverrecord <demoname>\n" },
		{ "serverrecord ../escape", "Invalid filename.\n" },
		{ "serverrecord a/../../../escape", "Invalid filename.\n" },
		{ "serverrecord /absolute", "Invalid filename.\n" },
		{ "serverrecord autoexec.cfg", "serverrecord: demos/server/autoexec.cfg is not a demo file name (.ad15)\n" },
		{ "serverrecord game_x86_64.so", "serverrecord: demos/server/game_x86_64.so is not a demo file name (.ad15)\n" },
	};
	for( const Refusal &r : refusals )
		EXPECT_NE( console.Run( r.line ).find( r.printed ), std::string::npos ) << r.line;
	EXPECT_FALSE( Exists( WriteDir( server ) + "/escape.ad15.rec" ) );
	EXPECT_FALSE( Exists( WriteDir( server ) + "/../escape.ad15.rec" ) );
	EXPECT_FALSE( Exists( folder + "autoexec.cfg.rec" ) );
	EXPECT_FALSE( Exists( folder + "game_x86_64.so.rec" ) );

	// An extension that is already there is not added twice.
	EXPECT_NE( console.Run( "serverrecord kept.ad15" ).find( "Recording server demo: demos/server/kept.ad15\n" ),
		std::string::npos );
	EXPECT_NE( console.Run( "serverrecord other" ).find( "Already recording\n" ), std::string::npos );
	Play( client, 200 );
	EXPECT_NE( console.Run( "serverrecordcancel" ).find( "Canceled server demo recording: demos/server/kept.ad15\n" ),
		std::string::npos );
	// Cancelling leaves neither the temporary file nor one under the final name.
	EXPECT_FALSE( Exists( folder + "kept.ad15.rec" ) );
	EXPECT_FALSE( Exists( folder + "kept.ad15" ) );

	// Five automatic recordings (oldest first by name), and names that only look like them.
	for( const char *name : { "2026-01-01_auto0001", "2026-01-02_auto0002", "2026-01-03_auto0003",
			 "2026-01-04_auto0004", "2026-01-05_auto0005", "match_auto12", "plain", "late_auto00x1" } )
		Touch( folder + name + ".ad15" );
	// Two arguments only print the usage. All five automatic demos must still be there for the
	// next purge to remove exactly three.
	EXPECT_NE( console.Run( "serverrecordpurge 1 2" ).find( "Usage: serverrecordpurge [maxautodemos]\n" ), std::string::npos );
	const std::string purged = console.Run( "serverrecordpurge 2" );
	for( const char *name : { "2026-01-01_auto0001", "2026-01-02_auto0002", "2026-01-03_auto0003" } ) {
		EXPECT_NE( purged.find( std::string( "Removing old autorecord demo: demos/server/" ) + name + ".ad15\n" ),
			std::string::npos ) << purged;
		EXPECT_FALSE( Exists( folder + name + ".ad15" ) ) << name;
	}
	// Two of the five automatic names remain. The other three files neither count towards the
	// limit nor get removed, although two of them contain _auto.
	for( const char *name : { "2026-01-04_auto0004", "2026-01-05_auto0005", "match_auto12", "plain", "late_auto00x1" } )
		EXPECT_TRUE( Exists( folder + name + ".ad15" ) ) << name;
	console.Run( "serverrecordpurge" );
	EXPECT_FALSE( Exists( folder + "2026-01-05_auto0005.ad15" ) ) << "no argument keeps none";
	EXPECT_TRUE( Exists( folder + "match_auto12.ad15" ) );

	// The recording stops by itself once no player is left in the game.
	EXPECT_NE( console.Run( "serverrecord lonely" ).find( "Recording server demo" ), std::string::npos );
	client.SendCommand( "disconnect" );
	client.Pump( 300 );
	// The automatic stop finishes the demo as the command does, so the file gets its final name
	// instead of being thrown away.
	ASSERT_TRUE( server.Process().WaitForOutput( "No players left, stopping server side demo recording", 5000 ) );
	EXPECT_TRUE( server.Process().WaitForOutput( "Stopped server demo recording: demos/server/lonely.ad15", 5000 ) );
	EXPECT_TRUE( Exists( folder + "lonely.ad15" ) );
}

// The replies are game commands carried in frames, which is why this test needs a live reader for
// Ask.
TEST( SvDemo, PlayersListAndFetchTheDemosOfTheSubfolder ) {
	SvTestServer server( { "+set", "sv_demodir", "many" } );
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
	Console console( server );
	const std::string folder = WriteDir( server ) + "/demos/server/many/";
	for( int i = 1; i <= 45; i++ ) {
		char name[16];
		// Two digits make the order by name the same as the order by number, so position 7 is d07.
		snprintf( name, sizeof( name ), "d%02i.ad15", i );
		Touch( folder + name );
	}
	Touch( WriteDir( server ) + "/demos/server/outside.ad15" );

	SvTestClient client;
	FrameReader live;
	EnterGame( server, client, &live );
	Play( client, 200 );

	std::string list = Joined( Ask( client, live, "demolist" ) );
	// With 45 demos and no argument the last 30 are shown, so the list starts at 45 - 30 + 1 = 16,
	// and the dots above stand for the earlier ones.
	const std::string head = "pr \"Available demos:\n----------------\n...\n16: d16\n";
	EXPECT_EQ( list.compare( 0, head.size(), head ), 0 ) << list;
	EXPECT_EQ( list.find( "15: d15" ), std::string::npos ) << list;
	EXPECT_NE( list.find( "\n45: d45\n\"|" ), std::string::npos ) << list;
	EXPECT_EQ( list.find( "outside" ), std::string::npos ) << list;

	list = Joined( Ask( client, live, "demolist 40" ) );
	EXPECT_EQ( list, "pr \"Available demos:\n----------------\n...\n40: d40\n41: d41\n42: d42\n43: d43\n44: d44\n45: d45\n\"|" );
	// Thirty entries from 10 end at 39, and the dots after them tell of the remaining six.
	list = Joined( Ask( client, live, "demolist 10" ) );
	EXPECT_NE( list.find( "\n39: d39\n...\n\"|" ), std::string::npos ) << "more after the 30 shown: " << list;
	EXPECT_EQ( Joined( Ask( client, live, "demolist 0" ) ), "pr \"Usage: demolist [starting position]\n\"|" );

	struct Fetch {
		const char *command;
		const char *reply;
	};
	// One dot means the last demo and two the one before it. Numbers outside the list are brought
	// to its nearest end, so 0 gives d01 and 99 gives d45, while demolist refuses 0. A missing or
	// extra argument gets no reply.
	const Fetch fetches[] = {
		{ "demoget .", "demoget \"demos/server/many/d45.ad15\"|" },
		{ "demoget ..", "demoget \"demos/server/many/d44.ad15\"|" },
		{ "demoget 0", "demoget \"demos/server/many/d01.ad15\"|" },
		{ "demoget 7", "demoget \"demos/server/many/d07.ad15\"|" },
		{ "demoget 99", "demoget \"demos/server/many/d45.ad15\"|" },
		{ "demoget", "" },
		{ "demoget 1 2", "" },
	};
	for( const Fetch &f : fetches )
		EXPECT_EQ( Joined( Ask( client, live, f.command ) ), f.reply ) << f.command;

	EXPECT_NE( console.Run( "serverrecord sub" ).find( "Recording server demo: demos/server/many/sub.ad15\n" ),
		std::string::npos );
	// Run returns only after the echo that follows the stop, so the file can be looked for at
	// once.
	console.Run( "serverrecordstop" );
	EXPECT_TRUE( Exists( folder + "sub.ad15" ) );
}

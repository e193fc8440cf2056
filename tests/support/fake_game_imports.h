// A fake engine import table for the game module's unit tests: cvars in a map, memory blocks
// counted per allocation (16-byte aligned, zeroed), configstrings in an array, prints captured,
// and the error slot thrown as FakeGameError so a test can catch the game's fatal errors.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/g_public.h"

struct cmodel_state_s;
typedef struct cmodel_state_s cmodel_state_t;

namespace testsupport {

// What the game's error slot was given ("Game Error: " is the engine's, not added here).
struct FakeGameError : std::runtime_error {
	using std::runtime_error::runtime_error;
};

class FakeGameImports {
public:
	FakeGameImports();    // installs itself as the one the slots serve
	~FakeGameImports();   // frees blocks the game left; the one it replaced serves again
	FakeGameImports( const FakeGameImports & ) = delete;
	FakeGameImports &operator=( const FakeGameImports & ) = delete;

	game_imports_t *Table() { return &table_; }
	// Forgets what the game sent and printed, so that a long run of levels (a fuzz target's)
	// does not keep it all.
	void ForgetOutput() {
		gameCommands.clear();
		printed.clear();
		commandText.clear();
		pureModels.clear();
		pureSounds.clear();
	}

	// Cvars: null when never created.
	cvar_t *Cvar( const std::string &name );
	void SetCvar( const std::string &name, const std::string &value, cvar_flag_t flags = 0 );
	size_t CvarCount() const { return cvars_.size(); }
	// The names of the cvars declared with any of the flags.
	std::vector<std::string> CvarsWith( cvar_flag_t flags ) const;
	// Gives a latched cvar a pending value, as a set during the game does.
	void LatchCvar( const std::string &name, const std::string &value );

	static constexpr int kConfigStrings = 2080;   // the engine's store
	std::string configstrings[kConfigStrings];
	std::string printed;                     // everything the game printed
	std::vector<std::string> commandText;    // what the game appended to the command buffer
	std::vector<std::string> pureSounds;
	std::vector<std::string> files;          // what FS_GetFileList lists, in order
	// A path in `unwritable` cannot be opened for writing (mode 1, 2).
	std::vector<std::string> unwritable;
	// The script library's table the game gets (null: no script module).
	angel_exports_t *angelExport = nullptr;
	std::vector<std::string> args;           // the words of the command being executed
	int clientStates[256] = {};              // by player number; outside the range -1
	// Drops the game asked for: entity number and message. onDrop runs inside the call, as the
	// engine's disconnect of the client does.
	std::vector<std::pair<int, std::string>> drops;
	std::function<void( edict_t *ent )> onDrop;
	// Connects a bot for the game: its entity number, -1 when refused (the default).
	std::function<int( const char *userinfo )> onFakeConnect;
	std::vector<std::string> fakeConnects;   // the userinfos bots asked to connect with
	// Runs the queued commands of a client when the game asks for them.
	std::function<void( int clientNum )> onExecuteClientThinks;
	unsigned int milliseconds = 0;
	// Console commands the game added, by name; removed ones are taken out.
	std::map<std::string, void ( * )( void )> consoleCommands;
	// Runs a console command the game added, with these words; false when there is none.
	bool RunConsoleCommand( const std::vector<std::string> &words );
	// Files the game may read, by name; what it writes or appends lands here too.
	std::map<std::string, std::string> readableFiles;
	std::vector<std::string> maps;           // the engine's map list, in order
	int cbufExecutions = 0;                  // runs of the command buffer asked for
	std::vector<bool> mmGameStates;          // what MM_GameState was told, in order
	// The stat-query table GetStatQueryAPI hands out (null: the engine has none), and what
	// MM_SendQuery was given; a test that sends must destroy or send the query itself.
	stat_query_api_t *statQueryApi = nullptr;
	void ( *sendQuery )( stat_query_t *query ) = nullptr;
	std::vector<stat_query_t *> sentQueries;
	bool inPVS = true;

	// Game commands by receiving entity number (-1 for every client).
	std::vector<std::pair<int, std::string>> gameCommands;
	std::vector<std::string> pureModels;
	// The map the collision slots answer for; without one the world is empty open space.
	cmodel_state_t *cms = nullptr;
	struct PortalState {
		int area1, area2;
		bool open;
	};
	std::vector<PortalState> portalStates;
	// The configstring of a registered name ("*N" models have index N), 0 when not registered.
	int IndexOf( int base, const std::string &name ) const;

	struct Located {
		edict_t *edicts = nullptr;
		int edictSize = 0, numEdicts = 0, maxEdicts = 0, calls = 0;
	} located;

	size_t LiveBlocks() const { return blocks_.size(); }
	size_t OpenFiles() const;   // files the game opened and has not closed
	size_t LiveBytes() const;

	static FakeGameImports *Current() { return current_; }

	struct FakeCvar;

private:
	friend struct FakeSlots;
	game_imports_t table_ = {};
	std::map<std::string, std::unique_ptr<FakeCvar>> cvars_;
	std::map<void *, size_t> blocks_;
	FakeGameImports *previous_ = nullptr;
	static FakeGameImports *current_;
};

}  // namespace testsupport

// The engine's side of the client game table for the layer's unit tests: configstrings, a user
// command ring, cvars, models and sounds by name, a collision map (or none), and a record of
// what the layer hands the renderer and the sound bridge. One instance exists at a time; it fills
// the layer's `cgi` when it is made.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "modules/cgame/cg_local.h"

extern "C" cgame_exports_t *GetCGameAPI( cgame_imports_t *imports );

namespace testsupport {

struct FakeCgameSound {
	std::string name;
	enum Kind { Fixed, Relative, Global, Loop } kind;
	int entNum;         // relative and loop sounds
	vec3_t origin;      // fixed sounds
	float volume;
};

// A polygon handed to the scene: its first four corners, its shader and its first corner's colour.
struct FakeCgamePoly {
	float verts[4][3];
	int numverts;
	const shader_t *shader;
	uint8_t color[4];
};

struct FakeCgameText {
	std::string text;
	int x, y;
	float color[4];   // drawn strings only; clamped strings leave it 0
};

class FakeCgameImports {
public:
	FakeCgameImports();
	~FakeCgameImports();
	FakeCgameImports( const FakeCgameImports & ) = delete;
	FakeCgameImports &operator=( const FakeCgameImports & ) = delete;

	static FakeCgameImports &Current();

	// The client's state around the layer.
	std::string configstrings[MAX_CONFIGSTRINGS];
	usercmd_t cmds[CG_CMD_BACKUP] = {};
	int currentCmd = 0;           // the command being filled
	cmodel_state_t *cms = nullptr;   // null: an empty world
	std::map<std::string, std::string> files;   // the game file system, by path
	std::map<std::string, xcommand_t> commands;   // the layer's console commands (a null one forwards)
	// where a model's tag sits, by "model name:tag name"; the others at the model's origin, turned with it
	std::map<std::string, orientation_t> tags;

	// What the layer asked for.
	std::vector<entity_t> entities;
	std::vector<FakeCgameSound> sounds;
	std::vector<FakeCgameText> texts;
	std::vector<std::string> printed;
	std::vector<std::string> executed;   // console text the layer ran
	int lights = 0, polys = 0, pics = 0, scenes = 0;
	std::vector<FakeCgamePoly> polyList;
	refdef_t lastView = {};
	void ClearRecords();

	// Handles the fakes give out: the name they were registered by, or "" for another pointer.
	std::string ModelName( const model_t *model ) const;
	std::string SoundName( const sfx_s *sfx ) const;
	// The printed lines joined.
	std::string Printed() const;
	// Sounds started by that name.
	int SoundsNamed( const std::string &name ) const;

	// Handles by name: every registered name gets a distinct handle, kept for the test's life.
	void *Handle( const std::string &kind, const std::string &name );
	std::string NameOf( const void *handle ) const;

private:
	std::map<std::string, char *> handles_;
	std::map<const void *, std::string> names_;
	std::map<std::string, cvar_t *> cvars_;
	friend struct FakeCgameCalls;
};

// A layer loaded on the fakes: Init with a window of 800x600 for player slot 0.
void FakeCgameInit( FakeCgameImports &fake );
// A snapshot of frame `number` at the server time; the caller keeps it alive while the layer
// looks at it (the client's ring does the same).
struct FakeSnapshot {
	snapshot_t snap;
	uint8_t areabits[32];
	FakeSnapshot( unsigned int number, unsigned int serverTime );
	entity_state_t &Add( int number, int type );
	void AddGameCommand( const char *text );
};

}  // namespace testsupport

// The game as a player meets it, end to end: the program's own start ("+map foundry +set
// g_numbots 1", windowed under Xvfb with Mesa's software GL) runs in this process, its frames
// driven as its main loop drives them, and the player's input goes in as SDL events pushed
// between the frames. The player walks and turns, finds the bot and fires at it until the kill
// scores, the HUD and the bot are on screen, Tab shows the scoreboard, Escape opens the menu and
// "Disconnect" comes back to the main menu. The wheel and the number keys switch weapons, and a
// spectator's mouse buttons chase the bot and fly free.
#include <gtest/gtest.h>

#include <algorithm>

#include <SDL.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/cl_local.h"
#include "gameshared/gamedefs/gs_enums.h"
#include "support/process_runner.h"
#include "support/ui_reference.h"

// The server's and the renderer's headers cannot stand beside the client's (their limits and
// the shared game definitions share names): the calls the test needs from them.
void R_Set2DMode( bool enable );

namespace {

using Clock = std::chrono::steady_clock;

// The player state's statistics the test reads (the shared game's header clashes with the
// client's button names): health, score, and the value of a score not kept (a spectator's).
constexpr int STAT_HEALTH = 1, STAT_WEAPON = 3, STAT_SCORE = 7, STAT_NOTSET = -9999;

class PlayGL : public ::testing::Test, public UIReference {
protected:
	void SetUp() override {
		if( !getenv( "DISPLAY" ) )
			GTEST_SKIP() << "no display; the GL tests run under xvfb-run";
		setenv( "HOME", ( home_.Path() + "/home" ).c_str(), 1 );
		setenv( "XDG_DATA_HOME", ( home_.Path() + "/xdg" ).c_str(), 1 );
		// what the program's main does before the engine starts
		setenv( "SDL_VIDEODRIVER", "x11", 0 );
	}
	void TearDown() override {
		if( started_ )
			EndProgram();
	}

	// The program's start with its command line: a window of 320 x 240 (the GL tests' screen is
	// 320 x 256), the staged base folder, nothing that leaves the machine, the listen server on
	// ports of its own.
	void StartProgram( const std::vector<std::string> &extra ) {
		const std::string listenPort = std::to_string( testsupport::FreeUdpPort() );
		std::vector<std::string> args = { "ardvex", "+set", "fs_basepath", ARDVEX_STAGE_DIR, "+set", "vid_mode", "0",
			"+set", "vid_fullscreen", "0", "+set", "masterservers", "", "+set", "sv_public", "0", "+set", "sv_ip",
			"127.0.0.1", "+set", "sv_ip6", "::1", "+set", "sv_port", listenPort, "+set", "sv_port6", listenPort,
			"+set", "s_module", "0" };
		args.insert( args.end(), extra.begin(), extra.end() );
		argStore_ = args;
		for( std::string &a : argStore_ )
			argv_.push_back( a.data() );
		Com_BeginRedirect( 1, printBuffer_, sizeof( printBuffer_ ), &PlayGL::Printed, this );
		redirected_ = true;
		Qcommon_Init( (int)argv_.size(), argv_.data() );
		started_ = true;
		lastFrame_ = Sys_Milliseconds();
	}
	// The quit's order without its exit.
	void EndProgram() {
		started_ = false;
		Com_QuitSteps();
		if( redirected_ )
			Com_EndRedirect();
		redirected_ = false;
		Qcommon_Shutdown();
	}

	// One engine frame as the main loop runs it, with the time that passed since the last.
	void Frame() {
		unsigned int now;
		while( ( now = Sys_Milliseconds() ) == lastFrame_ )
			std::this_thread::sleep_for( std::chrono::microseconds( 200 ) );
		const unsigned int msec = now - lastFrame_;
		lastFrame_ = now;
		Qcommon_Frame( msec );
	}
	// Frames until the condition holds (true) or the time is up (false); each frame's work first.
	bool FramesUntil( int ms, const std::function<bool()> &done, const std::function<void()> &each = nullptr ) {
		const auto end = Clock::now() + std::chrono::milliseconds( ms );
		while( Clock::now() < end ) {
			if( each )
				each();
			Frame();
			if( done() )
				return true;
		}
		return false;
	}
	void FramesFor( int ms ) {
		FramesUntil( ms, [] { return false; } );
	}
	// The window as the next drawn frame leaves it before its swap.
	std::vector<RefPixel> Screen() {
		dynvar_t *updatescreen = Dynvar_Lookup( "updatescreen" );
		if( !updatescreen )
			return {};
		pixels_.clear();
		Dynvar_AddListener( updatescreen, ReadBack );
		reader_ = this;
		FramesUntil( 2000, [this] { return !pixels_.empty(); } );
		Dynvar_RemoveListener( updatescreen, ReadBack );
		return pixels_;
	}

	// ---- input, as the window reports it ----

	static void Key( SDLKey sym, bool down, int unicode = 0 ) {
		SDL_Event e = {};
		e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
		e.key.keysym.sym = sym;
		e.key.keysym.unicode = (Uint16)unicode;
		SDL_PushEvent( &e );
	}
	void Press( SDLKey sym, int unicode = 0 ) {
		Key( sym, true, unicode );
		FramesFor( 60 );
		Key( sym, false, unicode );
		FramesFor( 60 );
	}
	static void Mouse( int dx, int dy ) {
		SDL_Event e = {};
		e.type = SDL_MOUSEMOTION;
		e.motion.xrel = (Sint16)dx;
		e.motion.yrel = (Sint16)dy;
		SDL_PushEvent( &e );
	}
	static void Button( bool down, Uint8 button = SDL_BUTTON_LEFT ) {
		SDL_Event e = {};
		e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
		e.button.button = button;
		e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
		SDL_PushEvent( &e );
	}
	// A turn of the wheel, which the window reports as a press and release of its button.
	void Wheel( Uint8 button ) {
		Button( true, button );
		FramesFor( 60 );
		Button( false, button );
		FramesFor( 60 );
	}
	// A line typed into the console, which opens and closes around it.
	void Console( const std::string &line ) {
		Press( SDLK_BACKQUOTE, '`' );
		ASSERT_EQ( cls.key_dest, KEYDEST_CONSOLE );
		for( const char c : line )
			Press( (SDLKey)c, c );
		Press( SDLK_RETURN, 13 );
		Press( SDLK_BACKQUOTE, '`' );
		EXPECT_EQ( cls.key_dest, KEYDEST_GAME );
	}

	// ---- what the client holds ----

	static const snapshot_t *Snapshot() {
		if( cl.current_snap_num <= 0 || !cl.snapshots )
			return nullptr;
		return &cl.snapshots[cl.current_snap_num & SNAP_UPDATE_MASK];
	}
	static bool Origin( vec3_t out ) {
		const snapshot_t *snap = Snapshot();
		if( !snap )
			return false;
		VectorCopy( snap->playerState.pmove.origin, out );
		return true;
	}
	static int Stat( int stat ) {
		const snapshot_t *snap = Snapshot();
		return snap ? snap->playerState.stats[stat] : STAT_NOTSET;
	}
	// The other player's entity in the snapshot, or null.
	static const entity_state_t *Bot() {
		const snapshot_t *snap = Snapshot();
		if( !snap )
			return nullptr;
		for( int i = 0; i < snap->numEntities; i++ ) {
			const entity_state_t *e = &snap->parsedEntities[i];
			if( e->type == ET_PLAYER && e->number != (int)snap->playerState.POVnum )
				return e;
		}
		return nullptr;
	}
	// Whether nothing solid stands between the two points in the client's own map.
	static bool InSight( const vec3_t from, const vec3_t to ) {
		if( !cl.cms )
			return false;
		trace_t tr;
		const vec3_t zero = { 0, 0, 0 };
		CM_TransformedBoxTrace( cl.cms, &tr, from, to, zero, zero, nullptr, MASK_OPAQUE, nullptr, nullptr );
		return tr.fraction >= 1.0f;
	}
	// Everything printed so far (the redirect's buffer holds the newest lines until it fills).
	std::string Printed() const { return printed_ + printBuffer_; }

	bool started_ = false;

private:
	static void Printed( int, const char *text, const void *self ) {
		fputs( text, stdout );
		( (PlayGL *)self )->printed_ += text;
	}
	static void ReadBack( void * ) {
		if( !reader_->pixels_.empty() )
			return;
		R_Set2DMode( false );
		const int w = glState.width, h = glState.height;
		if( w != kW || h != kH )
			return;
		std::vector<GLubyte> rows( (size_t)w * h * 4 );
		qglReadBuffer( GL_BACK );
		qglReadPixels( 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data() );
		for( int y = 0; y < h; y++ )
			for( int x = 0; x < w; x++ ) {
				const GLubyte *p = &rows[( (size_t)( h - 1 - y ) * w + x ) * 4];
				reader_->pixels_.push_back( { p[0], p[1], p[2], p[3] } );
			}
	}

	testsupport::TempDir home_{ "ardvex-play" };
	std::vector<std::string> argStore_;
	std::vector<char *> argv_;
	char printBuffer_[8192];
	std::string printed_;
	bool redirected_ = false;
	unsigned int lastFrame_ = 0;
	std::vector<RefPixel> pixels_;
	static inline PlayGL *reader_;
};

// The yaw and pitch (degrees) that look from one point at another.
static void AnglesTo( const vec3_t from, const vec3_t to, float *yaw, float *pitch ) {
	const float dx = to[0] - from[0], dy = to[1] - from[1], dz = to[2] - from[2];
	*yaw = atan2f( dy, dx ) * 180.0f / (float)M_PI;
	*pitch = -atan2f( dz, sqrtf( dx * dx + dy * dy ) ) * 180.0f / (float)M_PI;
}
static float AngleDelta( float a, float b ) {
	float d = fmodf( a - b, 360.0f );
	if( d > 180.0f )
		d -= 360.0f;
	if( d < -180.0f )
		d += 360.0f;
	return d;
}

// The pixels of a rectangle that differ clearly between two frames.
static int Changed( const std::vector<RefPixel> &a, const std::vector<RefPixel> &b, int x, int y, int w, int h ) {
	if( a.size() != b.size() || a.size() != (size_t)UIReference::kW * UIReference::kH )
		return 0;
	int changed = 0;
	for( int yy = y; yy < y + h; yy++ )
		for( int xx = x; xx < x + w; xx++ ) {
			const RefPixel &p = a[(size_t)yy * UIReference::kW + xx], &q = b[(size_t)yy * UIReference::kW + xx];
			changed += abs( p.r - q.r ) + abs( p.g - q.g ) + abs( p.b - q.b ) > 90;
		}
	return changed;
}

// Whether the text stands somewhere on the screen in white in one of the shipped fonts, as the
// font draws it: the HUD's layout is the client game's, the letters are the fonts'. The glyphs'
// own pixels must be lit; of the rest of their cells a share may be too, where other lines of
// the HUD cross them.
static bool ShowsText( const std::vector<RefPixel> &frame, const std::string &text ) {
	using R = UIReference;
	if( frame.size() != (size_t)R::kW * R::kH )
		return false;
	const auto lit = []( const RefPixel &q ) { return q.r > 200 && q.g > 200 && q.b > 200; };
	for( int font = 0; font < 3; font++ ) {
		const testsupport::ShippedFont &f = testsupport::kShippedFonts[font];
		const int w = (int)text.size() * f.cellWidth, h = f.cellHeight;
		R::Picture p;
		p.Text( font, 0, 0, text, { 255, 255, 255 } );
		std::vector<std::pair<int, int>> ink, paper;   // the glyphs' pixels and the cells' others
		for( int y = 0; y < h; y++ )
			for( int x = 0; x < w; x++ )
				( p.pixels[(size_t)y * R::kW + x].r ? ink : paper ).push_back( { x, y } );
		const int inkAllowed = (int)ink.size() / 20, paperAllowed = (int)paper.size() / 4;
		for( int y = 0; y + h <= R::kH; y++ )
			for( int x = 0; x + w <= R::kW; x++ ) {
				int dark = 0, bright = 0;
				for( size_t i = 0; i < ink.size() && dark <= inkAllowed; i++ )
					dark += !lit( frame[(size_t)( y + ink[i].second ) * R::kW + x + ink[i].first] );
				for( size_t i = 0; i < paper.size() && dark <= inkAllowed && bright <= paperAllowed; i++ )
					bright += lit( frame[(size_t)( y + paper[i].second ) * R::kW + x + paper[i].first] );
				if( dark <= inkAllowed && bright <= paperAllowed )
					return true;
			}
	}
	return false;
}

TEST_F( PlayGL, APlayerWalksFragsTheBotAndLeavesThroughTheMenu ) {
	// one shot a frag, a countdown of a second
	StartProgram( { "+set", "name", "Tester", "+set", "g_instagib", "1", "+set", "g_countdown_time", "1", "+set",
		"g_numbots", "1", "+map", "foundry" } );

	// the listen server starts, the client joins it and takes its first snapshot
	ASSERT_TRUE( FramesUntil( 40000, [] { return cls.state == CLSTATE_ACTIVE; } ) )
		<< "the client stopped in state " << cls.state;
	// the scoreboard's command comes with the client game that draws the players and the
	// obituaries; the small layer before it draws the world and a line of HUD only
	const bool clientGame = Cmd_Exists( "+scores" );

	// a player enters as a spectator: Escape, then "Join the match" in the menu
	Press( SDLK_ESCAPE );
	ASSERT_EQ( cls.key_dest, KEYDEST_MENU );
	EXPECT_TRUE( TitleIs( Screen(), "Menu" ) );
	Press( SDLK_DOWN );
	Press( SDLK_RETURN, 13 );
	EXPECT_EQ( cls.key_dest, KEYDEST_GAME );
	ASSERT_TRUE( FramesUntil( 10000, [] { return Stat( STAT_SCORE ) != STAT_NOTSET; } ) ) << "the player did not join";
	// and says "ready" in the console, so that the match starts after its short countdown (the
	// bot is ready at once; frags in the warmup score nothing)
	Console( "cmd ready" );

	// walking: forward held, turning away from whatever stops the view
	vec3_t start, here;
	ASSERT_TRUE( Origin( start ) );
	Key( SDLK_w, true, 'w' );
	vec3_t last;
	VectorCopy( start, last );
	unsigned int lastCheck = Sys_Milliseconds();
	const bool walked = FramesUntil( 20000, [&] {
		Origin( here );
		return Distance( here, start ) >= 200.0f;
	}, [&] {
		if( Sys_Milliseconds() - lastCheck < 500 )
			return;
		lastCheck = Sys_Milliseconds();
		Origin( here );
		if( Distance( here, last ) < 20.0f )
			Mouse( 300, 0 );   // a wall ahead: a quarter turn or so
		VectorCopy( here, last );
	} );
	Key( SDLK_w, false, 'w' );
	EXPECT_TRUE( walked ) << "the view moved " << Distance( here, start ) << " units";

	// turning: the mouse moves the view
	// each push turns the view by a few degrees; a respawn or a teleporter sets the view anew,
	// so most pushes, not all, must show their turn
	int turned = 0;
	for( int i = 0; i < 5; i++ ) {
		const float yawBefore = cl.viewangles[YAW];
		Mouse( -40, 0 );
		FramesFor( 30 );
		const float turn = fabsf( AngleDelta( cl.viewangles[YAW], yawBefore ) );
		turned += turn > 1.0f && turn < 10.0f;
	}
	EXPECT_GE( turned, 3 ) << "the mouse turned the view";

	// the bot: aim by the mouse while it is in sight, fire when on it, until the kill scores; the
	// first time it stands in the crosshair, the screen with and without the entities shows its
	// model. A step every 100 ms, each turning by what the last snapshot's view still lacks.
	const float sensitivity = Cvar_Value( "sensitivity" ) * Cvar_Value( "m_yaw" );
	bool firing = false, botSeen = false;
	int botPixels = -1;
	const size_t beforeFrag = Printed().size();
	unsigned int lastStep = 0;
	const bool scored = FramesUntil( 120000, [] { return Stat( STAT_SCORE ) >= 1; }, [&] {
		if( Sys_Milliseconds() - lastStep < 100 )
			return;
		lastStep = Sys_Milliseconds();
		if( firing ) {
			Button( false );
			firing = false;
		}
		const entity_state_t *bot = Bot();
		const snapshot_t *snap = Snapshot();
		if( !snap )
			return;
		if( snap->playerState.stats[STAT_HEALTH] <= 0 ) {
			Button( true );   // killed: a click respawns
			firing = true;
			return;
		}
		vec3_t eye, target;
		VectorCopy( snap->playerState.pmove.origin, eye );
		eye[2] += snap->playerState.viewheight;
		if( bot ) {
			VectorCopy( bot->origin, target );
			target[2] += 8.0f;
		}
		if( !bot || !InSight( eye, target ) ) {
			Mouse( 300, 0 );   // look about: 20 degrees a step
			return;
		}
		botSeen = true;
		float yaw, pitch;
		AnglesTo( eye, target, &yaw, &pitch );
		const float *view = snap->playerState.viewangles;
		const float dyaw = AngleDelta( yaw, view[YAW] ), dpitch = AngleDelta( pitch, view[PITCH] );
		if( fabsf( dyaw ) < 2.0f && fabsf( dpitch ) < 3.0f ) {
			if( botPixels < 40 ) {   // the largest the bot stood in the crosshair
				const std::vector<RefPixel> with = Screen();
				Cvar_ForceSet( "r_drawentities", "0" );
				const std::vector<RefPixel> without = Screen();
				Cvar_ForceSet( "r_drawentities", "1" );
				botPixels = std::max( botPixels, Changed( with, without, kW / 2 - 16, kH / 2 - 16, 32, 32 ) );
			}
			Button( true );
			firing = true;
			return;
		}
		// the mouse turns the view left for a movement to the left (yaw grows), down for a
		// movement down
		Mouse( (int)lrintf( -dyaw / sensitivity ), (int)lrintf( dpitch / sensitivity ) );
	} );
	if( firing )
		Button( false );
	EXPECT_TRUE( botSeen ) << "the bot never came in sight";
	if( clientGame ) {
		// a figure across the arena at 320x240 is a few pixels wide and a dozen high; without
		// entities nothing there changes
		EXPECT_GE( botPixels, 8 ) << "the bot's model stands in the crosshair";
	}
	ASSERT_TRUE( scored ) << "no kill scored";
	// the obituary: a line that names the player after the victim
	if( clientGame ) {
		EXPECT_TRUE( FramesUntil( 3000, [&] {
			const std::string text = Printed().substr( beforeFrag );
			for( size_t at = text.find( "Tester" ); at != std::string::npos; at = text.find( "Tester", at + 1 ) )
				if( at > 0 && text[at - 1] == ' ' )
					return true;
			return false;
		} ) ) << "the obituary names the player as the one who made the frag";
	}

	// the HUD reads the score
	std::vector<RefPixel> hud;
	EXPECT_TRUE( FramesUntil( 3000, [&] {
		hud = Screen();
		return ShowsText( hud, "Score 1" );
	} ) ) << "the HUD shows \"Score 1\"";
	EXPECT_FALSE( ShowsText( hud, "Score 0" ) ) << "and no other";

	// Tab shows the scoreboard over the view while it is held
	if( clientGame ) {
		Key( SDLK_TAB, true );
		FramesFor( 200 );
		const std::vector<RefPixel> scores = Screen();
		Key( SDLK_TAB, false );
		FramesFor( 200 );
		EXPECT_GT( Changed( scores, Screen(), 0, kH / 4, kW, kH / 2 ), kW * kH / 50 ) << "the scoreboard drew over the view";
	}

	// Escape opens the menu over the match; "Disconnect" leaves for the main menu
	Press( SDLK_ESCAPE );
	EXPECT_EQ( cls.key_dest, KEYDEST_MENU );
	EXPECT_TRUE( TitleIs( Screen(), "Menu" ) );
	Press( SDLK_END );   // Quit, the last item; Disconnect stands before it
	Press( SDLK_UP );
	Press( SDLK_RETURN, 13 );
	EXPECT_TRUE( FramesUntil( 10000, [] { return cls.state == CLSTATE_DISCONNECTED; } ) );
	FramesFor( 200 );
	EXPECT_TRUE( TitleIs( Screen(), "Ardvex" ) );
	EXPECT_EQ( cls.key_dest, KEYDEST_MENU );

	if( !clientGame )
		GTEST_SKIP() << "the rest passed; the bot's model, the obituary and the scoreboard (Tab) wait for the "
						"client game that draws them (it has no \"+scores\")";
}

// A spectator's mouse buttons: the left one chases the bot (once it has joined), the right one
// flies free again.
TEST_F( PlayGL, ASpectatorsMouseButtonsChaseTheBotAndFlyFreeAgain ) {
	StartProgram( { "+set", "name", "Tester", "+set", "g_numbots", "1", "+map", "halls" } );
	ASSERT_TRUE( FramesUntil( 40000, [] { return cls.state == CLSTATE_ACTIVE; } ) )
		<< "the client stopped in state " << cls.state;
	const unsigned int own = (unsigned int)cl.playernum + 1;
	const auto chasing = [own] {
		const snapshot_t *snap = Snapshot();
		return snap && snap->playerState.POVnum != own;
	};
	ASSERT_FALSE( chasing() ) << "a player enters flying free";
	// a click now and then until the bot is there to chase ("No one to chase" before)
	unsigned int frames = 0;
	EXPECT_TRUE( FramesUntil( 30000, chasing, [&frames] {
		if( frames % 60 == 0 )
			Button( true );
		else if( frames % 60 == 5 )
			Button( false );
		frames++;
	} ) ) << "the left button chases the bot";
	Button( false );
	FramesFor( 300 );
	Button( true, SDL_BUTTON_RIGHT );
	FramesFor( 60 );
	Button( false, SDL_BUTTON_RIGHT );
	EXPECT_TRUE( FramesUntil( 5000, [&chasing] { return !chasing(); } ) ) << "the right button flies free";
	EXPECT_EQ( Printed().find( "Unknown command" ), std::string::npos ) << Printed();
}

// The weapon keys a first start binds: with every weapon held (the cheat "give all"), the wheel
// steps to the next and the previous weapon held and a number key picks one.
TEST_F( PlayGL, TheWheelAndTheNumberKeysSwitchWeapons ) {
	StartProgram( { "+set", "name", "Tester", "+set", "sv_cheats", "1", "+set", "g_numbots", "0", "+map", "halls" } );
	ASSERT_TRUE( FramesUntil( 40000, [] { return cls.state == CLSTATE_ACTIVE; } ) )
		<< "the client stopped in state " << cls.state;
	Press( SDLK_ESCAPE );
	Press( SDLK_DOWN );
	Press( SDLK_RETURN, 13 );
	ASSERT_TRUE( FramesUntil( 10000, [] { return Stat( STAT_WEAPON ) == WEAP_GUNBLADE; } ) )
		<< "the player joined with the gunblade in hand, not " << Stat( STAT_WEAPON );
	Console( "cmd give all" );

	const struct {
		const char *what;
		std::function<void()> input;
		int weapon;
	} steps[] = {
		{ "the wheel down", [this] { Wheel( SDL_BUTTON_WHEELDOWN ); }, WEAP_MACHINEGUN },
		{ "5", [this] { Press( SDLK_5, '5' ); }, WEAP_ROCKETLAUNCHER },
		{ "the wheel up", [this] { Wheel( SDL_BUTTON_WHEELUP ); }, WEAP_GRENADELAUNCHER },
		{ "e", [this] { Press( SDLK_e, 'e' ); }, WEAP_ROCKETLAUNCHER },
		{ "8", [this] { Press( SDLK_8, '8' ); }, WEAP_ELECTROBOLT },
	};
	for( const auto &step : steps ) {
		SCOPED_TRACE( step.what );
		step.input();
		EXPECT_TRUE( FramesUntil( 5000, [&] { return Stat( STAT_WEAPON ) == step.weapon; } ) )
			<< "the weapon in hand is " << Stat( STAT_WEAPON ) << ", asked for " << Stat( 5 );
	}
	EXPECT_EQ( Printed().find( "Unknown command" ), std::string::npos ) << Printed();
}

// A listen server whose port another program holds plays on, and its own player is told on
// screen, over the match, that others cannot join and why.
TEST_F( PlayGL, AListenServerWhosePortIsTakenSaysSoOnScreen ) {
	const int port = testsupport::FreeUdpPort();
	const int held = socket( AF_INET, SOCK_DGRAM, 0 );
	sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_port = htons( (uint16_t)port );
	address.sin_addr.s_addr = htonl( INADDR_LOOPBACK );
	ASSERT_EQ( bind( held, (const sockaddr *)&address, sizeof( address ) ), 0 );
	StartProgram( { "+set", "sv_port", std::to_string( port ), "+set", "sv_ip6", "", "+set", "g_numbots", "0", "+map",
		"halls" } );
	EXPECT_TRUE( FramesUntil( 40000, [] { return cls.state == CLSTATE_ACTIVE; } ) )
		<< "the client stopped in state " << cls.state;
	FramesFor( 300 );
	const std::vector<RefPixel> screen = Screen();
	EXPECT_TRUE( TitleIs( screen, "Message" ) );
	EXPECT_TRUE( ShowsText( screen, "Others cannot join this game" ) );
	EXPECT_EQ( cls.key_dest, KEYDEST_MENU );
	close( held );
}

}  // namespace

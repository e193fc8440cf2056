// Call votes, the game's client commands with chat and flood protection, its server console
// commands with the IP filter, and the player commands. Included at the end of g_local.h.
#pragma once

// Mute bits of a client (connState.muted), set by the mute votes.
constexpr int MUTE_CHAT = 0x1;
constexpr int MUTE_VSAY = 0x2;

inline int G_Cmd_MatchState( void ) { return gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE]; }
inline bool G_Cmd_MatchFlag( int flag ) { return ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & flag ) != 0; }
// A timeout lasts three minutes; a timein ends it five seconds later; a timeout with less than
// ten seconds left may be called again and can no longer be ended early.
constexpr int64_t TIMEOUT_LENGTH = 180000;
constexpr int64_t TIMEOUT_ABOUT_TO_END = 10000;
constexpr int64_t TIMEIN_LENGTH = 5000;

// Announcer sound variants "01" and "02".
inline int G_Cmd_RandomVariant( void ) { return ( rand() & 1 ) + 1; }

//
// g_callvotes.cpp: the call-vote machinery
//
constexpr int MAX_CALLVOTE_ARGS = 256;
constexpr size_t MAX_CALLVOTE_NAME = 64;

struct callvote_t;
struct callvotedata_t {
	edict_t *caller;
	bool operatorcall;
	callvote_t *callvote;
	int argc;
	char *argv[MAX_CALLVOTE_ARGS];
	char *string;               // shown in place of the joined arguments
	void *data;
};

struct callvote_t {
	char *name;
	int expectedargs;           // -1 accepts any number
	bool ( *validate )( callvotedata_t *data, bool first );
	void ( *execute )( callvotedata_t *vote );
	const char *( *current )( void );
	void ( *extraHelp )( edict_t *ent );
	char *argument_format;
	char *help;
	callvote_t *next;
};

struct callvote_state_t {
	unsigned int timeout;       // game.realtime at which the vote fails
	callvotedata_t vote;
};

namespace gcvar {
extern cvar_t *g_vote_percent, *g_vote_electtime, *g_vote_allowed;
}  // namespace gcvar

void G_CallVotes_Init( void );
void G_FreeCallvotes( void );
void G_CallVotes_Reset( void );
void G_CallVotes_Think( void );
callvote_t *G_RegisterCallvote( const char *name );
void G_RegisterGametypeScriptCallvote( const char *name, const char *argsFormat, const char *help );
void G_CallVote_Cmd( edict_t *ent );
void G_CallVotes_CmdVote( edict_t *ent );
void G_OperatorVote_Cmd( edict_t *ent );
void G_CallVote( edict_t *ent, bool isopcall );
void G_CallVotes_CheckState( void );
const char *G_CallVotes_String( const callvotedata_t *vote );
const char *G_CallVotes_ArgsToString( const callvotedata_t *vote );
void G_CallVotes_PrintUsagesToPlayer( edict_t *ent );
void G_CallVotes_PrintHelpToPlayer( edict_t *ent, callvote_t *callvote );
bool G_VoteFromScriptValidate( callvotedata_t *vote, bool first );
void G_VoteFromScriptPassed( callvotedata_t *vote );
// The running vote (tests look at it).
const callvote_state_t &G_CallVotes_State( void );
int G_CallVotes_ClientVote( int playerNum );
// The script's argument text of a script vote: the name and each argument in double quotes,
// with quotes and backslashes inside them escaped.
size_t G_CallVotes_ScriptArgs( const callvotedata_t *vote, char *out, size_t size );

//
// g_callvotes_builtin.cpp: the built-in votes, registered in their order
//
void G_CallVotes_RegisterBuiltins( void );

//
// g_commands.cpp: the client command table and its dispatch, chat and flood protection
//
struct gamecommand_t {
	char name[64];
	void ( *handler )( edict_t *ent );
};
void G_InitGameCommands( void );
void G_AddCommand( const char *name, void ( *handler )( edict_t *ent ) );
void G_PrecacheGameCommands( void );
void ClientCommand( edict_t *ent );
bool CheckFlood( edict_t *ent, bool teamonly );
void Cmd_Say_f( edict_t *ent, bool arg0, bool checkflood );
void G_BOTvsay_f( edict_t *ent, const char *msg, bool teamonly );
const gamecommand_t *G_GameCommand( int index );

//
// g_commands_player.cpp: timeouts, coin toss, operator login, information, cheats, positions
//
void Cmd_Position_f( edict_t *ent );
void Cmd_Players_f( edict_t *ent );
void Cmd_Spectators_f( edict_t *ent );
void Cmd_ShowStats_f( edict_t *ent );
void Cmd_Score_f( edict_t *ent );
void Cmd_God_f( edict_t *ent );
void Cmd_Noclip_f( edict_t *ent );
void Cmd_Use_f( edict_t *ent );
void Cmd_Give_f( edict_t *ent );
void Cmd_Kill_f( edict_t *ent );
void Cmd_PutAway_f( edict_t *ent );
void Cmd_Timeout_f( edict_t *ent );
void Cmd_Timein_f( edict_t *ent );
void Cmd_CoinToss_f( edict_t *ent );
void Cmd_Whois_f( edict_t *ent );
void Cmd_GameOperator_f( edict_t *ent );
void Cmd_Awards_f( edict_t *ent );
const char *G_StatsMessage( edict_t *ent );
bool G_Teleport( edict_t *ent, const vec3_t origin, const vec3_t angles );
// Wrong operator passwords in a row before a client must wait, and how long.
constexpr int OPERATOR_FREE_ATTEMPTS = 3;
constexpr int64_t OPERATOR_RETRY_DELAY = 2000;

//
// g_svcmds.cpp and g_ipfilter.cpp: the server console commands and the IP filter
//
constexpr int MAX_IPFILTERS = 1024;
// One filter: an IPv4 filter matches bytes whose mask byte is 255; an IPv6 filter matches the
// first `prefix` bits. An address of one family never matches a filter of the other.
struct ipfilter_t {
	bool ipv6;
	uint8_t mask[16];
	uint8_t compare[16];
	int prefix;                 // IPv6 only
	bool free;
	unsigned int timeout;       // server time in ms; 0 for a permanent filter
};
void G_AddServerCommands( void );
void G_RemoveCommands( void );
bool SV_FilterPacket( const char *from );
void SV_ReadIPList( void );
void SV_WriteIPList( void );
bool StringToFilter( const char *s, ipfilter_t *f );
int G_NumIPFilters( void );
const ipfilter_t *G_IPFilter( int index );
void G_ClearIPFilters( void );
void Cmd_AddIP_f( void );
void Cmd_RemoveIP_f( void );
void Cmd_ListIP_f( void );
// A plain address text (IPv4 dotted quad or IPv6, without port) of the engine's record, or
// null when the record holds anything else.
const char *G_PlainAddress( const char *recorded, char *out, size_t size );

//
// Services of the level, scripts, bots and items that the commands call
//
void G_RestartLevel( void );
bool G_asCallGameCommandScript( game_client_t *client, const char *cmd, const char *args, int argc );
void G_asDumpAPI_f( void );
void Cmd_ShowPLinks_f( edict_t *ent );
void Cmd_deleteClosestNode_f( edict_t *ent );
void AI_Cheat_NoTarget( edict_t *ent );
void AIDebug_ToogleBotDebug( void );
void AITools_InitEditnodes( void );
void AITools_InitMakenodes( void );
void Cmd_SaveNodes_f( void );
void AITools_AddNode_Cmd( void );
void AITools_AddBotRoamNode_Cmd( void );
void G_UseItem( edict_t *ent, const itemdef_t *item );

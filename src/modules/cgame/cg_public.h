// The tables exchanged between the client and the client game module, shared by the client's
// bridge and our module layer so that both sides are built from one definition.
#pragma once

#include "qcommon/qcommon.h"
#include "qcommon/collision/collision.h"
#include "qcommon/net/snap.h"
#include "ref_gl/r_public.h"

// Defines the binary contract between the client and the client game module as two structs made
// only of pointers. The client calls the entry function with its import table and gets back a
// pointer to the module's export table; after that, calls go both ways through those slots. Both
// sides find a function by its position alone, so inserting, removing or swapping a slot changes
// the meaning of those after it unless both are rebuilt together. The import table does not
// outlive the entry call, so the module must copy its contents rather than keep the pointer.
constexpr int CGAME_API_VERSION = 61;
#define CGAME_MODULE_NAME "cgame"
#define CGAME_ENTRY_NAME "GetCGameAPI"

// Declaring the names is enough here because the tables pass fonts and sounds only by pointer; the
// module never needs their size or members.
struct mufont_t;
struct sfx_s;  // a sound, by handle of the sound module

// Engine services, 111 slots in this order; the table lives only during the entry call.
struct cgame_imports_t {
	// The slot has no variable arguments, so the text must be complete before the call. Sys_Error
	// does the same for CG_Error: it formats into a local buffer first and passes the result on.
	void ( *Error )( const char *msg );
	void ( *Print )( const char *msg );
	void ( *PrintToLog )( const char *msg );

	dynvar_t *( *Dynvar_Create )( const char *name, bool console, dynvar_getter_f getter, dynvar_setter_f setter );
	void ( *Dynvar_Destroy )( dynvar_t *dynvar );
	dynvar_t *( *Dynvar_Lookup )( const char *name );
	const char *( *Dynvar_GetName )( const dynvar_t *dynvar );
	dynvar_get_status_t ( *Dynvar_GetValue )( dynvar_t *dynvar, void **value );
	dynvar_set_status_t ( *Dynvar_SetValue )( dynvar_t *dynvar, void *value );
	void ( *Dynvar_AddListener )( dynvar_t *dynvar, dynvar_listener_f listener );
	void ( *Dynvar_RemoveListener )( dynvar_t *dynvar, dynvar_listener_f listener );

	cvar_t *( *Cvar_Get )( const char *name, const char *value, cvar_flag_t flags );
	cvar_t *( *Cvar_Set )( const char *name, const char *value );
	void ( *Cvar_SetValue )( const char *name, float value );
	cvar_t *( *Cvar_ForceSet )( const char *name, const char *value );
	float ( *Cvar_Value )( const char *name );
	const char *( *Cvar_String )( const char *name );

	void ( *Cmd_TokenizeString )( const char *text );
	int ( *Cmd_Argc )( void );
	const char *( *Cmd_Argv )( int arg );
	const char *( *Cmd_Args )( void );
	void ( *Cmd_AddCommand )( const char *name, xcommand_t cmd );
	void ( *Cmd_RemoveCommand )( const char *cmd_name );
	// Text handed over here needs its own line end: CG_SpectatorInput appends "cmd chasenext\n"
	// with EXEC_APPEND, and without the newline the next text appended would run on in the same
	// command.
	void ( *Cbuf_ExecuteText )( int exec_when, const char *text );
	void ( *Cbuf_Execute )( void );
	void ( *Cmd_SetCompletionFunc )( const char *cmd_name, xcompletionf_t completion_func );

	int ( *FS_FOpenFile )( const char *filename, int *filenum, int mode );
	int ( *FS_Read )( void *buffer, size_t len, int file );
	int ( *FS_Write )( const void *buffer, size_t len, int file );
	int ( *FS_Print )( int file, const char *msg );
	int ( *FS_Tell )( int file );
	int ( *FS_Seek )( int file, int offset, int whence );
	int ( *FS_Eof )( int file );
	int ( *FS_Flush )( int file );
	void ( *FS_FCloseFile )( int file );
	bool ( *FS_RemoveFile )( const char *filename );
	int ( *FS_GetFileList )( const char *dir, const char *extension, char *buf, size_t bufsize, int start, int end );
	const char *( *FS_FirstExtension )( const char *filename, const char *extensions[], int num_extensions );
	bool ( *FS_IsPureFile )( const char *filename );
	bool ( *FS_MoveFile )( const char *src, const char *dst );
	bool ( *FS_IsUrl )( const char *url );
	time_t ( *FS_BaseFileMTime )( const char *filename );
	bool ( *FS_RemoveDirectory )( const char *dirname );

	const char *( *Key_GetBindingBuf )( int binding );
	const char *( *Key_KeynumToString )( int keynum );

	// Fills the caller's buffer, with size as its full capacity. CG_TeamTitle starts with an empty
	// buffer and falls back to the default team name if it is still empty afterwards.
	void ( *GetConfigString )( int i, char *str, int size );
	unsigned int ( *Milliseconds )( void );
	bool ( *DownloadRequest )( const char *filename, bool requestpak );
	uint32_t ( *Com_MD5Digest32 )( const uint8_t *data, size_t len );
	uint32_t ( *Com_SuperFastHash )( const uint8_t *data, size_t len, uint32_t hash );

	// Here frame is a command number, not a rendered frame. CG_SpectatorInput reads each finished
	// command in turn so that a short press between two views is not lost, but after a gap of
	// CG_CMD_BACKUP or more it takes only the newest.
	void ( *NET_GetUserCmd )( int frame, usercmd_t *cmd );
	// Gives the number of the command still being filled, so the newest finished one is one less.
	// If it returns 43 and command 40 was the last one looked at, CG_SpectatorInput reads 41 and
	// 42.
	int ( *NET_GetCurrentUserCmdNum )( void );
	void ( *NET_GetCurrentState )( int *incomingAcknowledged, int *outgoingSequence, int *outgoingSent );
	// CG_RenderView calls this before it reads the spectator's buttons, predicts movement and sets
	// up the view.
	void ( *RefreshMouseAngles )( void );

	void ( *R_UpdateScreen )( void );
	int ( *R_GetClippedFragments )( const vec3_t origin, float radius, const vec3_t axis[3], int maxfverts,
		vec3_t *fverts, int maxfragments, fragment_t *fragments );
	// Starts the scene for a frame: CG_RenderView clears first, then adds entities, effects, the
	// view weapon and light styles, and only then renders. Anything added before the clear would
	// be lost.
	void ( *R_ClearScene )( void );
	void ( *R_AddEntityToScene )( const entity_t *ent );
	void ( *R_AddLightToScene )( const vec3_t org, float intensity, float r, float g, float b,
		const shader_s *shader );
	void ( *R_AddPolyToScene )( const poly_t *poly );
	// Brightness is a factor, not limited to 1. CG_AddLightStyles sends the same value for all
	// three colours: 'a' gives 0, 'm' gives 12 / 12 = 1 and 'z' gives 25 / 12, about 2.08.
	void ( *R_AddLightStyleToScene )( int style, float r, float g, float b );
	// The refdef must be filled beforehand, as CG_SetupView does. Its areabits refer to the
	// current snapshot's data, so that snapshot has to stay valid through the call.
	void ( *R_RenderScene )( const refdef_t *fd );
	const char *( *R_SpeedsMessage )( char *out, size_t size );
	void ( *R_RegisterWorldModel )( const char *name );
	void ( *R_ModelBounds )( const model_t *mod, vec3_t mins, vec3_t maxs );
	void ( *R_ModelFrameBounds )( const model_t *mod, int frame, vec3_t mins, vec3_t maxs );
	model_t *( *R_RegisterModel )( const char *name );
	shader_t *( *R_RegisterPic )( const char *name );
	shader_t *( *R_RegisterRawPic )( const char *name, int width, int height, uint8_t *data );
	shader_t *( *R_RegisterLevelshot )( const char *name, shader_t *defaultShader, bool *usedDefault );
	shader_t *( *R_RegisterSkin )( const char *name );
	skinfile_t *( *R_RegisterSkinFile )( const char *name );
	// Holds slot 72, counted from 0, so that R_LerpTag stays at 73 and the later functions keep
	// their places. It must not be removed or called.
	void *unused72;  // no engine function
	bool ( *R_LerpTag )( orientation_t *orient, const model_t *mod, int oldframe, int frame, float lerpfrac,
		const char *name );
	void ( *R_SetCustomColor )( int num, int r, int g, int b );
	void ( *R_LightForOrigin )( const vec3_t origin, vec3_t dir, vec4_t ambient, vec4_t diffuse, float radius );
	// The rectangle is in screen pixels, while s1, t1, s2, t2 choose the part of the image: 0, 0,
	// 1, 1 is the whole. CG_DrawPanel gets a plain translucent box by tinting the white image with
	// black and an alpha.
	void ( *R_DrawStretchPic )( int x, int y, int w, int h, float s1, float t1, float s2, float t2,
		const float *color, const shader_s *shader );
	void ( *R_DrawStretchPoly )( const poly_s *poly, float x_offset, float y_offset );
	void ( *R_DrawRotatedStretchPic )( int x, int y, int w, int h, float s1, float t1, float s2, float t2,
		float angle, const float *color, const shader_s *shader );
	void ( *R_SetScissorRegion )( int x, int y, int w, int h );
	void ( *R_GetShaderDimensions )( const shader_t *shader, int *width, int *height, int *depth );
	void ( *R_TransformVectorToScreen )( const refdef_t *rd, const vec3_t in, vec2_t out );
	int ( *R_SkeletalGetNumBones )( const model_t *mod, int *numFrames );
	int ( *R_SkeletalGetBoneInfo )( const model_t *mod, int bone, char *name, size_t nameSize, int *flags );
	void ( *R_SkeletalGetBonePose )( const model_t *mod, int bone, int frame, bonepose_t bonepose );
	void ( *VID_FlashWindow )( int count );

	int ( *CM_NumInlineModels )( void );
	cmodel_t *( *CM_InlineModel )( int num );
	cmodel_t *( *CM_ModelForBBox )( const vec3_t mins, const vec3_t maxs );
	cmodel_t *( *CM_OctagonModelForBBox )( const vec3_t mins, const vec3_t maxs );
	void ( *CM_TransformedBoxTrace )( trace_t *tr, const vec3_t start, const vec3_t end, const vec3_t mins,
		const vec3_t maxs, cmodel_t *cmodel, int brushmask, const vec3_t origin, const vec3_t angles );
	// The result is a set of content bits to test with a mask. CG_SetupView passes null for the
	// model, origin and angles, and checks the eye against MASK_WATER.
	int ( *CM_TransformedPointContents )( const vec3_t p, cmodel_t *cmodel, const vec3_t origin,
		const vec3_t angles );
	void ( *CM_RoundUpToHullSize )( vec3_t mins, vec3_t maxs, cmodel_t *cmodel );
	void ( *CM_InlineModelBounds )( cmodel_t *cmodel, vec3_t mins, vec3_t maxs );

	sfx_s *( *S_RegisterSound )( const char *name );
	void ( *S_StartFixedSound )( sfx_s *sfx, const vec3_t origin, int channel, float fvol, float attenuation );
	void ( *S_StartRelativeSound )( sfx_s *sfx, int entnum, int channel, float fvol, float attenuation );
	void ( *S_StartGlobalSound )( sfx_s *sfx, int channel, float fvol );
	void ( *S_Update )( const vec3_t origin, const vec3_t velocity, const vec3_t forward, const vec3_t right,
		const vec3_t up, const char *identity );
	void ( *S_AddLoopSound )( sfx_s *sfx, int entnum, float fvol, float attenuation );
	void ( *S_StartBackgroundTrack )( const char *intro, const char *loop );
	void ( *S_StopBackgroundTrack )( void );

	mufont_t *( *SCR_RegisterFont )( const char *name );
	// The align value says which point of the text x and y name: the scoreboard passes half the
	// screen width with CG_ALIGN_CENTER_TOP to centre its title.
	void ( *SCR_DrawString )( int x, int y, int align, const char *str, mufont_t *font, const float *color );
	size_t ( *SCR_DrawStringWidth )( int x, int y, int align, const char *str, size_t maxwidth, mufont_t *font,
		const float *color );
	// The limits are screen coordinates, not a width and height. For a name cell at x 100 that is
	// 200 wide, CG_DrawCell passes 100 as xmin and 100 + 200 - 4 = 296 as xmax, leaving a gap
	// before the next column.
	void ( *SCR_DrawClampString )( int x, int y, const char *str, int xmin, int ymin, int xmax, int ymax,
		mufont_t *font, const float *color );
	size_t ( *SCR_strHeight )( mufont_t *font );
	size_t ( *SCR_strWidth )( const char *str, mufont_t *font, size_t maxlen );
	size_t ( *SCR_StrlenForWidth )( const char *str, mufont_t *font, size_t maxwidth );

	void *( *MemAlloc )( size_t size, const char *filename, int fileline );
	void ( *MemFree )( void *data, const char *filename, int fileline );
};
// Catches a slot added or dropped by mistake, but not two slots swapped or a changed signature,
// since the size stays the same.
static_assert( sizeof( cgame_imports_t ) == 111 * sizeof( void * ), "the client game import table has 111 slots" );

// The module's services, 11 slots in this order.
struct cgame_exports_t {
	int ( *API )( void );
	void ( *Init )( const char *serverName, unsigned int playerNum, int vidWidth, int vidHeight, bool demoplaying,
		const char *demoName, bool pure, unsigned int snapFrameTime, int protocol, int sharedSeed );
	void ( *Reset )( void );
	void ( *Shutdown )( void );
	void ( *ConfigString )( int number, const char *value );
	void ( *EscapeKey )( void );
	void ( *GetEntitySpatilization )( int entNum, vec3_t origin, vec3_t velocity );
	float ( *SetSensitivityScale )( const float sens );
	void *unused8;  // never called by the engine
	// The two clocks serve different ends in CG_RenderView: realTime measures how long snapshots
	// have been missing, while serverTime places the scene between two snapshots. With snapshots
	// at 1000 and 1050, a drawn time of 1025 gives a fraction of 0.5.
	void ( *RenderView )( float frameTime, float realFrameTime, int realTime, unsigned int serverTime,
		float stereo_separation, unsigned int extrapolationTime );
	void ( *NewSnapshot )( snapshot_t *newSnapshot, snapshot_t *previousSnapshot );
};
static_assert( sizeof( cgame_exports_t ) == 11 * sizeof( void * ), "the client game export table has 11 slots" );

// The returned table is used after the entry function ends, so it needs static storage in the
// module; a local one would be gone by the first call.
typedef cgame_exports_t *( *cgame_entry_t )( cgame_imports_t *imports );

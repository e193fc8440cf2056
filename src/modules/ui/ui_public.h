// The tables exchanged between the client and the user-interface module, shared by the client's
// bridge and our module layer so that both sides are built from one definition.
#pragma once

#include "qcommon/qcommon.h"
#include "qcommon/net/asyncstream.h"
#include "client/client.h"
#include "ref_gl/r_public.h"

// The number belongs to this exact layout. The static_asserts below compare sizes, so they catch
// an added or dropped slot but not two swapped slots or a changed signature; such an edit needs
// both sides rebuilt together.
constexpr int UI_API_VERSION = 38;
#define UI_MODULE_NAME "ui"
// The entry's name as text, for finding it in a loaded module. The pointer found must be used as a
// ui_entry_t, declared at the end of this header.
#define UI_ENTRY_NAME "GetUIAPI"

// Declarations are enough here because the tables pass these types by pointer. The module can hold
// such a pointer and hand it back to the engine, but it cannot read a field or create one itself.
struct mufont_t;
struct sfx_s;
struct irc_chat_history_node_s;

// Download kinds the connect screen shows.
enum { DOWNLOADTYPE_NONE = 0, DOWNLOADTYPE_SERVER = 1, DOWNLOADTYPE_WEB = 2 };

// Engine services, 119 slots in this order; the table lives only during the entry call.
struct ui_imports_t {
	// Error and Print take one finished string with no arguments after it, so numbers have to be
	// formatted into the text before the call.
	void ( *Error )( const char *msg );
	void ( *Print )( const char *msg );

	dynvar_t *( *Dynvar_Create )( const char *name, bool console, dynvar_getter_f getter, dynvar_setter_f setter );
	void ( *Dynvar_Destroy )( dynvar_t *dynvar );
	dynvar_t *( *Dynvar_Lookup )( const char *name );
	const char *( *Dynvar_GetName )( const dynvar_t *dynvar );
	// The value crosses as an untyped pointer, so reader and owner must agree on the real type
	// beforehand. Check the returned status before using what was written to value.
	dynvar_get_status_t ( *Dynvar_GetValue )( dynvar_t *dynvar, void **value );
	dynvar_set_status_t ( *Dynvar_SetValue )( dynvar_t *dynvar, void *value );
	void ( *Dynvar_AddListener )( dynvar_t *dynvar, dynvar_listener_f listener );
	// A listener has no handle: it is identified by its function pointer, so pass the same
	// function that was given to Dynvar_AddListener.
	void ( *Dynvar_RemoveListener )( dynvar_t *dynvar, dynvar_listener_f listener );

	cvar_t *( *Cvar_Get )( const char *name, const char *value, cvar_flag_t flags );
	cvar_t *( *Cvar_Set )( const char *name, const char *value );
	cvar_t *( *Cvar_ForceSet )( const char *name, const char *value );
	void ( *Cvar_SetValue )( const char *name, float value );
	float ( *Cvar_Value )( const char *name );
	// The servers page tests the first character of this result directly, so the slot has to
	// answer with a string, empty when there is nothing, and not with null. The text is const;
	// that page copies it before cutting it into host names.
	const char *( *Cvar_String )( const char *name );

	int ( *Cmd_Argc )( void );
	const char *( *Cmd_Argv )( int arg );
	const char *( *Cmd_Args )( void );
	void ( *Cmd_AddCommand )( const char *name, xcommand_t cmd );
	void ( *Cmd_RemoveCommand )( const char *cmd_name );
	void ( *Cbuf_ExecuteText )( int exec_when, const char *text );
	void ( *Cbuf_Execute )( void );
	void ( *Cmd_SetCompletionFunc )( const char *cmd_name, xcompletionf_t completion_func );

	// A scene is built up over several calls: clear it, add entities, lights and polygons, then
	// render it with a refdef. Skipping the clear would leave whatever was added before in the
	// next picture.
	void ( *R_ClearScene )( void );
	void ( *R_AddEntityToScene )( const entity_t *ent );
	void ( *R_AddLightToScene )( const vec3_t org, float intensity, float r, float g, float b,
		const shader_s *shader );
	void ( *R_AddPolyToScene )( const poly_t *poly );
	void ( *R_RenderScene )( const refdef_t *fd );
	void ( *R_EndFrame )( void );
	void ( *R_RegisterWorldModel )( const char *name );
	void ( *R_ModelBounds )( const model_t *mod, vec3_t mins, vec3_t maxs );
	void ( *R_ModelFrameBounds )( const model_t *mod, int frame, vec3_t mins, vec3_t maxs );
	model_t *( *R_RegisterModel )( const char *name );
	shader_t *( *R_RegisterSkin )( const char *name );
	shader_t *( *R_RegisterPic )( const char *name );
	shader_t *( *R_RegisterRawPic )( const char *name, int width, int height, uint8_t *data );
	// The returned shader may be the caller's own defaultShader, so the pointer alone does not
	// tell whether a levelshot was found; usedDefault carries that answer.
	shader_t *( *R_RegisterLevelshot )( const char *name, shader_t *defaultShader, bool *usedDefault );
	skinfile_t *( *R_RegisterSkinFile )( const char *name );
	shader_t *( *R_RegisterVideo )( const char *name );
	bool ( *R_LerpTag )( orientation_t *orient, const model_t *mod, int oldframe, int frame, float lerpfrac,
		const char *name );
	// The s and t pairs are texture coordinates as fractions of the picture: 0, 0 to 1, 1 draws
	// the whole of it, while 0, 0 to 0.5, 1 stretches its left half over the same w by h
	// rectangle.
	void ( *R_DrawStretchPic )( int x, int y, int w, int h, float s1, float t1, float s2, float t2,
		const float *color, const shader_s *shader );
	void ( *R_DrawStretchPoly )( const poly_s *poly, float x_offset, float y_offset );
	void ( *R_DrawRotatedStretchPic )( int x, int y, int w, int h, float s1, float t1, float s2, float t2,
		float angle, const float *color, const shader_s *shader );
	void ( *R_SetScissorRegion )( int x, int y, int w, int h );
	void ( *R_GetShaderDimensions )( const shader_t *shader, int *width, int *height, int *depth );
	void ( *R_TransformVectorToScreen )( const refdef_t *rd, const vec3_t in, vec2_t out );
	// Ask for the bone count first: it bounds the bone index for the two calls below, and
	// numFrames bounds the frame passed to R_SkeletalGetBonePose.
	int ( *R_SkeletalGetNumBones )( const model_t *mod, int *numFrames );
	int ( *R_SkeletalGetBoneInfo )( const model_t *mod, int bone, char *name, size_t nameSize, int *flags );
	void ( *R_SkeletalGetBonePose )( const model_t *mod, int bone, int frame, bonepose_t bonepose );

	sfx_s *( *S_RegisterSound )( const char *name );
	void ( *S_StartLocalSound )( const char *name );
	void ( *S_StartBackgroundTrack )( const char *intro, const char *loop );
	void ( *S_StopBackgroundTrack )( void );

	mufont_t *( *SCR_RegisterFont )( const char *name );
	void ( *SCR_DrawString )( int x, int y, int align, const char *str, mufont_t *font, const float *color );
	size_t ( *SCR_DrawStringWidth )( int x, int y, int align, const char *str, size_t maxwidth, mufont_t *font,
		const float *color );
	void ( *SCR_DrawClampString )( int x, int y, const char *str, int xmin, int ymin, int xmax, int ymax,
		mufont_t *font, const float *color );
	size_t ( *SCR_strHeight )( mufont_t *font );
	// This and SCR_StrlenForWidth work in opposite directions: here a limit on length goes in and
	// a width comes out, there a limit on width goes in and a length comes out, which is what
	// cutting a text to fit a column needs.
	size_t ( *SCR_strWidth )( const char *str, mufont_t *font, size_t maxlen );
	size_t ( *SCR_StrlenForWidth )( const char *str, mufont_t *font, size_t maxwidth );

	void ( *CL_Quit )( void );
	void ( *CL_SetKeyDest )( keydest_t key_dest );
	void ( *CL_ResetServerCount )( void );
	// The text belongs to the engine's allocator: give it back through CL_FreeClipboardData, not
	// with free or MemFree.
	char *( *CL_GetClipboardData )( bool primary );
	void ( *CL_FreeClipboardData )( char *data );
	void ( *CL_OpenURLInBrowser )( const char *url );
	size_t ( *CL_ReadDemoMetaData )( const char *demo, char *meta_data, size_t meta_data_size );

	const char *( *Key_GetBindingBuf )( int binding );
	void ( *Key_ClearStates )( void );
	const char *( *Key_KeynumToString )( int keynum );
	int ( *Key_StringToKeynum )( const char *s );
	void ( *Key_SetBinding )( int keynum, const char *binding );
	bool ( *Key_IsDown )( int keynum );

	bool ( *VID_GetModeInfo )( int *width, int *height, bool *wideScreen, int mode );
	void ( *VID_FlashWindow )( int count );

	void ( *GetConfigString )( int i, char *str, int size );
	// The counter is unsigned, so compare times by subtracting, as the servers page does with its
	// ping retry. A difference stays right when the counter wraps, while comparing two absolute
	// times does not.
	unsigned int ( *Milliseconds )( void );
	uint64_t ( *Microseconds )( void );
	uint32_t ( *Com_MD5Digest32 )( const uint8_t *data, size_t len );
	// The last argument is a starting hash, so data in several pieces can be hashed by passing the
	// result for one piece into the call for the next.
	uint32_t ( *Com_SuperFastHash )( const uint8_t *data, size_t len, uint32_t hash );

	// The handle comes back through filenum and is what the other file calls take as file. An
	// opened file has to be given to FS_FCloseFile on the error paths too.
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
	int ( *FS_GetGameDirectoryList )( char *buf, size_t bufsize );
	const char *( *FS_FirstExtension )( const char *filename, const char *extensions[], int num_extensions );
	bool ( *FS_MoveFile )( const char *src, const char *dst );
	bool ( *FS_IsUrl )( const char *url );
	time_t ( *FS_FileMTime )( const char *filename );
	bool ( *FS_RemoveDirectory )( const char *dirname );

	const char *( *ML_GetFilename )( const char *fullname );
	const char *( *ML_GetFullname )( const char *filename );
	size_t ( *ML_GetMapByNum )( int num, char *out, size_t size );

	bool ( *MM_Login )( const char *user, const char *password );
	bool ( *MM_Logout )( bool force );
	int ( *MM_GetLoginState )( void );
	int ( *MM_GetLastErrorMessage )( char *buffer, size_t buffer_size );
	int ( *MM_GetProfileURL )( char *buffer, size_t buffer_size, bool rml );
	int ( *MM_GetBaseWebURL )( char *buffer, size_t buffer_size );

	// The file name and line describe the place of the call, so a wrapper should pass on its
	// caller's position and not its own. Memory from here goes back through MemFree.
	void *( *MemAlloc )( size_t size, const char *filename, int fileline );
	void ( *MemFree )( void *data, const char *filename, int fileline );

	// Gives the script library's table, whose slots are laid out in angel_api.h. Slots named
	// unused there are null when Vx_FillAngelExports has filled the table, so they must not be
	// called.
	angel_exports_t *( *asGetAngelExport )( void );

	void ( *AsyncStream_UrlEncode )( const char *src, char *dst, size_t size );
	size_t ( *AsyncStream_UrlDecode )( const char *src, char *dst, size_t size );
	// The answer arrives through the two callbacks and not through the return value. Whatever
	// privatep points to must therefore stay alive until done_cb has run; a local variable of the
	// calling function will not do.
	int ( *AsyncStream_PerformRequest )( const char *url, const char *method, const char *data, int timeout,
		async_stream_read_cb_t read_cb, async_stream_done_cb_t done_cb, void *privatep );

	size_t ( *Irc_HistorySize )( void );
	size_t ( *Irc_HistoryTotalSize )( void );
	// Nodes are opaque: start at the head, step with the next and previous calls, and get the text
	// through Irc_GetHistoryNodeLine.
	const irc_chat_history_node_s *( *Irc_GetHistoryHeadNode )( void );
	const irc_chat_history_node_s *( *Irc_GetNextHistoryNode )( const irc_chat_history_node_s *node );
	const irc_chat_history_node_s *( *Irc_GetPrevHistoryNode )( const irc_chat_history_node_s *node );
	const char *( *Irc_GetHistoryNodeLine )( const irc_chat_history_node_s *node );
};
// The slots are found by position, so one more or one fewer shifts those after it and calls would
// land in the wrong function. This stops the build on a wrong count; on a 64-bit target the
// expected size is 952 bytes.
static_assert( sizeof( ui_imports_t ) == 119 * sizeof( void * ), "the user-interface import table has 119 slots" );

// The module's services, 11 slots in this order.
struct ui_exports_t {
	int ( *API )( void );
	void ( *Init )( int vidWidth, int vidHeight, int protocol, int sharedSeed, bool demoPlaying,
		const char *demoName );
	void ( *Shutdown )( void );
	void ( *Refresh )( unsigned int time, int clientState, int serverState, bool demoPaused,
		unsigned int demoTime, bool backGround, bool showCursor );
	// downloadType takes one of the DOWNLOADTYPE_ values above; it is a plain int here, so the
	// compiler does not check it.
	void ( *UpdateConnectScreen )( const char *serverName, const char *rejectmessage, int downloadType,
		const char *downloadfilename, float downloadPercent, int downloadSpeed, int connectCount,
		bool backGround );
	void ( *Keydown )( int key );
	void ( *Keyup )( int key );
	// Typed text arrives here as characters, while Keydown and Keyup carry key numbers. One press
	// may give both, so a text field should take its letters from one of the two.
	void ( *CharEvent )( wchar_t key );
	void ( *MouseMove )( int dx, int dy );
	void ( *ForceMenuOff )( void );
	// UI_AddToServerList has this signature. It drops a null address or one longer than 47
	// characters, reads a null info as empty text, and updates the existing row when the address
	// is already listed, ignoring case.
	void ( *AddToServerList )( const char *adr, const char *info );
};
static_assert( sizeof( ui_exports_t ) == 11 * sizeof( void * ), "the user-interface export table has 11 slots" );

// The import table is gone once this call returns, so the callee must copy the whole struct and
// not keep the pointer.
typedef ui_exports_t *( *ui_entry_t )( ui_imports_t *imports );

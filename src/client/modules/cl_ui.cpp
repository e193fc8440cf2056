// The user-interface module bridge: loading the module with a fresh import table, its request
// stream, the connect screen's figures and one wrapper per export.
#include "client/cl_local.h"
#include "client/modules/cl_modules_local.h"
#include "modules/ui/ui_public.h"

// Export table of the loaded interface, null while there is none. The wrappers test it, and
// CL_UIModule_Shutdown uses it to tell whether there is anything to undo.
static ui_exports_t *uie;
static gamelib_t *module_handle;
// Holds the module's allocations and those of its request stream, so the stream has to end before
// this pool is freed.
static mempool_t *ui_mempool;
// Exists from just before the module's Init until just before its Shutdown.
static async_stream_module_t *ui_async_stream;

void *CL_UIModule_MemAlloc( size_t size, const char *filename, int fileline ) {
	return _Mem_Alloc( ui_mempool, size, MEMPOOL_USERINTERFACE, 0, filename, fileline );
}

void CL_UIModule_MemFree( void *data, const char *filename, int fileline ) {
	_Mem_Free( data, MEMPOOL_USERINTERFACE, 0, filename, fileline );
}

// An error raised by the interface is fatal, whereas a failure to load it only drops.
void CL_UIModule_Error( const char *msg ) {
	Com_Error( ERR_FATAL, "%s", msg );
}

void CL_UIModule_Print( const char *msg ) {
	Com_Printf( "%s", msg );
}

void CL_UIModule_R_RegisterWorldModel( const char *name ) {
	R_RegisterWorldModel( name, nullptr );
}

// Valid indices run from 0 to MAX_CONFIGSTRINGS - 1. The copy below relies on Com_Error not
// returning. A string longer than the buffer is cut to size - 1 characters and still terminated.
void CL_UIModule_GetConfigString( int i, char *str, int size ) {
	if( i < 0 || i >= MAX_CONFIGSTRINGS )
		Com_Error( ERR_DROP, "CL_UIModule_GetConfigString: i > MAX_CONFIGSTRINGS" );
	if( !str || size <= 0 )
		Com_Error( ERR_DROP, "CL_UIModule_GetConfigString: NULL string" );
	Q_strncpyz( str, cl.configstrings[i], (size_t)size );
}

// Binds the module's requests to its own stream, so that they can all be ended together at
// shutdown. The module may call this from its Init on, but not from its entry function or API(),
// where the stream does not exist yet.
int CL_UIModule_AsyncStream_PerformRequest( const char *url, const char *method, const char *data, int timeout,
	async_stream_read_cb_t read_cb, async_stream_done_cb_t done_cb, void *privatep ) {
	assert( ui_async_stream );
	return AsyncStream_PerformRequest( ui_async_stream, url, method, data, nullptr, timeout, 0, read_cb, done_cb,
		privatep );
}

// Takes its memory through the interface's allocator, so ui_mempool must be there first.
static void CL_UIModule_AsyncStream_Init( void ) {
	ui_async_stream = AsyncStream_InitModule( "UI", CL_UIModule_MemAlloc, CL_UIModule_MemFree );
}

// Every request still in flight ends through its done callback (status -2) here.
static void CL_UIModule_AsyncStream_Shutdown( void ) {
	if( ui_async_stream ) {
		AsyncStream_ShutdownModule( ui_async_stream );
		// Cleared so that a second call does nothing and a late request meets the assert instead
		// of a dead stream.
		ui_async_stream = nullptr;
	}
}

// Entries not assigned below stay null. The sound entries are the bridge's wrappers, not the sound
// module's own functions, so they stay valid when sound alone is restarted and do nothing harmful
// when there is no sound module.
static void CL_UIModule_FillImports( ui_imports_t *import ) {
	memset( import, 0, sizeof( *import ) );
	import->Error = CL_UIModule_Error;
	import->Print = CL_UIModule_Print;

	import->Dynvar_Create = Dynvar_Create;
	import->Dynvar_Destroy = Dynvar_Destroy;
	import->Dynvar_Lookup = Dynvar_Lookup;
	import->Dynvar_GetName = Dynvar_GetName;
	import->Dynvar_GetValue = Dynvar_GetValue;
	import->Dynvar_SetValue = Dynvar_SetValue;
	import->Dynvar_AddListener = Dynvar_AddListener;
	import->Dynvar_RemoveListener = Dynvar_RemoveListener;

	import->Cvar_Get = Cvar_Get;
	import->Cvar_Set = Cvar_Set;
	import->Cvar_ForceSet = Cvar_ForceSet;
	import->Cvar_SetValue = Cvar_SetValue;
	import->Cvar_Value = Cvar_Value;
	import->Cvar_String = Cvar_String;

	import->Cmd_Argc = Cmd_Argc;
	import->Cmd_Argv = Cmd_Argv;
	import->Cmd_Args = Cmd_Args;
	import->Cmd_AddCommand = Cmd_AddCommand;
	import->Cmd_RemoveCommand = Cmd_RemoveCommand;
	import->Cbuf_ExecuteText = Cbuf_ExecuteText;
	import->Cbuf_Execute = Cbuf_Execute;
	import->Cmd_SetCompletionFunc = Cmd_SetCompletionFunc;

	import->R_ClearScene = R_ClearScene;
	import->R_AddEntityToScene = R_AddEntityToScene;
	import->R_AddLightToScene = R_AddLightToScene;
	import->R_AddPolyToScene = R_AddPolyToScene;
	import->R_RenderScene = R_RenderScene;
	import->R_EndFrame = R_EndFrame;
	import->R_RegisterWorldModel = CL_UIModule_R_RegisterWorldModel;
	import->R_ModelBounds = R_ModelBounds;
	import->R_ModelFrameBounds = R_ModelFrameBounds;
	import->R_RegisterModel = R_RegisterModel;
	import->R_RegisterSkin = R_RegisterSkin;
	import->R_RegisterPic = R_RegisterPic;
	import->R_RegisterRawPic = R_RegisterRawPic;
	import->R_RegisterLevelshot = R_RegisterLevelshot;
	import->R_RegisterSkinFile = R_RegisterSkinFile;
	import->R_RegisterVideo = R_RegisterVideo;
	import->R_LerpTag = R_LerpTag;
	import->R_DrawStretchPic = R_DrawStretchPic;
	import->R_DrawStretchPoly = R_DrawStretchPoly;
	import->R_DrawRotatedStretchPic = R_DrawRotatedStretchPic;
	import->R_SetScissorRegion = R_SetScissorRegion;
	import->R_GetShaderDimensions = R_GetShaderDimensions;
	import->R_TransformVectorToScreen = R_TransformVectorToScreen;
	import->R_SkeletalGetNumBones = R_SkeletalGetNumBones;
	import->R_SkeletalGetBoneInfo = R_SkeletalGetBoneInfo;
	import->R_SkeletalGetBonePose = R_SkeletalGetBonePose;

	import->S_RegisterSound = CL_SoundModule_RegisterSound;
	import->S_StartLocalSound = CL_SoundModule_StartLocalSound;
	import->S_StartBackgroundTrack = CL_SoundModule_StartBackgroundTrack;
	import->S_StopBackgroundTrack = CL_SoundModule_StopBackgroundTrack;

	import->SCR_RegisterFont = SCR_RegisterFont;
	import->SCR_DrawString = SCR_DrawString;
	import->SCR_DrawStringWidth = SCR_DrawStringWidth;
	import->SCR_DrawClampString = SCR_DrawClampString;
	import->SCR_strHeight = SCR_strHeight;
	import->SCR_strWidth = SCR_strWidth;
	import->SCR_StrlenForWidth = SCR_StrlenForWidth;

	import->CL_Quit = CL_Quit;
	import->CL_SetKeyDest = CL_SetKeyDest;
	import->CL_ResetServerCount = CL_ResetServerCount;
	import->CL_GetClipboardData = CL_GetClipboardData;
	import->CL_FreeClipboardData = CL_FreeClipboardData;
	import->CL_OpenURLInBrowser = CL_OpenURLInBrowser;
	import->CL_ReadDemoMetaData = CL_ReadDemoMetaData;

	import->Key_GetBindingBuf = Key_GetBindingBuf;
	import->Key_ClearStates = Key_ClearStates;
	import->Key_KeynumToString = Key_KeynumToString;
	import->Key_StringToKeynum = Key_StringToKeynum;
	import->Key_SetBinding = Key_SetBinding;
	import->Key_IsDown = Key_IsDown;

	import->VID_GetModeInfo = VID_GetModeInfo;
	import->VID_FlashWindow = VID_FlashWindow;

	import->GetConfigString = CL_UIModule_GetConfigString;
	import->Milliseconds = Sys_Milliseconds;
	import->Microseconds = Sys_Microseconds;
	import->Com_MD5Digest32 = Com_MD5Digest32;
	import->Com_SuperFastHash = Com_SuperFastHash;

	import->FS_FOpenFile = FS_FOpenFile;
	import->FS_Read = FS_Read;
	import->FS_Write = FS_Write;
	import->FS_Print = FS_Print;
	import->FS_Tell = FS_Tell;
	import->FS_Seek = FS_Seek;
	import->FS_Eof = FS_Eof;
	import->FS_Flush = FS_Flush;
	import->FS_FCloseFile = FS_FCloseFile;
	import->FS_RemoveFile = FS_RemoveFile;
	import->FS_GetFileList = FS_GetFileList;
	import->FS_GetGameDirectoryList = FS_GetGameDirectoryList;
	import->FS_FirstExtension = FS_FirstExtension;
	import->FS_MoveFile = FS_MoveFile;
	import->FS_IsUrl = FS_IsUrl;
	import->FS_FileMTime = FS_FileMTime;
	import->FS_RemoveDirectory = FS_RemoveDirectory;

	import->ML_GetFilename = ML_GetFilename;
	import->ML_GetFullname = ML_GetFullname;
	import->ML_GetMapByNum = ML_GetMapByNum;

	import->MM_Login = CL_MM_Login;
	import->MM_Logout = CL_MM_Logout;
	import->MM_GetLoginState = CL_MM_GetLoginState;
	import->MM_GetLastErrorMessage = CL_MM_GetLastErrorMessage;
	import->MM_GetProfileURL = CL_MM_GetProfileURL;
	import->MM_GetBaseWebURL = CL_MM_GetBaseWebURL;

	import->MemAlloc = CL_UIModule_MemAlloc;
	import->MemFree = CL_UIModule_MemFree;

	import->asGetAngelExport = Com_asGetAngelExport;

	import->AsyncStream_UrlEncode = AsyncStream_UrlEncode;
	import->AsyncStream_UrlDecode = AsyncStream_UrlDecode;
	import->AsyncStream_PerformRequest = CL_UIModule_AsyncStream_PerformRequest;

	import->Irc_HistorySize = Irc_HistorySize;
	import->Irc_HistoryTotalSize = Irc_HistoryTotalSize;
	import->Irc_GetHistoryHeadNode = Irc_GetHistoryHeadNode;
	import->Irc_GetNextHistoryNode = Irc_GetNextHistoryNode;
	import->Irc_GetPrevHistoryNode = Irc_GetPrevHistoryNode;
	import->Irc_GetHistoryNodeLine = Irc_GetHistoryNodeLine;
}

// Shared by the shutdown and by both failure paths of CL_UIModule_Init. The library goes before
// the pool, so anything it frees while unloading still finds its memory. It does not call the
// module's Shutdown; that is up to the caller.
static void CL_UIModule_Unload( void ) {
	Com_UnloadGameLibrary( &module_handle );
	if( ui_mempool )
		Mem_FreePool( &ui_mempool );
	uie = nullptr;
}

void CL_UIModule_Init( void ) {
	// Makes Init usable as a reload: an interface still loaded is shut down completely before its
	// handle, pool and table are replaced.
	CL_UIModule_Shutdown();

	// Must come before the load, since the module can allocate as soon as its entry function runs.
	ui_mempool = _Mem_AllocPool( nullptr, "User Iterface", MEMPOOL_USERINTERFACE, __FILE__, __LINE__ );

	// Local to this call, so the module has to copy the table during loading to use it afterwards.
	ui_imports_t import;
	CL_UIModule_FillImports( &import );
	uie = Com_LoadGameLibraryOf<ui_exports_t>( UI_MODULE_NAME, UI_ENTRY_NAME, &module_handle, &import, cls.pure,
		nullptr );
	// Clean up before raising the error, as Com_Error does not come back here. With uie null,
	// CL_UIModule_Shutdown would return at once and the pool would never be freed.
	if( !uie ) {
		CL_UIModule_Unload();
		Com_Error( ERR_DROP, "Failed to load UI dll" );
	}

	const int apiversion = uie->API();
	// API() is the one export called before the versions are known to match. Unloading without the
	// module's Shutdown is deliberate: it was never initialized, and its table may be laid out
	// differently.
	if( apiversion != UI_API_VERSION ) {
		CL_UIModule_Unload();
		Com_Error( ERR_FATAL, "UI version is %i, not %i", apiversion, UI_API_VERSION );
	}

	// The stream comes before the module's Init, so that the interface can start requests from
	// there.
	CL_UIModule_AsyncStream_Init();
	// The seed is the one CL_InitMedia chose; while connected, a media restart hands the same
	// value to the new module.
	uie->Init( viddef.width, viddef.height, APP_PROTOCOL_VERSION, cls.media_random_seed, cls.demo.playing,
		cls.demo.name );
}

// Harmless when nothing is loaded, so both CL_UIModule_Init and CL_ShutdownMedia call it without
// asking.
void CL_UIModule_Shutdown( void ) {
	if( !uie )
		return;
	// The stream ends first because its done callbacks run the module's code: they need the module
	// still loaded and not yet shut down.
	CL_UIModule_AsyncStream_Shutdown();
	uie->Shutdown();
	CL_UIModule_Unload();
}

// Whole seconds, halves away from zero, without the float rounding of ms * 0.001; in 64 bits,
// so that no time overflows.
static int CL_UIModule_DemoSeconds( int ms ) {
	const int64_t t = ms;
	// Integer division cuts toward zero, so negative times are rounded as positive ones and
	// negated. 1499 gives 1999 / 1000 = 1, 1500 gives 2, and -1500 gives -(2000 / 1000) = -2.
	return (int)( t >= 0 ? ( t + 500 ) / 1000 : -( ( -t + 500 ) / 1000 ) );
}

// Hands the module the state of the client, the server and the demo anew with each call. The demo
// time is kept in milliseconds but passed in whole seconds.
void CL_UIModule_Refresh( bool backGround, bool showCursor ) {
	if( !uie )
		return;
	uie->Refresh( cls.realtime, Com_ClientState(), Com_ServerState(), cls.demo.paused,
		(unsigned int)CL_UIModule_DemoSeconds( cls.demo.time ), backGround, showCursor );
}

// Works out the download figures, passes them on with the connection's state and then draws a
// frame.
void CL_UIModule_UpdateConnectScreen( bool backGround ) {
	if( !uie )
		return;

	const cl_download_t &dl = cls.download;
	int downloadType = DOWNLOADTYPE_NONE;
	// A web download takes precedence: filenum is looked at only when dl.web is not set. With
	// neither, the type stays none and the speed 0.
	if( dl.web )
		downloadType = DOWNLOADTYPE_WEB;
	else if( dl.filenum )
		downloadType = DOWNLOADTYPE_SERVER;

	int downloadSpeed = 0;
	if( downloadType != DOWNLOADTYPE_NONE ) {
		// percent is a fraction from 0 to 1, despite its name. Taking baseoffset off leaves only
		// the bytes beyond it to count toward the speed.
		const int done = (int)( dl.percent * (double)dl.size ) - dl.baseoffset;
		const unsigned int elapsed = Sys_Milliseconds() - dl.timestart;
		// In the first millisecond nothing has elapsed, and the speed stays 0 instead of being
		// divided by zero. Otherwise it is in units of 1024 bytes per second: 1048576 bytes in
		// 2000 ms give 1024 / 2 = 512.
		if( elapsed )
			downloadSpeed = (int)( ( (double)done / 1024.0 ) / ( (double)elapsed * 0.001 ) );
	}

	// The reject message is null unless the connection was rejected, which is how the module can
	// tell the two cases apart. The file name is never null, and the fraction becomes 0 to 100
	// here.
	uie->UpdateConnectScreen( cls.servername, cls.rejected ? cls.rejectmessage : nullptr, downloadType,
		dl.name ? dl.name : "", (float)( dl.percent * 100.0 ), downloadSpeed, cls.connect_count, backGround );
	// The figures must be set before this call, so that the frame it draws shows them. The cursor
	// is hidden on this screen.
	CL_UIModule_Refresh( backGround, false );
}

// A key pressed while no interface is loaded is dropped, not kept for a later one; the other input
// wrappers below do the same.
void CL_UIModule_Keydown( int key ) {
	if( uie )
		uie->Keydown( key );
}

void CL_UIModule_Keyup( int key ) {
	if( uie )
		uie->Keyup( key );
}

void CL_UIModule_CharEvent( wchar_t key ) {
	if( uie )
		uie->CharEvent( key );
}

void CL_UIModule_MouseMove( int dx, int dy ) {
	if( uie )
		uie->MouseMove( dx, dy );
}

// Does nothing without a module, so callers need not check whether an interface is loaded.
void CL_UIModule_ForceMenuOff( void ) {
	if( uie )
		uie->ForceMenuOff();
}

// An entry that arrives while no interface is loaded is lost, and a reloaded module does not get
// earlier entries again from here.
void CL_UIModule_AddToServerList( const char *adr, const char *info ) {
	if( uie )
		uie->AddToServerList( adr, info );
}

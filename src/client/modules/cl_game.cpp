// The client game module bridge: loading the module with a fresh import table, its version
// check, and one wrapper per export so that no other client file touches the table.
#include "client/cl_local.h"
#include "client/modules/cl_modules_local.h"
#include "modules/cgame/cg_public.h"

// Runs the client game module: CL_GameModule_Init replaces a running module with a new one, checks
// its version and starts it, and CL_GameModule_Shutdown ends it. In between, the client's events,
// snapshots and frames are forwarded through cge, whose null value means that no module is loaded
// and makes each wrapper do nothing or give a neutral answer. The module calls back through the
// import table, where commands, media names, collision and memory pass through client wrappers.
// Its memory comes from cl_gamemodulepool, which therefore has to exist before the module is
// loaded.
static cgame_exports_t *cge;
static gamelib_t *module_handle;
static mempool_t *cl_gamemodulepool;

// The category given here must match the one in CL_GameModule_MemFree and the one the pool was
// created with.
void *CL_GameModule_MemAlloc( size_t size, const char *filename, int fileline ) {
	return _Mem_Alloc( cl_gamemodulepool, size, MEMPOOL_CLIENTGAME, 0, filename, fileline );
}

void CL_GameModule_MemFree( void *data, const char *filename, int fileline ) {
	_Mem_Free( data, MEMPOOL_CLIENTGAME, 0, filename, fileline );
}

// Raises ERR_DROP, the same level that CL_GameModule_Init uses for a failed load.
void CL_GameModule_Error( const char *msg ) {
	Com_Error( ERR_DROP, "%s", msg );
}

void CL_GameModule_Print( const char *msg ) {
	Com_Printf( "%s", msg );
}

void CL_GameModule_PrintToLog( const char *msg ) {
	Con_PrintSilent( msg );
}

static void CL_GameModule_FillImports( cgame_imports_t *import ) {
	// Entries not assigned below stay null. Functions with a CL_GameModule_ prefix stand where the
	// client adds something of its own: a check of media names, the record of added commands, or
	// the client's collision model as an argument.
	memset( import, 0, sizeof( *import ) );
	import->Error = CL_GameModule_Error;
	import->Print = CL_GameModule_Print;
	import->PrintToLog = CL_GameModule_PrintToLog;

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
	import->Cvar_SetValue = Cvar_SetValue;
	import->Cvar_ForceSet = Cvar_ForceSet;
	import->Cvar_Value = Cvar_Value;
	import->Cvar_String = Cvar_String;

	import->Cmd_TokenizeString = Cmd_TokenizeString;
	import->Cmd_Argc = Cmd_Argc;
	import->Cmd_Argv = Cmd_Argv;
	import->Cmd_Args = Cmd_Args;
	import->Cmd_AddCommand = CL_GameModule_AddCommand;
	import->Cmd_RemoveCommand = CL_GameModule_RemoveCommand;
	import->Cbuf_ExecuteText = Cbuf_ExecuteText;
	import->Cbuf_Execute = Cbuf_Execute;
	import->Cmd_SetCompletionFunc = Cmd_SetCompletionFunc;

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
	import->FS_FirstExtension = FS_FirstExtension;
	import->FS_IsPureFile = FS_IsPureFile;
	import->FS_MoveFile = FS_MoveFile;
	import->FS_IsUrl = FS_IsUrl;
	import->FS_BaseFileMTime = FS_BaseFileMTime;
	import->FS_RemoveDirectory = FS_RemoveDirectory;

	import->Key_GetBindingBuf = Key_GetBindingBuf;
	import->Key_KeynumToString = Key_KeynumToString;

	import->GetConfigString = CL_GameModule_GetConfigString;
	import->Milliseconds = Sys_Milliseconds;
	import->DownloadRequest = CL_DownloadRequest;
	import->Com_MD5Digest32 = Com_MD5Digest32;
	import->Com_SuperFastHash = Com_SuperFastHash;

	import->NET_GetUserCmd = CL_GameModule_NET_GetUserCmd;
	import->NET_GetCurrentUserCmdNum = CL_GameModule_NET_GetCurrentUserCmdNum;
	import->NET_GetCurrentState = CL_GameModule_NET_GetCurrentState;
	import->RefreshMouseAngles = CL_GameModule_RefreshMouseAngles;

	import->R_UpdateScreen = SCR_UpdateScreen;
	import->R_GetClippedFragments = R_GetClippedFragments;
	import->R_ClearScene = R_ClearScene;
	import->R_AddEntityToScene = R_AddEntityToScene;
	import->R_AddLightToScene = R_AddLightToScene;
	import->R_AddPolyToScene = R_AddPolyToScene;
	import->R_AddLightStyleToScene = R_AddLightStyleToScene;
	import->R_RenderScene = R_RenderScene;
	import->R_SpeedsMessage = R_SpeedsMessage;
	import->R_RegisterWorldModel = CL_GameModule_R_RegisterWorldModel;
	import->R_ModelBounds = R_ModelBounds;
	import->R_ModelFrameBounds = R_ModelFrameBounds;
	import->R_RegisterModel = CL_GameModule_R_RegisterModel;
	import->R_RegisterPic = CL_GameModule_R_RegisterPic;
	import->R_RegisterRawPic = R_RegisterRawPic;
	import->R_RegisterLevelshot = CL_GameModule_R_RegisterLevelshot;
	import->R_RegisterSkin = CL_GameModule_R_RegisterSkin;
	import->R_RegisterSkinFile = CL_GameModule_R_RegisterSkinFile;
	import->unused72 = nullptr;
	import->R_LerpTag = R_LerpTag;
	import->R_SetCustomColor = R_SetCustomColor;
	import->R_LightForOrigin = R_LightForOrigin;
	import->R_DrawStretchPic = R_DrawStretchPic;
	import->R_DrawStretchPoly = R_DrawStretchPoly;
	import->R_DrawRotatedStretchPic = R_DrawRotatedStretchPic;
	import->R_SetScissorRegion = R_SetScissorRegion;
	import->R_GetShaderDimensions = R_GetShaderDimensions;
	import->R_TransformVectorToScreen = R_TransformVectorToScreen;
	import->R_SkeletalGetNumBones = R_SkeletalGetNumBones;
	import->R_SkeletalGetBoneInfo = R_SkeletalGetBoneInfo;
	import->R_SkeletalGetBonePose = R_SkeletalGetBonePose;
	import->VID_FlashWindow = VID_FlashWindow;

	import->CM_NumInlineModels = CL_GameModule_CM_NumInlineModels;
	import->CM_InlineModel = CL_GameModule_CM_InlineModel;
	import->CM_ModelForBBox = CL_GameModule_CM_ModelForBBox;
	import->CM_OctagonModelForBBox = CL_GameModule_CM_OctagonModelForBBox;
	import->CM_TransformedBoxTrace = CL_GameModule_CM_TransformedBoxTrace;
	import->CM_TransformedPointContents = CL_GameModule_CM_TransformedPointContents;
	import->CM_RoundUpToHullSize = CL_GameModule_CM_RoundUpToHullSize;
	import->CM_InlineModelBounds = CL_GameModule_CM_InlineModelBounds;

	import->S_RegisterSound = CL_SoundModule_RegisterSound;
	import->S_StartFixedSound = CL_SoundModule_StartFixedSound;
	import->S_StartRelativeSound = CL_SoundModule_StartRelativeSound;
	import->S_StartGlobalSound = CL_SoundModule_StartGlobalSound;
	import->S_Update = CL_GameModule_SoundUpdate;
	import->S_AddLoopSound = CL_SoundModule_AddLoopSound;
	import->S_StartBackgroundTrack = CL_SoundModule_StartBackgroundTrack;
	import->S_StopBackgroundTrack = CL_SoundModule_StopBackgroundTrack;

	import->SCR_RegisterFont = SCR_RegisterFont;
	import->SCR_DrawString = SCR_DrawString;
	import->SCR_DrawStringWidth = SCR_DrawStringWidth;
	import->SCR_DrawClampString = SCR_DrawClampString;
	import->SCR_strHeight = SCR_strHeight;
	import->SCR_strWidth = SCR_strWidth;
	import->SCR_StrlenForWidth = SCR_StrlenForWidth;

	import->MemAlloc = CL_GameModule_MemAlloc;
	import->MemFree = CL_GameModule_MemFree;
}

// Closes the module and its pool; what a refused version and a shutdown share.
static void CL_GameModule_Unload( void ) {
	// The commands hold pointers to functions inside the module, so they must be gone before its
	// code is unloaded. The pool is freed after the library, and cge is cleared at the end so that
	// the wrappers stop forwarding.
	CL_GameModule_RemoveAllCommands();
	Com_UnloadGameLibrary( &module_handle );
	if( cl_gamemodulepool )
		Mem_FreePool( &cl_gamemodulepool );
	cge = nullptr;
}

void CL_GameModule_Init( void ) {
	// The old module is ended before anything new is created, since the pool, the handle and cge
	// each have room for one module only. On a first load the shutdown returns at once.
	CL_SoundModule_StopAllSounds();
	CL_GameModule_Shutdown();

	Cvar_ForceSet( "con_chatCGame", "0" );

	// Created ahead of the load, so that the module can allocate as soon as it holds the import
	// table.
	cl_gamemodulepool = _Mem_AllocPool( nullptr, "Client Game Progs", MEMPOOL_CLIENTGAME, __FILE__, __LINE__ );

	cgame_imports_t import;
	CL_GameModule_FillImports( &import );
	cge = Com_LoadGameLibraryOf<cgame_exports_t>( CGAME_MODULE_NAME, CGAME_ENTRY_NAME, &module_handle, &import,
		cls.pure, nullptr );
	if( !cge ) {
		// Cleaning up comes before the error, because the code after this block uses cge and so
		// relies on Com_Error not coming back. The unload also releases the pool made above, which
		// CL_GameModule_Shutdown would skip while cge is null.
		CL_GameModule_Unload();
		Com_Error( ERR_DROP, "Failed to load client game DLL" );
	}

	const int apiversion = cge->API();
	// Nothing but API is called until the versions agree, as the layout of the other exports is
	// only known then.
	if( apiversion != CGAME_API_VERSION ) {
		CL_GameModule_Unload();
		Com_Error( ERR_DROP, "Client game is version %i, not %i", apiversion, CGAME_API_VERSION );
	}

	// The client counts as loading while Init runs, and the state it had before is put back
	// afterwards.
	const clstate_t oldState = cls.state;
	CL_SetClientState( CLSTATE_LOADING );
	const unsigned int start = Sys_Milliseconds();
	// Missing names are passed as empty strings, so the module gets no null pointer for them. The
	// demo's file name is given only while a demo is playing.
	cge->Init( cls.servername ? cls.servername : "", (unsigned int)cl.playernum, viddef.width, viddef.height,
		cls.demo.playing, cls.demo.playing && cls.demo.filename ? cls.demo.filename : "", cls.pure,
		cl.snap_frame_time, APP_PROTOCOL_VERSION, cls.media_random_seed );
	// Milliseconds become seconds: 2500 is printed as 2.50.
	Com_DPrintf( "CL_GameModule_Init: %.2f seconds\n", (float)( Sys_Milliseconds() - start ) * 0.001f );

	CL_SetClientState( oldState );
	// Set only after Init has returned, so the flag never announces a module that is still
	// starting.
	cls.cgame_active = true;
	Mem_CheckSentinelsGlobal();
	Sys_SendKeyEvents();
}

void CL_GameModule_Reset( void ) {
	if( cge )
		cge->Reset();
}

void CL_GameModule_Shutdown( void ) {
	// Without a module there is nothing to end, which lets CL_GameModule_Init call this every
	// time.
	if( !cge )
		return;
	// The flag falls before the module's own Shutdown, so client code that tests it during that
	// call no longer sees an active module. The unload follows, once the module has finished
	// running.
	cls.cgame_active = false;
	cge->Shutdown();
	CL_GameModule_Unload();
}

void CL_GameModule_ConfigString( int number, const char *value ) {
	if( cge )
		cge->ConfigString( number, value );
}

void CL_GameModule_EscapeKey( void ) {
	// The module decides what escape does when there is one. Without it, the key ends a cinematic
	// that is playing and has no effect in other states.
	if( cge )
		cge->EscapeKey();
	else if( cls.state == CLSTATE_CINEMATIC )
		SCR_FinishCinematic();
}

// Without a module both vectors keep what the caller had in them, so they should be set
// beforehand.
void CL_GameModule_GetEntitySpatilization( int entnum, vec3_t origin, vec3_t velocity ) {
	if( cge )
		cge->GetEntitySpatilization( entnum, origin, velocity );
}

float CL_GameModule_SetSensitivityScale( float sens ) {
	// The fallback of 1 leaves a sensitivity multiplied by it unchanged.
	return cge ? cge->SetSensitivityScale( sens ) : 1.0f;
}

// Returns false when no module was there to take the snapshot.
bool CL_GameModule_NewSnapshot( int pendingSnapshot ) {
	if( !cge )
		return false;
	// The snapshots form a ring indexed by the low bits of their number: with a mask of 7, for
	// example, number 10 would use slot 2. An older snapshot is therefore valid only until its
	// slot comes round again.
	snapshot_t *current = &cl.snapshots[pendingSnapshot & SNAP_UPDATE_MASK];
	// The previous snapshot comes from cl.current_snap_num, so that number must still name the
	// older one during this call. At 0 or below there is none, and the module is given null.
	snapshot_t *previous = cl.current_snap_num > 0 ? &cl.snapshots[cl.current_snap_num & SNAP_UPDATE_MASK] : nullptr;
	cge->NewSnapshot( current, previous );
	return true;
}

void CL_GameModule_RenderView( float stereo_separation ) {
	if( !cge )
		return;
	// Stays 0 during demo playback or with cl_extrapolate at 0, so the module is then asked for no
	// extrapolation.
	unsigned int extrapolationTime = 0;
	if( Cvar_Value( "cl_extrapolate" ) != 0.0f && !cls.demo.playing )
		extrapolationTime = (unsigned int)Cvar_Integer( "cl_extrapolationTime" );
	cge->RenderView( cls.frametime, cls.realframetime, (int)cls.realtime, cl.server_time, stereo_separation,
		extrapolationTime );
}

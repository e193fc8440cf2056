// The client game's media registrations: the names come from the server's configstrings, so each
// must be a relative file name of the game folders before the renderer or the file system sees it.
// An address there would reach the URL reader: only the download and mirror code opens URLs.
#include "client/cl_local.h"
#include "client/modules/cl_modules_local.h"
#include "ref_gl/r_public.h"

bool CL_MediaNameAllowed( const char *name, const char *what ) {
	if( name && name[0] && COM_ValidateRelativeFilename( name ) )
		return true;
	Com_DPrintf( "Refusing the %s name \"%s\": not a relative file name\n", what, name ? name : "" );
	return false;
}

model_t *CL_GameModule_R_RegisterModel( const char *name ) {
	return CL_MediaNameAllowed( name, "model" ) ? R_RegisterModel( name ) : nullptr;
}

shader_t *CL_GameModule_R_RegisterPic( const char *name ) {
	return CL_MediaNameAllowed( name, "image" ) ? R_RegisterPic( name ) : nullptr;
}

shader_t *CL_GameModule_R_RegisterLevelshot( const char *name, shader_t *defaultShader, bool *usedDefault ) {
	return CL_MediaNameAllowed( name, "image" ) ? R_RegisterLevelshot( name, defaultShader, usedDefault ) : nullptr;
}

shader_t *CL_GameModule_R_RegisterSkin( const char *name ) {
	return CL_MediaNameAllowed( name, "skin" ) ? R_RegisterSkin( name ) : nullptr;
}

skinfile_t *CL_GameModule_R_RegisterSkinFile( const char *name ) {
	return CL_MediaNameAllowed( name, "skin" ) ? R_RegisterSkinFile( name ) : nullptr;
}

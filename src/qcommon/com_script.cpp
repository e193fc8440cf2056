// Binding of the script-engine module: its import table, loading at start-up, shutdown.
#include "qcommon/modules.h"

void Com_ScriptModule_Init( void ) {
	fprintf( stderr, "Com_ScriptModule_Init: not built yet\n" );
}

void Com_ScriptModule_Shutdown( void ) {
}

angel_exports_t *Com_asGetAngelExport( void ) {
	return nullptr;
}

void Com_ScriptModule_RaisePendingError( void ) {
}

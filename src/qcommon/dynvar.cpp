// Dynamic variables: values behind getter and setter functions, with listeners called on every
// successful set and on the events their owners announce.
#include "qcommon/cmd_local.h"

// Keeps named variables whose values live behind callbacks rather than in the record. A trie maps
// names to records; console input finds a record there, and a set from the console goes through
// Dynvar_SetValue, which runs the setter and, on success, a listener pass. While a pass runs,
// listeners_immutable turns removals into requests on to_remove, which are carried out when the
// pass ends. Dynvar_PreInit must build the trie before dynvars are created, Dynvar_Init then adds
// the console commands, and Dynvar_Shutdown undoes both steps.
constexpr int DYNVAR_TRIE_CASING = TRIE_CASE_INSENSITIVE;

struct dynvar_listener_t {
	dynvar_listener_f listener;
	dynvar_listener_t *next;
};

// The record owns its name, its listener nodes and its queued requests; Dynvar_FreeDynvar frees
// them together.
struct dynvar_s {
	char *name;
	// False hides the dynvar from console use, the list and completion, while Dynvar_Lookup still
	// finds it.
	bool console;
	dynvar_getter_f getter;
	dynvar_setter_f setter;
	dynvar_listener_t *listeners;
	// True while a pass walks the list. Nodes must not be freed then, since the loop still reads
	// next from the node whose listener is running.
	bool listeners_immutable;
	// Removal requests queued during a pass, newest at the head; they reuse the listener node
	// type.
	dynvar_listener_t *to_remove;
};

static trie_t *dynvar_trie;
static bool dynvar_preinitialized;
static bool dynvar_initialized;

// Leaves *value untouched, so a caller has to look at the status before it uses the value.
dynvar_get_status_t Dynvar_WriteOnly_f( void **value ) {
	return DYNVAR_GET_WRITEONLY;
}

dynvar_set_status_t Dynvar_ReadOnly_f( void *value ) {
	return DYNVAR_SET_READONLY;
}

// A const at namespace scope has internal linkage by default; the extern declarations in the
// header make these two visible to other sources.
const dynvar_getter_f DYNVAR_WRITEONLY = Dynvar_WriteOnly_f;
const dynvar_setter_f DYNVAR_READONLY = Dynvar_ReadOnly_f;

// ---- records ----

static dynvar_t *Dynvar_NewDynvar( const char *name, bool console, dynvar_getter_f getter, dynvar_setter_f setter ) {
	// The list heads and listeners_immutable are not set below, so the record depends on
	// Mem_ZoneMalloc returning zeroed memory.
	dynvar_t *dynvar = (dynvar_t *)Mem_ZoneMalloc( sizeof( dynvar_t ) );
	dynvar->name = ZoneCopyString( name );
	dynvar->console = console;
	dynvar->getter = getter;
	dynvar->setter = setter;
	return dynvar;
}

static void Dynvar_FreeListeners( dynvar_listener_t *node ) {
	while( node ) {
		dynvar_listener_t *next = node->next;
		Mem_Free( node );
		node = next;
	}
}

static void Dynvar_FreeDynvar( dynvar_t *dynvar ) {
	Dynvar_FreeListeners( dynvar->listeners );
	Dynvar_FreeListeners( dynvar->to_remove );
	Mem_Free( dynvar->name );
	Mem_Free( dynvar );
}

static dynvar_listener_t *Dynvar_NewListener( dynvar_listener_f listener, dynvar_listener_t *next ) {
	dynvar_listener_t *n = (dynvar_listener_t *)Mem_ZoneMalloc( sizeof( dynvar_listener_t ) );
	n->listener = listener;
	n->next = next;
	assert( n->listener );
	return n;
}

dynvar_t *Dynvar_Create( const char *name, bool console, dynvar_getter_f getter, dynvar_setter_f setter ) {
	assert( dynvar_trie );
	if( !name || !name[0] || !getter || !setter || !dynvar_trie )
		return nullptr;
	dynvar_t *dynvar = Dynvar_NewDynvar( name, console, getter, setter );
	// The trie ignores case, so "Foo" and "foo" are the same key. When the insert fails, the new
	// record is freed whole and the caller gets null.
	if( Trie_Insert( dynvar_trie, dynvar->name, dynvar ) != TRIE_OK ) {
		Dynvar_FreeDynvar( dynvar );
		return nullptr;
	}
	return dynvar;
}

void Dynvar_Destroy( dynvar_t *dynvar ) {
	assert( dynvar );
	// Destroying a dynvar from one of its own listeners would free the list under the running
	// loop.
	assert( !dynvar->listeners_immutable );
	void *removed = nullptr;
	// The name leaves the trie before the record is freed, so a later lookup cannot return a
	// dangling pointer.
	Trie_Remove( dynvar_trie, dynvar->name, &removed );
	assert( removed == dynvar );
	Dynvar_FreeDynvar( dynvar );
}

dynvar_t *Dynvar_Lookup( const char *name ) {
	void *dynvar = nullptr;
	// The trie pointer is null before Dynvar_PreInit and after Dynvar_Shutdown; a lookup then
	// simply misses.
	if( !dynvar_trie || !name || Trie_Find( dynvar_trie, name, TRIE_EXACT_MATCH, &dynvar ) != TRIE_OK )
		return nullptr;
	return (dynvar_t *)dynvar;
}

const char *Dynvar_GetName( const dynvar_t *dynvar ) {
	assert( dynvar );
	return dynvar->name;
}

// ---- values and listeners ----

dynvar_get_status_t Dynvar_GetValue( dynvar_t *dynvar, void **value ) {
	assert( dynvar );
	assert( dynvar->getter );
	return dynvar->getter( value );
}

dynvar_set_status_t Dynvar_SetValue( dynvar_t *dynvar, void *value ) {
	assert( dynvar );
	assert( dynvar->setter );
	// A listener must not set its own dynvar: the inner pass would reopen the list and free nodes
	// while the outer loop still walks them.
	assert( !dynvar->listeners_immutable );
	dynvar_set_status_t status = dynvar->setter( value );
	// Listeners get the value passed in, not one read back through the getter; a refused set
	// reaches none of them.
	if( status == DYNVAR_SET_OK )
		Dynvar_CallListeners( dynvar, value );
	return status;
}

// Ends a listener pass also when a listener leaves it with a drop error: the list opens again
// and the removals asked for during the pass are carried out, most recent first.
struct dynvar_pass_t {
	dynvar_t *dynvar;
	explicit dynvar_pass_t( dynvar_t *d ) : dynvar( d ) { dynvar->listeners_immutable = true; }
	~dynvar_pass_t() {
		// The flag has to fall first. Were it still true, Dynvar_RemoveListener would queue the
		// request again and this loop would never end.
		dynvar->listeners_immutable = false;
		while( dynvar->to_remove ) {
			dynvar_listener_t *request = dynvar->to_remove;
			dynvar->to_remove = request->next;
			Dynvar_RemoveListener( dynvar, request->listener );
			Mem_Free( request );
		}
	}
};

void Dynvar_CallListeners( dynvar_t *dynvar, void *value ) {
	assert( dynvar );
	dynvar_pass_t pass( dynvar );
	// The next pointer is read after the listener returns, so a listener appended during the pass
	// is still called in it.
	for( dynvar_listener_t *n = dynvar->listeners; n; n = n->next )
		n->listener( value );
}

void Dynvar_AddListener( dynvar_t *dynvar, dynvar_listener_f listener ) {
	assert( dynvar );
	assert( listener );
	dynvar_listener_t **link = &dynvar->listeners;
	// Appending at the last link makes listeners run in the order they were added. Duplicates are
	// kept: one added twice is called twice.
	while( *link )
		link = &( *link )->next;
	*link = Dynvar_NewListener( listener, nullptr );
}

void Dynvar_RemoveListener( dynvar_t *dynvar, dynvar_listener_f listener ) {
	assert( dynvar );
	assert( listener );
	if( dynvar->listeners_immutable ) {
		dynvar->to_remove = Dynvar_NewListener( listener, dynvar->to_remove );
		return;
	}
	// Walking the links rather than the nodes lets the head be unlinked like the rest. One call
	// drops one match: with A, B, A in the list, removing A leaves B, A. An unknown listener is
	// ignored.
	for( dynvar_listener_t **link = &dynvar->listeners; *link; link = &( *link )->next ) {
		if( ( *link )->listener == listener ) {
			dynvar_listener_t *n = *link;
			*link = n->next;
			Mem_Free( n );
			return;
		}
	}
}

// ---- console ----

static void Dynvar_PrintSetStatus( dynvar_set_status_t status, const char *name, const char *value ) {
	switch( status ) {
		case DYNVAR_SET_READONLY:
			Com_Printf( DYNVAR_SET_READONLY_MSG, name );
			break;
		case DYNVAR_SET_INVALID:
			Com_Printf( DYNVAR_SET_INVALID_MSG, value, name );
			break;
		case DYNVAR_SET_TRANSIENT:
			Com_Printf( DYNVAR_TRANSIENT_MSG, name );
			break;
		default:
			break;
	}
}

// The setter and the listeners may run commands, which replace the current arguments.
static void Dynvar_SetFromConsole( dynvar_t *dynvar, const char *argument ) {
	char value[MAX_STRING_CHARS];
	Q_strncpyz( value, argument, sizeof( value ) );
	Dynvar_PrintSetStatus( Dynvar_SetValue( dynvar, value ), dynvar->name, value );
}

bool Dynvar_Command( void ) {
	dynvar_t *dynvar = Dynvar_Lookup( Cmd_Argv( 0 ) );
	if( !dynvar || !dynvar->console )
		return false;

	if( Cmd_Argc() == 1 ) {
		void *value = nullptr;
		switch( Dynvar_GetValue( dynvar, &value ) ) {
			case DYNVAR_GET_OK:
				// The pointer is printed as a C string, so the getter of a console dynvar has to
				// yield text.
				Com_Printf( "\"%s\" is \"%s\"\n", dynvar->name, value ? (const char *)value : "" );
				break;
			case DYNVAR_GET_WRITEONLY:
				Com_Printf( DYNVAR_GET_WRITEONLY_MSG, dynvar->name );
				break;
			case DYNVAR_GET_TRANSIENT:
				Com_Printf( DYNVAR_TRANSIENT_MSG, dynvar->name );
				break;
		}
	} else {
		// Words after the first argument are ignored here, whereas setdyn insists on exactly two.
		Dynvar_SetFromConsole( dynvar, Cmd_Argv( 1 ) );
	}
	return true;
}

static void Dynvar_Set_f( void ) {
	if( Cmd_Argc() != 3 ) {
		Com_Printf( "usage: setdyn <dynvar> <value>\n" );
		return;
	}
	dynvar_t *dynvar = Dynvar_Lookup( Cmd_Argv( 1 ) );
	if( !dynvar ) {
		Com_Printf( DYNVAR_NOT_FOUND_MSG, Cmd_Argv( 1 ) );
		return;
	}
	// A hidden dynvar gets the same message as an unknown name, so the console does not reveal it.
	if( !dynvar->console ) {
		Com_Printf( DYNVAR_NOT_FOUND_MSG, dynvar->name );
		return;
	}
	Dynvar_SetFromConsole( dynvar, Cmd_Argv( 2 ) );
}

int Dynvar_Console( void *dynvar, void *pattern ) {
	const dynvar_t *d = (const dynvar_t *)dynvar;
	return d->console && ( !pattern || Com_GlobMatch( (const char *)pattern, d->name, false ) );
}

static void Dynvar_List_f( void ) {
	unsigned int size = 0;
	Trie_GetSize( dynvar_trie, &size );
	// The size counts hidden dynvars too; with nothing but hidden ones the command goes on and
	// reports 0 dynvars.
	if( !size ) {
		Com_Printf( "No dynvars\n" );
		return;
	}
	const char *pattern = Cmd_Argc() > 1 ? Cmd_Args() : nullptr;
	trie_dump_t *dump = nullptr;
	Trie_DumpIf( dynvar_trie, "", TRIE_DUMP_VALUES, Dynvar_Console, const_cast<char *>( pattern ), &dump );
	Com_Printf( "\nDynvars:\n" );
	for( unsigned int i = 0; i < dump->size; i++ )
		Com_Printf( "%s\n", ( (const dynvar_t *)dump->entries[i].value )->name );
	Com_Printf( "%i dynvars\n", (int)dump->size );
	Trie_FreeDump( dump );
}

// ---- completion ----

static const char *Dynvar_NameOf( void *dynvar ) {
	return ( (const dynvar_t *)dynvar )->name;
}

int Dynvar_CompleteCountPossible( const char *partial ) {
	assert( partial );
	unsigned int matches = 0;
	// Empty input counts as no match instead of matching every name.
	if( !partial[0] )
		return 0;
	Trie_NoOfMatchesIf( dynvar_trie, partial, Dynvar_Console, nullptr, &matches );
	return (int)matches;
}

char **Dynvar_CompleteBuildList( const char *partial ) {
	assert( partial );
	return Cmd_DumpNames( dynvar_trie, partial, Dynvar_Console, nullptr, Dynvar_NameOf );
}

const char *Dynvar_CompleteDynvar( const char *partial ) {
	assert( partial );
	if( !partial[0] )
		return nullptr;
	char **names = Dynvar_CompleteBuildList( partial );
	const char *first = names[0];
	Mem_Free( names );
	return first;
}

// ---- lifecycle ----

void Dynvar_PreInit( void ) {
	assert( !dynvar_initialized );
	assert( !dynvar_preinitialized );
	assert( !dynvar_trie );
	Trie_Create( (trie_casing_t)DYNVAR_TRIE_CASING, &dynvar_trie );
	dynvar_preinitialized = true;
}

void Dynvar_Init( void ) {
	assert( !dynvar_initialized );
	assert( dynvar_preinitialized );
	Cmd_AddCommand( "dynvarlist", Dynvar_List_f );
	Cmd_AddCommand( "setdyn", Dynvar_Set_f );
	dynvar_initialized = true;
}

// Each stage is undone behind its own flag, so the call may follow Dynvar_PreInit alone, and a
// second call does nothing.
void Dynvar_Shutdown( void ) {
	if( dynvar_initialized ) {
		Cmd_RemoveCommand( "dynvarlist" );
		Cmd_RemoveCommand( "setdyn" );
		// The records are freed while the trie still leads to them; after Trie_Destroy nothing
		// would.
		Cmd_FreeTrieValues( dynvar_trie, []( void *dynvar ) { Dynvar_FreeDynvar( (dynvar_t *)dynvar ); } );
		dynvar_initialized = false;
	}
	if( dynvar_preinitialized ) {
		Trie_Destroy( dynvar_trie );
		dynvar_trie = nullptr;
		dynvar_preinitialized = false;
	}
}

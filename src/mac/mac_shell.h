// The counterpart of the desktop application shell on this platform: server links given on
// the command line become the console commands the shell would issue, and web pages open in
// the desktop's browser.
#pragma once

#include <cstddef>

// Checks a server link of the program's own schemes ("Ardvex://" or "Ardvex15://", any case)
// holding a host and an optional port, with at most one trailing "/". True when it is one.
bool Sys_Shell_IsServerLink( const char *text );

// The console line that connects to a server link ("connect <link>\n"); false, with out
// emptied, when the text is not a valid server link.
bool Sys_Shell_ConnectCommand( const char *link, char *out, size_t size );

// Rewrites the program's arguments before start-up: a valid server link becomes the two
// arguments "+connect" and the link; an argument that uses the schemes but is not valid is
// dropped with a message on standard error. Other arguments (files too) stay as they are.
// The vector returned stays valid until the program ends and is null-terminated.
char **Sys_Shell_PrepareArguments( int argc, char **argv, int *newArgc );

// A server link that arrives while the engine runs: queues its connect line.
bool Sys_Shell_OpenServerLink( const char *link );

// Opens an address in the desktop's web browser by running xdg-open with it as one argument.
void Sys_OpenURLInBrowser( const char *url );

// No clipboard exists for a dedicated program here: reading gives null, writing does nothing.
char *Sys_GetClipboardData( bool primary );
bool Sys_SetClipboardData( const char *data );
void Sys_FreeClipboardData( char *data );

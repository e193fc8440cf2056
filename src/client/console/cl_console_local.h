// The console's scroll-back, editors and settings, shared by the console's own files only.
#pragma once

#include "client/cl_local.h"

constexpr int CON_MAXLINES = 500;
constexpr int CON_NOTIFY_TIMES = 4;
constexpr int CON_DEFAULT_WIDTH = 78;
constexpr int CON_HISTORY_LINES = 32;
constexpr int CON_HISTORY_MASK = CON_HISTORY_LINES - 1;
constexpr int CON_LINE_SIZE = 256; // bytes of an edit line, prompt and NUL included
constexpr char CON_PROMPT = ']';

struct console_buffer_t {
	char *text[CON_MAXLINES];   // newest at 0, each sized for the width it began with
	int x;                      // bytes in the newest line; 0 starts a new line
	int linewidth;
	int display;                // lines scrolled back from the newest
	int totallines;
	int numlines;
	float times[CON_NOTIFY_TIMES]; // cls.realtime at which each of the newest lines began
};

extern console_buffer_t con;
extern bool con_initialized;

extern cvar_t *con_notifytime, *con_drawNotify, *con_printText, *con_chatmode;
extern cvar_t *con_chatCGame, *con_chatX, *con_chatY, *con_chatWidth, *con_chatFont;

extern char key_lines[CON_HISTORY_LINES][CON_LINE_SIZE];
extern int edit_line, history_line;
extern int key_linepos;
extern int input_prestep;

extern char chat_buffer[CON_LINE_SIZE];
extern int chat_bufferlen, chat_linepos, chat_prestep;
extern bool chat_team;

// The editors do nothing in these states, while the connection is being set up.
bool Con_EditorLocked( void );
void Con_CompleteCommandLine( void );
void Con_SendChatMessage( const char *text, bool team );
// Moves a cursor one visible character left or right within line (from its start).
int Con_CursorLeft( const char *line, int pos, int start );
int Con_CursorRight( const char *line, int pos );
// Removes the UTF-8 character before or at pos; returns the new cursor.
int Con_DeleteBefore( char *line, int pos, int start );
void Con_DeleteAt( char *line, int pos );
// Inserts the UTF-8 form of c at *pos while the line stays below 256 bytes; moves *pos past it.
bool Con_InsertCharacter( char *line, int *pos, wchar_t c );
// Splits clipboard text into its pieces; the pieces are null-terminated in place.
char *Con_NextPastePiece( char **cursor );

// The chat line: typing, cursor movement, paste and sending a message to everybody or the team.
#include "client/console/cl_console_local.h"

#include <algorithm>

// Ends the chat line whether or not anything was sent. chat_prestep needs no reset, because
// Con_DrawChat clamps it to the cursor.
static void Con_ChatDone( void ) {
	chat_buffer[0] = 0;
	chat_bufferlen = chat_linepos = 0;
	CL_SetKeyDest( KEYDEST_GAME );
}

// The shared edit helpers change the text but not chat_bufferlen, so this has to follow each such
// edit.
static void Con_ChatSync( void ) {
	chat_bufferlen = (int)strlen( chat_buffer );
	chat_linepos = std::clamp( chat_linepos, 0, chat_bufferlen );
}

static void Con_ChatPaste( bool primary ) {
	char *cbd = CL_GetClipboardData( primary );
	if( !cbd )
		return;
	char *cursor = cbd;
	char *piece = Con_NextPastePiece( &cursor );
	if( piece ) {
		// Keeps one byte for the NUL. chat_bufferlen must be current here, as the unsigned result
		// sizes the copy.
		const size_t room = CON_LINE_SIZE - 1 - (size_t)chat_bufferlen;
		const size_t add = std::min( strlen( piece ), room );
		memcpy( chat_buffer + chat_bufferlen, piece, add );
		chat_buffer[chat_bufferlen + add] = 0;
		chat_linepos += (int)add;
		Con_ChatSync();
		// More text after a line break sends the message and closes the line: "hi\nbye" sends "hi"
		// and drops "bye", while "hi\n" only inserts "hi".
		if( Con_NextPastePiece( &cursor ) ) {
			Con_SendChatMessage( chat_buffer, chat_team );
			Con_ChatDone();
		}
	}
	CL_FreeClipboardData( cbd );
}

void Con_MessageKeyDown( int key ) {
	if( !con_initialized )
		return;
	const bool ctrl = Key_IsDown( K_CTRL );
	switch( key ) {
	case K_ENTER:
	case KP_ENTER:
		// Enter on an empty line just closes it. Ctrl sends this one message to the team even if
		// the line was opened for everybody.
		if( chat_bufferlen )
			Con_SendChatMessage( chat_buffer, chat_team || ctrl );
		Con_ChatDone();
		break;
	case K_ESCAPE:
		Con_ChatDone();
		break;
	case K_HOME:
	case KP_HOME:
		if( !ctrl )
			chat_linepos = 0;
		break;
	case K_END:
	case KP_END:
		if( !ctrl )
			chat_linepos = chat_bufferlen;
		break;
	case K_INS:
	case KP_INS:
		if( Key_IsDown( K_SHIFT ) )
			Con_ChatPaste( true );
		break;
	case K_LEFTARROW:
	case KP_LEFTARROW:
		chat_linepos = Con_CursorLeft( chat_buffer, chat_linepos, 0 );
		break;
	case K_RIGHTARROW:
	case KP_RIGHTARROW:
		if( chat_linepos < chat_bufferlen )
			chat_linepos = Con_CursorRight( chat_buffer, chat_linepos );
		break;
	case K_DEL:
		Con_DeleteAt( chat_buffer, chat_linepos );
		Con_ChatSync();
		break;
	case K_BACKSPACE:
		if( chat_linepos > 0 ) {
			chat_linepos = Con_DeleteBefore( chat_buffer, chat_linepos, 0 );
			Con_ChatSync();
		}
		break;
	default:
		break;
	}
}

void Con_MessageCharEvent( wchar_t key ) {
	if( !con_initialized )
		return;
	switch( key ) {
	// Control characters arrive as their ASCII codes: Ctrl-A, Ctrl-E, Ctrl-L and Ctrl-V.
	case 1: chat_linepos = 0; return;
	case 5: chat_linepos = chat_bufferlen; return;
	case 12:
		chat_buffer[0] = 0;
		chat_bufferlen = chat_linepos = 0;
		return;
	case 22: Con_ChatPaste( false ); return;
	default: break;
	}
	// Drops the remaining control codes and values beyond the 21 bits that four UTF-8 bytes can
	// carry.
	if( key < 32 || key > 0x1FFFFF || chat_linepos >= CON_LINE_SIZE - 1 )
		return;
	// On failure the text is unchanged, so the length still fits it.
	if( Con_InsertCharacter( chat_buffer, &chat_linepos, key ) )
		Con_ChatSync();
}

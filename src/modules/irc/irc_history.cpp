// The chat history: the newest lines received, newest first, in the engine's "IRC Module" pool.
#include <cstring>

#include "modules/irc/irc_local.h"

// A doubly linked list holds the lines, with the newest at the head and the oldest at the tail.
// Adding pushes at the head and then trims the tail down to the limit; clearing drains from the
// tail with the same helper. A node pointer given to a reader is good only until an add or a clear
// drops that line.
struct irc_chat_history_node_s {
	irc_chat_history_node_s *next;   // older
	irc_chat_history_node_s *prev;   // newer
	size_t length;
	char line[1];
};

static constexpr size_t IRC_HISTORY_MAX_LINES = 256;

static irc_chat_history_node_s *history_head, *history_tail;
static size_t history_lines;
static size_t history_bytes;   // text bytes of the kept lines

// Needs a non-empty list, as the tail is read unchecked; both callers make sure of it. Dropping
// the last node resets both ends.
static void Irc_History_DropOldest( void ) {
	irc_chat_history_node_s *oldest = history_tail;
	history_tail = oldest->prev;
	if( history_tail )
		history_tail->next = nullptr;
	else
		history_head = nullptr;
	history_lines--;
	history_bytes -= oldest->length;
	IRC_Free( oldest );
}

void Irc_History_Add( const char *line ) {
	size_t length = strlen( line );
	// The struct already holds one character, which leaves room for the final zero: "hi" needs 3
	// bytes, 1 in the struct and 2 added.
	auto *node = (irc_chat_history_node_s *)IRC_Alloc( sizeof( irc_chat_history_node_s ) + length );
	// control characters from the wire would move the console's cursor: they become blanks
	for( size_t i = 0; i < length; i++ )
		node->line[i] = (unsigned char)line[i] < 32 ? ' ' : line[i];
	node->line[length] = '\0';
	node->length = length;

	node->next = history_head;
	if( history_head )
		history_head->prev = node;
	history_head = node;
	if( !history_tail )
		history_tail = node;
	history_lines++;
	history_bytes += length;

	while( history_lines > IRC_HISTORY_MAX_LINES )
		Irc_History_DropOldest();
}

void Irc_History_Clear( void ) {
	while( history_tail )
		Irc_History_DropOldest();
}

size_t Irc_History_Size( void ) {
	return history_lines;
}

size_t Irc_History_TotalSize( void ) {
	return history_bytes;
}

const irc_chat_history_node_t *Irc_History_Head( void ) {
	return history_head;
}

// Null in gives null out, so a walk can run on until it gets null.
const irc_chat_history_node_t *Irc_History_Next( const irc_chat_history_node_t *node ) {
	return node ? node->next : nullptr;
}

const irc_chat_history_node_t *Irc_History_Prev( const irc_chat_history_node_t *node ) {
	return node ? node->prev : nullptr;
}

const char *Irc_History_Line( const irc_chat_history_node_t *node ) {
	return node ? node->line : nullptr;
}

// Interface of the network area: message buffers, delta coding, addresses and sockets,
// and the sequenced channel of protocol 15. Every wire value is little-endian and unaligned.
// The folder also holds snapshots and demos (snap.h, demo.h) and the HTTP client (http.h).
// Called by the server and the client (the matchmaker uses HTTP and base64); the game module
// never reaches the network.
#pragma once

#include "qcommon/qcommon.h"
#include "gameshared/q_comref.h"

//
// Limits of the protocol
//

constexpr size_t MAX_MSGLEN = 32768;            // longest message, whole or reassembled
constexpr size_t MAX_PACKETLEN = 1400;          // longest datagram
constexpr size_t FRAGMENT_SIZE = MAX_PACKETLEN - 96;   // longest fragment piece (1304)
// A sequence further ahead than the bound is refused: accepting it would let one forged datagram
// make every real one look old. The bound grows with the channel's silence by one sequence for
// each interval at which its peer may send at the fastest, so a peer whose link was cut always
// resumes, while on a live channel a forger stays within NETCHAN_MAX_SEQUENCE_JUMP of it. A server
// sends one packet per snapshot, at most one every 10 ms (sv_pps 100); a client at most 62 packets
// a second. The server and the client hold their rates to these.
constexpr int32_t NETCHAN_MAX_SEQUENCE_JUMP = 1000;
constexpr unsigned int NETCHAN_SERVER_MSEC_PER_SEQUENCE = 10;
constexpr unsigned int NETCHAN_CLIENT_MSEC_PER_SEQUENCE = 16;
constexpr size_t MAX_MSG_STRING_CHARS = 2048;   // string buffer of the readers, zero included

//
// Message buffers
//

// A caller-owned byte array with a write end and a read position. Reads past cursize
// return -1 and still advance readcount, so a caller detects a short message by testing
// readcount > cursize after a run of reads.
struct msg_t {
	uint8_t *data;
	size_t maxsize;
	size_t cursize;
	size_t readcount;
	bool compressed;        // the bytes from readcount to cursize are a zlib stream
};

void MSG_Init( msg_t *msg, uint8_t *data, size_t length );
void MSG_Clear( msg_t *msg );
void MSG_BeginReading( msg_t *msg );

void *MSG_GetSpace( msg_t *msg, size_t length );
void MSG_WriteData( msg_t *msg, const void *data, size_t length );
void MSG_CopyData( msg_t *msg, const void *data, size_t length );
void MSG_WriteChar( msg_t *msg, int c );
void MSG_WriteByte( msg_t *msg, int c );
void MSG_WriteShort( msg_t *msg, int c );
void MSG_WriteInt3( msg_t *msg, int c );
void MSG_WriteLong( msg_t *msg, int c );
void MSG_WriteFloat( msg_t *msg, float f );
void MSG_WriteString( msg_t *msg, const char *s );
void MSG_WriteDir( msg_t *msg, const vec3_t dir );
// A change mask of up to four bytes; bits 7, 15 and 23 say another byte follows and
// are set by the writer.
void MSG_WriteContinuedBits( msg_t *msg, uint32_t bits );
// An event as a byte whose top bit says a parameter byte follows.
void MSG_WriteEvent( msg_t *msg, int event, int parm );

int MSG_ReadChar( msg_t *msg );
int MSG_ReadByte( msg_t *msg );
int MSG_ReadShort( msg_t *msg );
int MSG_ReadInt3( msg_t *msg );
int MSG_ReadLong( msg_t *msg );
float MSG_ReadFloat( msg_t *msg );
void MSG_ReadDir( msg_t *msg, vec3_t dir );
uint32_t MSG_ReadContinuedBits( msg_t *msg );
void MSG_ReadEvent( msg_t *msg, int32_t *event, int32_t *parm );
void MSG_ReadData( msg_t *msg, void *buffer, size_t length );
bool MSG_SkipData( msg_t *msg, size_t length );
// The string readers share one static buffer: copy the result before the next string read.
char *MSG_ReadString( msg_t *msg );
char *MSG_ReadStringLine( msg_t *msg );
char *MSG_ReadString2( msg_t *msg, bool linebreak );

//
// Delta coding of entity states and user commands
//

// Entity change bits; the bytes 0x80, 0x8000 and 0x800000 say another bit byte follows.
enum : uint32_t {
	U_ORIGIN1 = 1u << 0,
	U_ORIGIN2 = 1u << 1,
	U_ORIGIN3 = 1u << 2,
	U_ANGLE1 = 1u << 3,
	U_ANGLE2 = 1u << 4,
	U_EVENT = 1u << 5,
	U_REMOVE = 1u << 6,
	U_MOREBITS1 = 1u << 7,

	U_NUMBER16 = 1u << 8,
	U_FRAME8 = 1u << 9,
	U_SVFLAGS = 1u << 10,
	U_MODEL = 1u << 11,
	U_TYPE = 1u << 12,
	U_OTHERORIGIN = 1u << 13,
	U_SKIN8 = 1u << 14,
	U_MOREBITS2 = 1u << 15,

	U_EFFECTS8 = 1u << 16,
	U_WEAPON = 1u << 17,
	U_SOUND = 1u << 18,
	U_MODEL2 = 1u << 19,
	U_LIGHT = 1u << 20,
	U_SOLID = 1u << 21,
	U_EVENT2 = 1u << 22,
	U_MOREBITS3 = 1u << 23,

	U_SKIN16 = 1u << 24,
	U_ANGLE3 = 1u << 25,
	U_EFFECTS16 = 1u << 27,
	U_FRAME16 = 1u << 29,
	U_TEAM = 1u << 30,
};

void MSG_WriteDeltaEntity( const entity_state_t *from, const entity_state_t *to, msg_t *msg,
	bool force, bool transmitOrigin2 );
// Reads the change bits and the entity number (not validated: the caller checks the range).
int MSG_ReadEntityBits( msg_t *msg, unsigned *bits );
void MSG_ReadDeltaEntity( msg_t *msg, const entity_state_t *from, entity_state_t *to, int number,
	unsigned bits );

void MSG_WriteDeltaUsercmd( msg_t *msg, const usercmd_t *from, const usercmd_t *cmd );
void MSG_ReadDeltaUsercmd( msg_t *msg, const usercmd_t *from, usercmd_t *cmd );

//
// Addresses and sockets
//

enum netadr_type_t {
	NETADDR_NOTRANSMIT = 0,     // a sink: sends succeed and go nowhere
	NETADDR_LOOPBACK = 1,
	NETADDR_IPV4 = 2,
	NETADDR_IPV6 = 3,
};

struct netadr_ipv4_t {
	uint8_t ip[4];              // network order
	uint16_t port;              // network byte order
};

struct netadr_ipv6_t {
	uint8_t ip[16];             // network order
	uint16_t port;              // network byte order
	uint32_t scope_id;
};

// A value record; an all-zero record is a no-transmit address.
struct netadr_t {
	netadr_type_t type;
	union {
		netadr_ipv4_t ipv4;
		netadr_ipv6_t ipv6;
	} address;
};

enum socket_type_t {
	SOCKET_LOOPBACK = 0,
	SOCKET_UDP = 1,
};

struct socket_t {
	bool open;
	socket_type_t type;
	netadr_t address;           // the address it was opened with
	bool server;                // packets from a non-server socket carry the qport
	int handle;                 // UDP: the descriptor; loopback: the end's index (0 or 1)
};

enum net_error_t {
	NET_ERR_UNKNOWN = -1,
	NET_ERR_NONE = 0,
	NET_ERR_CONNRESET,
	NET_ERR_INPROGRESS,
	NET_ERR_MSGSIZE,
	NET_ERR_WOULDBLOCK,
	NET_ERR_UNSUPPORTED,
};

void NET_InitAddress( netadr_t *address, netadr_type_t type );
void NET_BroadcastAddress( netadr_t *address, int port );
unsigned short NET_GetAddressPort( const netadr_t *address );
void NET_SetAddressPort( netadr_t *address, unsigned short port );
bool NET_CompareAddress( const netadr_t *a, const netadr_t *b );
bool NET_CompareBaseAddress( const netadr_t *a, const netadr_t *b );
bool NET_IsLocalAddress( const netadr_t *address );
bool NET_IsLANAddress( const netadr_t *address );
bool NET_IsAnyAddress( const netadr_t *address );
// The text lives in one static buffer that the next call overwrites.
const char *NET_AddressToString( const netadr_t *address );
// Resolves host names with a blocking lookup.
bool NET_StringToAddress( const char *s, netadr_t *address );

bool NET_OpenSocket( socket_t *socket, socket_type_t type, const netadr_t *address, bool server );
void NET_CloseSocket( socket_t *socket );
bool NET_SendPacket( const socket_t *socket, const void *data, size_t length, const netadr_t *address );
// 1: a datagram is in msg and its source in address; 0: nothing waits; -1: error (NET_ErrorString).
int NET_GetPacket( const socket_t *socket, netadr_t *address, msg_t *msg );
int NET_Get( const socket_t *socket, netadr_t *address, void *data, size_t length );
bool NET_Send( const socket_t *socket, const void *data, size_t length, const netadr_t *address );
// Waits at most msec for one of the null-terminated list of UDP sockets to become readable;
// the number of readable sockets, 0 when the time ran out, -1 on an error.
int NET_Sleep( int msec, socket_t *sockets[] );
typedef void ( *net_monitor_callback_t )( socket_t *socket );
int NET_Monitor( int msec, socket_t *sockets[], net_monitor_callback_t read_cb,
	net_monitor_callback_t exception_cb );
const char *NET_SocketTypeToString( socket_type_t type );
const char *NET_SocketToString( const socket_t *socket );

void NET_Init( void );
void NET_Shutdown( void );
void NET_ShowIP( void );
const char *NET_ErrorString( void );
void NET_SetErrorString( const char *format, ... ) Q_PRINTF_FMT( 1, 2 );
void NET_SetErrorStringFromLastError( const char *function );
int NET_AsyncResolveHostname( int handle );

// The operating system's side of the sockets (POSIX here).
void Sys_NET_Init( void );
void Sys_NET_Shutdown( void );
net_error_t Sys_NET_GetLastError( void );
// The system's text for the last error (read before anything else can change it).
const char *Sys_NET_LastErrorText( void );
int Sys_NET_AsyncResolveHostname( int handle );

//
// Sequenced channel
//

struct netchan_t {
	const socket_t *socket;
	int dropped;                // packets missed just before the last accepted one
	netadr_t remoteAddress;
	uint16_t qport;
	int32_t incomingSequence;
	int32_t incomingAcknowledged;
	int32_t outgoingSequence;
	unsigned int incomingTime;  // Sys_Milliseconds of the last accepted packet, or of the setup

	// reassembly of an incoming fragmented message
	int32_t fragmentSequence;
	size_t fragmentLength;
	uint8_t fragmentBuffer[MAX_MSGLEN];

	// an outgoing fragmented message still being sent
	bool unsentFragments;
	size_t unsentFragmentStart;
	size_t unsentLength;
	uint8_t unsentBuffer[MAX_MSGLEN];
	bool unsentIsCompressed;
};

void Netchan_Init( void );
void Netchan_Shutdown( void );
uint16_t Netchan_GamePort( void );
void Netchan_Setup( netchan_t *chan, const socket_t *socket, const netadr_t *address, uint16_t qport );
// False when a packet was refused; a message over MAX_MSGLEN is a drop error.
bool Netchan_Transmit( netchan_t *chan, msg_t *msg );
bool Netchan_TransmitNextFragment( netchan_t *chan );
bool Netchan_PushAllFragments( netchan_t *chan );
void Netchan_DropAllFragments( netchan_t *chan );
// True when msg holds a whole message with readcount just past the channel header.
bool Netchan_Process( netchan_t *chan, msg_t *msg );
int Netchan_CompressMessage( msg_t *msg );
int Netchan_DecompressMessage( msg_t *msg );
// Connectionless packets; data that does not fit one packet is refused (false).
bool Netchan_OutOfBand( const socket_t *socket, const netadr_t *address, size_t length, const void *data );
bool Netchan_OutOfBandPrint( const socket_t *socket, const netadr_t *address, const char *format, ... )
	Q_PRINTF_FMT( 3, 4 );

// First failing bodies; replaced as the area is built.
#include "gameshared/q_colors.h"

int Q_GrabCharFromColorString( const char **pstr, char *c, int *colorindex ) { return (int)0; }
wchar_q Q_GrabWCharFromUtf8String( const char **pstr ) { return (wchar_q)0; }
int Q_GrabWCharFromColorString( const char **pstr, wchar_q *wc, int *colorindex ) { return (int)0; }
const char * COM_RemoveColorTokensExt( const char *str, bool keepEscapedCarets ) { return nullptr; }
int COM_SanitizeColorString( const char *str, char *buf, int bufsize, int maxprintablechars, int startcolor ) { return (int)0; }
const char * Q_ColorStringTerminator( const char *str, int finalcolor ) { return nullptr; }
const char * COM_RemoveJunkChars( const char *in ) { return nullptr; }
int COM_ReadColorRGBString( const char *in ) { return (int)0; }
int COM_ValidatePlayerColor( int rgbcolor ) { return (int)0; }
const char * Q_WCharToUtf8( wchar_q wc ) { return nullptr; }
size_t Q_Utf8SyncPos( const char *str, size_t pos, int dir ) { return (size_t)0; }

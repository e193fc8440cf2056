// URL files of the file system: a handle slot whose data comes from a buffered HTTP request.
// The file system's handle code calls these for names that begin with "http://".
#pragma once

#include <stddef.h>

struct filehandle_s;

// Opens a read stream: the announced size, 0 while it is not known yet (or at once with
// nosize), -1 when no request could be made or the stream ended with nothing.
int FS_OpenUrlStream( const char *url, int *filenum, bool nosize );
// The size a URL announces, or -1; the stream is closed again.
int FS_UrlStreamLength( const char *url );
int FS_ReadUrlStream( filehandle_s *fh, void *buffer, size_t len );
int FS_TellUrlStream( const filehandle_s *fh );
int FS_EofUrlStream( const filehandle_s *fh );
void FS_CloseUrlStream( filehandle_s *fh );

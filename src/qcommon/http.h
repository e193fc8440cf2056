// The HTTP client's lifecycle as the engine core drives it: transfers complete as callbacks run
// from zvrcurl_perform, which the frame calls before the server and the client.
#pragma once

void zvrcurl_init( void );
int zvrcurl_perform( void ); // transfers still running plus those completed now
void zvrcurl_cleanup( void );

// Collects what Com_Printf prints while it lives, through the engine's print redirection.
#pragma once

#include <string>

#include "qcommon/common.h"

class PrintCapture {
public:
	PrintCapture() {
		buffer_[0] = 0;
		Com_BeginRedirect( 1, buffer_, sizeof( buffer_ ), &PrintCapture::Flush, this );
	}
	~PrintCapture() { Stop(); }
	PrintCapture( const PrintCapture & ) = delete;
	PrintCapture &operator=( const PrintCapture & ) = delete;

	// Everything printed so far.
	const std::string &Text() {
		Stop();
		return text_;
	}

private:
	void Stop() {
		if( active_ ) {
			Com_EndRedirect();
			active_ = false;
		}
	}
	static void Flush( int, const char *buffer, const void *extra ) {
		( (PrintCapture *)extra )->text_ += buffer;
	}

	char buffer_[4096];
	std::string text_;
	bool active_ = true;
};

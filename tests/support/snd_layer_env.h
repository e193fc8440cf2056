// Our sound layer in the test's own process, through a fake engine table: cvars and files kept
// in memory, a clock and entity positions the test sets, and no audio device (unless the test
// names one of SDL's drivers), so that the test draws the mix itself (S_PaintSamples) or through
// the AVI dump.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "modules/snd_zn/snd_local.h"
#include "support/wav_file.h"

extern "C" sound_exports_t *GetSoundAPI( sound_imports_t *imports );

namespace testsupport {

class SoundLayerTest : public ::testing::Test {
protected:
	struct File {
		std::vector<uint8_t> bytes;
	};
	struct Open {
		std::string name;
		size_t pos;
	};
	struct Cvar {
		cvar_t var;
		std::string name, string;
	};

	static inline std::map<std::string, std::unique_ptr<Cvar>> cvars;
	static inline std::map<std::string, File> files;
	static inline std::map<int, Open> opened;
	static inline int nextHandle;
	static inline bool failWrites;
	static inline unsigned int clock;
	static inline std::map<int, std::vector<float>> entities;
	static inline std::string printed;
	static inline int livePools;
	static inline std::map<void *, size_t> blocks;
	static inline size_t liveBytes, peakBytes;   // of the layer's blocks

	sound_exports_t *se = nullptr;
	const char *driver_ = "no-such-driver";

	void SetUp() override {
		cvars.clear();
		files.clear();
		opened.clear();
		nextHandle = 1;
		failWrites = false;
		clock = 1000;
		entities.clear();
		printed.clear();
		livePools = 0;
		peakBytes = liveBytes;
		// no device, unless a test names SDL's driver: the mix is the test's to draw
		setenv( "SDL_AUDIODRIVER", driver_, 1 );
		sound_imports_t imports = Imports();
		se = GetSoundAPI( &imports );
		ASSERT_TRUE( se->Init( nullptr, 1024, false ) );
		SetCvar( "s_volume", "1" );
		se->SetAttenuationModel( 3, 8000.0f, 175.0f );
		Listen( { 0, 0, 0 } );
	}
	void TearDown() override {
		se->Shutdown( false );
		EXPECT_EQ( livePools, 0 );
		unsetenv( "SDL_AUDIODRIVER" );
	}

	static void SetCvar( const std::string &name, const std::string &value ) {
		Cvar *c = Find( name, value );
		c->string = value;
		c->var.string = c->string.data();
		c->var.value = (float)atof( value.c_str() );
		c->var.integer = atoi( value.c_str() );
	}

	// A 16-bit PCM file of the frames (interleaved when stereo) under the name.
	static void PutWav( const std::string &name, const std::vector<int16_t> &samples, int rate = SND_DEFAULT_RATE,
		int channels = 1 ) {
		files[name].bytes = WriteWav( samples, rate, channels );
	}
	// A mono sound of one value held for the frames.
	sfx_s *Level( const std::string &name, int16_t value, int frames, int rate = SND_DEFAULT_RATE ) {
		PutWav( name, std::vector<int16_t>( (size_t)frames, value ), rate );
		return se->RegisterSound( name.c_str() );
	}

	// The listener at the origin looking along +x; its right is -y.
	void Listen( std::vector<float> origin ) {
		const vec3_t o = { origin[0], origin[1], origin[2] }, zero = { 0, 0, 0 };
		const vec3_t forward = { 1, 0, 0 }, right = { 0, -1, 0 }, up = { 0, 0, 1 };
		se->Update( o, zero, forward, right, up, false );
	}

	// The next frames of the mix, interleaved left and right.
	static std::vector<int16_t> Paint( int frames ) {
		std::vector<int16_t> out( 2 * (size_t)frames );
		S_PaintSamples( out.data(), frames );
		return out;
	}

	static int BusyChannels() {
		int n = 0;
		for( const channel_t &ch : snd_channels )
			n += ch.sfx != nullptr;
		return n;
	}

private:
	static Cvar *Find( const std::string &name, const std::string &value ) {
		auto &slot = cvars[name];
		if( !slot ) {
			slot = std::make_unique<Cvar>();
			slot->name = name;
			slot->string = value;
			slot->var.name = slot->name.data();
			slot->var.string = slot->string.data();
			slot->var.value = (float)atof( value.c_str() );
			slot->var.integer = atoi( value.c_str() );
		}
		return slot.get();
	}

	static sound_imports_t Imports() {
		sound_imports_t im;
		memset( &im, 0, sizeof( im ) );
		im.Error = []( const char *msg ) {
			ADD_FAILURE() << "the sound layer raised a fatal error: " << msg;
			abort();
		};
		im.Print = []( const char *msg ) { printed += msg; };
		im.Cvar_Get = []( const char *name, const char *value, cvar_flag_t ) { return &Find( name, value )->var; };
		im.Cvar_Value = []( const char *name ) {
			auto it = cvars.find( name );
			return it == cvars.end() ? 0.0f : it->second->var.value;
		};
		im.FS_FOpenFile = []( const char *name, int *file, int mode ) -> int {
			if( mode == FS_READ ) {
				auto it = files.find( name );
				if( it == files.end() )
					return -1;
				*file = nextHandle++;
				opened[*file] = { name, 0 };
				return (int)it->second.bytes.size();
			}
			if( mode != FS_WRITE || failWrites )
				return -1;
			files[name].bytes.clear();
			*file = nextHandle++;
			opened[*file] = { name, 0 };
			return 0;
		};
		im.FS_Read = []( void *buffer, size_t len, int file ) -> int {
			Open &o = opened.at( file );
			const std::vector<uint8_t> &b = files[o.name].bytes;
			const size_t n = std::min( len, b.size() - o.pos );
			memcpy( buffer, b.data() + o.pos, n );
			o.pos += n;
			return (int)n;
		};
		im.FS_Write = []( const void *buffer, size_t len, int file ) -> int {
			Open &o = opened.at( file );
			std::vector<uint8_t> &b = files[o.name].bytes;
			if( b.size() < o.pos + len )
				b.resize( o.pos + len );
			memcpy( b.data() + o.pos, buffer, len );
			o.pos += len;
			return (int)len;
		};
		im.FS_Seek = []( int file, int offset, int whence ) -> int {
			Open &o = opened.at( file );
			const size_t size = files[o.name].bytes.size();
			const long base = whence == FS_SEEK_SET ? 0 : whence == FS_SEEK_CUR ? (long)o.pos : (long)size;
			o.pos = (size_t)std::clamp( base + offset, 0L, (long)size );
			return 0;
		};
		im.FS_FCloseFile = []( int file ) { opened.erase( file ); };
		im.Milliseconds = []() { return clock; };
		im.MemAllocPool = []( const char *, const char *, int ) {
			livePools++;
			return (mempool_t *)&livePools;
		};
		im.MemAlloc = []( mempool_t *, size_t size, const char *, int ) {
			void *block = calloc( 1, size );
			blocks[block] = size;
			liveBytes += size;
			peakBytes = std::max( peakBytes, liveBytes );
			return block;
		};
		im.MemFree = []( void *data, const char *, int ) {
			liveBytes -= blocks.at( data );
			blocks.erase( data );
			free( data );
		};
		// the layer has one pool: freeing it frees every block
		im.MemFreePool = []( mempool_t **pool, const char *, int ) {
			livePools--;
			for( const auto &block : blocks )
				free( block.first );
			blocks.clear();
			liveBytes = 0;
			*pool = nullptr;
		};
		im.GetEntitySpatilization = []( int entnum, vec3_t origin, vec3_t velocity ) {
			auto it = entities.find( entnum );
			if( it != entities.end() )
				VectorSet( origin, it->second[0], it->second[1], it->second[2] );
			if( velocity )
				VectorClear( velocity );
		};
		return im;
	}
};

}  // namespace testsupport

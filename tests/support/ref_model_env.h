// Model loader tests: the renderer started over the recording GL (so skins register as shaders and
// static buffers are made), and a model record with its own pool that a loader fills.
#pragma once

#include <string>
#include <vector>

#include "ref_gl/models/r_model_record.h"
#include "support/ref_fake_env.h"

class RefModels : public RefFakeGL {
protected:
	void SetUp() override {
		RefFakeGL::SetUp();
		StartFull();
		glConfig.ext.GLSL = false;  // the tests that want tangents turn it on
	}
	void TearDown() override {
		FreeModel();
		RefFakeGL::TearDown();
	}

	// A fresh record named name, as the registry hands a slot to a loader.
	model_t *NewModel( const char *name ) {
		FreeModel();
		name_ = name;
		mod_ = model_t{};
		mod_.name = &name_[0];
		mod_.mempool = Mem_AllocPool( nullptr, name );
		return &mod_;
	}
	// Runs the loader over the bytes; the drop error's message, or "" when the model loaded.
	template <typename Loader>
	std::string LoadWith( Loader loader, const char *name, const std::vector<uint8_t> &bytes ) {
		model_t *mod = NewModel( name );
		try {
			loader( mod, bytes.data(), bytes.size() );
		} catch( const ComDropError &e ) {
			return e.what();
		}
		return "";
	}
	void FreeModel() {
		if( mod_.mempool )
			Mem_FreePool( &mod_.mempool );
		mod_ = model_t{};
	}

	model_t mod_{};

private:
	std::string name_;
};

// Frame buffer objects: render-to-texture targets in a table of 1024, addressed by 1-based
// numbers; number 0 is the window's own framebuffer.
#include "ref_gl/r_local.h"

// Hands out framebuffer objects by number and tracks which one is bound. An entry is free when its
// objectID is 0; R_RegisterFBObject fills the first such entry, R_AttachTextureToFBOject gives it
// its attachments, and R_UseFBObject makes it the render target. Entries not stamped by
// R_TouchFBObject in the current registration are deleted by R_FreeUnusedFBObjects.
// R_InitFBObjects has to run first, and without the extension it leaves the module switched off,
// so registering returns 0.
static framebuffer_object_t r_framebuffer_objects[MAX_FRAMEBUFFER_OBJECTS];
// Entries in use so far, freed ones among them. It does not shrink when objects are deleted, so
// the numbers of the others stay valid.
static int r_num_framebuffer_objects;
static int r_bound_framebuffer_object;
static bool r_frambuffer_objects_initialized;

void R_InitFBObjects( void ) {
	if( !glConfig.ext.framebuffer_object )
		return;
	r_num_framebuffer_objects = 0;
	memset( r_framebuffer_objects, 0, sizeof( r_framebuffer_objects ) );
	qglBindFramebufferEXT( GL_FRAMEBUFFER_EXT, 0 );
	r_bound_framebuffer_object = 0;
	r_frambuffer_objects_initialized = true;
}

// Deletes the GL objects and zeroes their names, which marks the entry as free and makes a second
// call do nothing. The attached texture is not deleted.
void R_DeleteFBObject( framebuffer_object_t *fbo ) {
	if( fbo->renderBufferAttachment ) {
		qglDeleteRenderbuffersEXT( 1, &fbo->renderBufferAttachment );
		fbo->renderBufferAttachment = 0;
	}
	if( fbo->objectID ) {
		qglDeleteFramebuffersEXT( 1, &fbo->objectID );
		fbo->objectID = 0;
	}
}

int R_RegisterFBObject( void ) {
	if( !r_frambuffer_objects_initialized )
		return 0;

	int i;
	for( i = 0; i < r_num_framebuffer_objects; i++ ) {
		if( !r_framebuffer_objects[i].objectID )
			break;
	}
	// No gap was found, so the table grows by one entry; it is full only when every entry up to
	// the limit is taken.
	if( i == r_num_framebuffer_objects ) {
		if( r_num_framebuffer_objects == MAX_FRAMEBUFFER_OBJECTS ) {
			Com_Printf( "^3R_RegisterFBObject: framebuffer objects limit exceeded\n" );
			return 0;
		}
		r_num_framebuffer_objects++;
	}

	GLuint fbID = 0;
	qglGenFramebuffersEXT( 1, &fbID );
	framebuffer_object_t *fbo = &r_framebuffer_objects[i];
	// Wipes what the former owner left, registrationSequence included, so the caller has to touch
	// the new object to keep it through the next cleanup.
	memset( fbo, 0, sizeof( *fbo ) );
	fbo->objectID = fbID;
	return i + 1;
}

framebuffer_object_t *R_FBObjectSlot( int object ) {
	assert( object > 0 && object <= r_num_framebuffer_objects );
	return &r_framebuffer_objects[object - 1];
}

int R_NumFBObjects( void ) {
	return r_num_framebuffer_objects;
}

void R_TouchFBObject( int object ) {
	R_FBObjectSlot( object )->registrationSequence = r_front.registrationSequence;
}

int R_ActiveFBObject( void ) {
	return r_bound_framebuffer_object;
}

bool R_CheckFBObjectStatus( void ) {
	if( !r_frambuffer_objects_initialized )
		return false;
	// incomplete attachments and the like are as unusable as an unsupported combination
	return qglCheckFramebufferStatusEXT( GL_FRAMEBUFFER_EXT ) == GL_FRAMEBUFFER_COMPLETE_EXT;
}

// Number 0 returns to the window and reports whether framebuffer objects are available; other
// numbers report whether the object is complete. The number is recorded as bound even if it is
// not.
bool R_UseFBObject( int object ) {
	if( !object ) {
		if( r_frambuffer_objects_initialized )
			qglBindFramebufferEXT( GL_FRAMEBUFFER_EXT, 0 );
		r_bound_framebuffer_object = 0;
		return r_frambuffer_objects_initialized;
	}
	if( !r_frambuffer_objects_initialized )
		return false;
	qglBindFramebufferEXT( GL_FRAMEBUFFER_EXT, R_FBObjectSlot( object )->objectID );
	r_bound_framebuffer_object = object;
	return R_CheckFBObjectStatus();
}

// Binds the object only for the time of the change. A depth texture becomes the depth attachment
// itself; a colour texture is paired with a depth renderbuffer of its size.
bool R_AttachTextureToFBOject( int object, image_t *texture, bool depthTexture ) {
	assert( texture );
	if( !object || !r_frambuffer_objects_initialized )
		return false;

	framebuffer_object_t *fbo = R_FBObjectSlot( object );
	qglBindFramebufferEXT( GL_FRAMEBUFFER_EXT, fbo->objectID );

	if( depthTexture ) {
		qglFramebufferTexture2DEXT( GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, texture->texnum, 0 );
		// With no colour attachment there is nothing to draw to or read from, and the object would
		// count as incomplete without these two calls.
		qglDrawBuffer( GL_NONE );
		qglReadBuffer( GL_NONE );
	} else {
		// Created at the first colour attachment and reused later; only its storage is sized anew.
		if( !fbo->renderBufferAttachment )
			qglGenRenderbuffersEXT( 1, &fbo->renderBufferAttachment );
		qglBindRenderbufferEXT( GL_RENDERBUFFER_EXT, fbo->renderBufferAttachment );
		qglRenderbufferStorageEXT( GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT16, texture->upload_width, texture->upload_height );
		qglBindRenderbufferEXT( GL_RENDERBUFFER_EXT, 0 );
		qglFramebufferRenderbufferEXT( GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
			fbo->renderBufferAttachment );
		// A texture with more than one layer is attached as 3D, with layer 0 as the target.
		if( texture->depth == 1 )
			qglFramebufferTexture2DEXT( GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture->texnum, 0 );
		else
			qglFramebufferTexture3DEXT( GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_3D, texture->texnum, 0, 0 );
		fbo->textureAttachment = texture;
	}

	// Must be asked before the old binding returns, because the check looks at whichever object is
	// bound.
	const bool status = R_CheckFBObjectStatus();

	// r_bound_framebuffer_object was not changed above, so it still names the caller's target.
	const int bound = r_bound_framebuffer_object;
	qglBindFramebufferEXT( GL_FRAMEBUFFER_EXT, bound ? R_FBObjectSlot( bound )->objectID : 0 );
	return status;
}

void R_FreeUnusedFBObjects( void ) {
	if( !r_frambuffer_objects_initialized )
		return;
	for( int i = 0; i < r_num_framebuffer_objects; i++ ) {
		if( r_framebuffer_objects[i].registrationSequence != r_front.registrationSequence )
			R_DeleteFBObject( &r_framebuffer_objects[i] );
	}
}

// Deletes the objects before the count and the table are cleared, since their GL names would be
// lost otherwise. R_InitFBObjects can then start again.
void R_ShutdownFBObjects( void ) {
	if( !r_frambuffer_objects_initialized )
		return;
	for( int i = 0; i < r_num_framebuffer_objects; i++ )
		R_DeleteFBObject( &r_framebuffer_objects[i] );
	qglBindFramebufferEXT( GL_FRAMEBUFFER_EXT, 0 );
	r_bound_framebuffer_object = 0;
	r_frambuffer_objects_initialized = false;
	r_num_framebuffer_objects = 0;
	memset( r_framebuffer_objects, 0, sizeof( r_framebuffer_objects ) );
}

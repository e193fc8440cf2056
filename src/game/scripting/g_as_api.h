// The script API's tables: enumerations, classes with their behaviours, methods and properties,
// global functions and properties. One routine registers them on every engine; the same tables
// are dumped as headers for script authors.
#pragma once

#include "game/scripting/g_as_local.h"

struct as_enumval_t {
	const char *name;
	int value;
};

struct as_enum_t {
	const char *name;
	const as_enumval_t *values;
};

struct as_behavior_t {
	int behavior;
	const char *declaration;
	const void *funcPointer;
	int callConv;
};

struct as_method_t {
	const char *declaration;
	const void *funcPointer;
	int callConv;
};

struct as_property_t {
	const char *declaration;
	unsigned int offset;
};

struct as_class_descriptor_t {
	const char *name;
	unsigned int typeFlags;
	size_t size;
	const char *const *funcdefs;
	const as_behavior_t *behaviors;
	const as_method_t *methods;
	const as_property_t *properties;
	const void *unused1, *unused2;
};

struct as_global_function_t {
	const char *declaration;
	const void *pointer;
	angel_funcid_t *idPointer;
};

struct as_global_property_t {
	const char *declaration;
	void *pointer;
};

extern const as_enum_t asEnums[];
extern const as_class_descriptor_t *const asClassesDescriptors[];
extern const as_global_function_t asGlobFuncs[];
extern const as_global_property_t asGlobProps[];

extern const as_class_descriptor_t asTraceClassDescriptor, asItemClassDescriptor, asMatchClassDescriptor,
	asGametypeClassDescriptor, asTeamListClassDescriptor, asScoreStatsClassDescriptor, asBotClassDescriptor,
	asGameClientDescriptor, asGameEntityClassDescriptor;

#define ASFUNC( f ) reinterpret_cast<const void *>( f )

// Script strings made by natives.
asstring_t *G_asString( const char *text );
// A script string's bytes, "" for a null one.
inline const char *G_asText( const asstring_t *str ) {
	return str && str->buffer ? str->buffer : "";
}

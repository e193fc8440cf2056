// Base types and limits of the shared library, and the headers of its parts.
// Compiled into both deliverables: it calls only the standard library. Every area of both
// includes it.
#pragma once

#include <cassert>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "unix/sys_platform.h"

typedef uint8_t byte;

typedef float vec_t;
typedef vec_t vec2_t[2];
typedef vec_t vec3_t[3];
typedef vec_t vec4_t[4];
typedef vec_t vec5_t[5];

// Limits shared by several areas; an area's own limits live in its header.
constexpr int MAX_QPATH = 64;           // file paths inside the game folders
constexpr int MAX_STRING_CHARS = 1024;  // one console line, one command's text
constexpr int MAX_STRING_TOKENS = 256;  // words of one command line

#if defined( __GNUC__ )
#define Q_PRINTF_FMT( fmtArg, firstArg ) __attribute__( ( format( printf, fmtArg, firstArg ) ) )
#define Q_NORETURN __attribute__( ( noreturn ) )
#else
#define Q_PRINTF_FMT( fmtArg, firstArg )
#define Q_NORETURN
#endif

#include "gameshared/q_string.h"
#include "gameshared/q_math.h"
#include "gameshared/q_alloc.h"
#include "gameshared/q_patch.h"
#include "gameshared/q_parse.h"
#include "gameshared/q_colors.h"
#include "gameshared/q_info.h"

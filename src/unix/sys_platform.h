// The platform's words in one place: architecture, operating system, module file names, folders.
#pragma once

#define ARCH "x86_64"
#define OSNAME "Linux"
// A module's file name is its base name followed by this suffix ("game" -> "game_x86_64.so").
// The platform layer (unix/) serves the engine through qcommon/sys.h, unix/sys_fs.h and the
// window layer ref_gl/r_glimp.h; it holds the program's entry (unix_main.cpp).
#define LIB_SUFFIX "_" ARCH ".so"
#define LIB_PREFIX ""

#define APPLICATION "Ardvex"
#define APP_VERSION_MAJOR 1
#define APP_VERSION_MINOR 0
#define APP_VERSION_STR "1.00"
#define APP_PROTOCOL_VERSION 15
#define APP_URI_SCHEME "Ardvex://"
#define APP_URI_PROTO_SCHEME "Ardvex15://"
#define DEFAULT_BASEGAME "basezvr"

#ifndef ARDVEX_BUILD_DATE
#define ARDVEX_BUILD_DATE __DATE__
#endif
// "1.00 x86_64 <build date> Linux"
#define APP_VERSION_FULL APP_VERSION_STR " " ARCH " " ARDVEX_BUILD_DATE " " OSNAME

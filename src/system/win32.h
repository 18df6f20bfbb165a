#pragma once
// The one include of <windows.h>, for the _win32.cpp files only.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601  // Windows 7: PROC_THREAD_ATTRIBUTE_HANDLE_LIST
#endif
#include <windows.h>

// The core of the MFC stand-in: strings, objects, exceptions, files, archives and collections.
#pragma once

#include <windows.h>

#include "afxstr.h"
#include "afxobject_.h"
#include "afxexception_.h"
#include "afxfile_.h"
#include "afxstdiofile_.h"
#include "afxarchive_.h"
#include "afxcoll.h"

// Lexmund: the vault client's library of localised texts and dialog layout.
#pragma once

#include "LexmundTexts.h"
#include "StrWnd.h"

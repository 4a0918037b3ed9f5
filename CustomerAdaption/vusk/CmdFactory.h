// Turns a stored command type id into a new command bound to its action.
#pragma once

class Action;
class Cmd;

// A new command of type 1 to 25 owned by the caller, or null for any other id.
Cmd *goCreateCmd(int iType, Action *pOwner);

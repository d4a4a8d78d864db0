/*
 * Gives the shell's shared record its storage; static duration zeroes every field.
 */
#include "shell/ShellState.h"

ShellState gShell;

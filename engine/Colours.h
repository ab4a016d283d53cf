#pragma once
// The colour check of a colour settings source, installed as "INI.RC": it
// applies only where the installed file selects the same colour scheme.

struct PackageFile;

// "INI.RC" at `path` has a line of exactly three tokens (response-file
// tokens, so they may be quoted) "WX_Colors", "Display" and a scheme name
// (the first two without case), and the entry's name is that scheme name
// (without case) followed by a full stop. An unreadable file, or no such
// line, fails the check.
bool ColoursAllowUpdate(const PackageFile* file, const char* path);

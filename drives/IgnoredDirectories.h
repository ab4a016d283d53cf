#pragma once
// The log line for a directory whose listing met a name longer than the
// system can hold: its subdirectories beyond that point are not walked.

void LogIgnoredDirectories(const char* directory);

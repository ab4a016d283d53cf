#include "drives/IgnoredDirectories.h"

#include "log/Log.h"

void LogIgnoredDirectories(const char* directory) {
    MessageArgument argument(directory);
    // Message 73: "Directories under %s have been ignored because ..."
    (void)WriteLogLine(73, &argument, 1, 0);
}

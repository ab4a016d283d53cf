// A child for the program tests.
//   report [CODE]: prints argc, each argument and the variables QRX_MACHINE,
//                  TEST_VAR and HOME, then ends with CODE (default 0)
//   copy [CODE]:   copies standard input to standard output
//   fd N [CODE]:   copies handle N to standard output
//   sleep:         waits until it is ended

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

void Copy(int from) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(from, buffer, sizeof buffer)) > 0)
        if (write(1, buffer, static_cast<size_t>(n)) != n)
            std::exit(99);
}

void Show(const char* name) {
    const char* value = std::getenv(name);
    std::printf("%s=%s\n", name, value ? value : "(none)");
}

} // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "report";
    int codeIndex = 2;
    if (std::strcmp(mode, "copy") == 0) {
        Copy(0);
    } else if (std::strcmp(mode, "fd") == 0 && argc > 2) {
        Copy(std::atoi(argv[2]));
        codeIndex = 3;
    } else if (std::strcmp(mode, "sleep") == 0) {
        for (;;)
            pause();
    } else {
        std::printf("argc=%d\n", argc);
        for (int i = 0; i < argc; ++i)
            std::printf("argv[%d]=<%s>\n", i, argv[i]);
        Show("QRX_MACHINE");
        Show("TEST_VAR");
        Show("HOME");
    }
    std::fflush(stdout);
    return argc > codeIndex ? std::atoi(argv[codeIndex]) : 0;
}

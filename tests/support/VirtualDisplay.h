#pragma once
// A private X server (Xvfb) for a test that shows a real window, on the
// first free display number from 97 on, and the host programs such a test
// drives it with.
//
//   VirtualDisplay display;
//   if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << ...;
//   ASSERT_TRUE(display.Start());
//   setenv("DISPLAY", display.Name().c_str(), 1);

#include <string>
#include <sys/types.h>

class VirtualDisplay {
  public:
    VirtualDisplay() = default;
    ~VirtualDisplay() { Stop(); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // A 1024 x 768 screen; false when no display number could be had. With
    // a folder, the server keeps its screen there as a window dump file
    // (Xvfb_screen0), so a test can see what the display shows.
    bool Start(const std::string& framebufferFolder = "");
    void Stop();
    std::string Name() const { return ":" + std::to_string(number_); }

  private:
    bool OwnsLock(int n) const;

    int number_ = 0;
    pid_t pid_ = -1;
};

// Whether a host program is on the PATH.
bool OnPath(const char* program);

// Runs a host shell command; its standard output without trailing line
// feeds and blanks.
std::string ShellOutput(const std::string& command);
